#pragma once
// The recent containers and recent pages (gRecentFiles, gRecentItems in
// settings.h): at most five entries each, oldest first, stored by writeOption.
// Paths are compared with their letter case kept: on this system /a.wp and
// /A.wp are two containers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

inline constexpr std::size_t kRecentLimit = 5;

// Adds text at the end of list unless an entry equals it once that entry is
// trimmed of blanks; an entry found keeps its place. A full list drops its
// first (oldest) entry.
void addRecent(std::vector<std::string>* list, std::string_view text);

// Adds a container path to gRecentFiles.
void addRecentFile(std::string_view containerPath);

// Takes every entry off gRecentFiles that addRecent would take for the same
// container (trimmed, letter case kept).
void removeRecentFile(std::string_view containerPath);

// Adds containerPath + "/" + entryName (the entry's full name inside the
// container) to gRecentItems.
void addRecentItem(std::string_view containerPath, std::string_view entryName);

// A gRecentItems text taken apart.
struct RecentItemParts {
    std::string container;
    std::string entry;  // blanks trimmed
};

// Splits a gRecentItems text, trimmed of blanks, into its container path and
// entry name. Both may hold "/" and a container path may pass through folders
// named "x.wp", so the plain text can be read more than one way: a text that
// begins with knownContainer followed by "/" (letter case kept) is split
// there. Any other text splits at the first "/" that follows ".wp" (any case),
// which also reads texts written where paths use "\"; nullopt when it has none
// or nothing follows it.
std::optional<RecentItemParts> splitRecentItem(std::string_view text,
                                               std::string_view knownContainer);

// Takes every text of another container than containerPath off gRecentItems
// and gives the entry names of the rest, in list order.
std::vector<std::string> keepRecentItemsOf(std::string_view containerPath);

}  // namespace pv
