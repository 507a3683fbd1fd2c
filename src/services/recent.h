#pragma once
// The recent containers and recent pages (gRecentFiles, gRecentItems in
// settings.h): at most five entries each, oldest first, stored by writeOption.

#include <string>
#include <string_view>
#include <vector>

namespace pv {

inline constexpr std::size_t kRecentLimit = 5;

// Adds text at the end of list unless an entry equals it without regard to ASCII
// case once that entry is trimmed of blanks; an entry found keeps its place. A
// full list drops its first (oldest) entry.
void addRecent(std::vector<std::string>* list, std::string_view text);

// Adds a container path to gRecentFiles.
void addRecentFile(std::string_view containerPath);

// Takes every entry off gRecentFiles that addRecent would take for the same
// container (trimmed, without regard to ASCII case).
void removeRecentFile(std::string_view containerPath);

// Adds containerPath + "/" + entryName (the entry's full name inside the
// container) to gRecentItems.
void addRecentItem(std::string_view containerPath, std::string_view entryName);

}  // namespace pv
