#pragma once
// The rules every name follows when it enters a container, whichever way it
// comes in: storing a file, importing a folder, creating, renaming, moving or
// pasting. The engine enforces them; front ends only put the reason into words.

#include "status.h"

#include <cstddef>
#include <string_view>

namespace pv {

class TDVDirectory;

// The longest name of one file or folder on this platform's disks. A stored
// name (or a page's companion folder) longer than this could never be written
// back, so it is refused when it comes in.
inline constexpr std::size_t kMaxComponentBytes = 255;

// The form of one name component on its own: not blank, not "." or "..", no
// "/" (the container's separator), no "\" (the separator of the format's other
// readers), no control character, and no blank at either end (names that differ
// only there look the same and meet on other systems).
NameProblem checkNameComponent(std::string_view name);

// Whether an item called name may stand in the container folder folderPath
// ("" the root), carrying companionFolder. On disk a folder's items, its
// sub-folders and its pages' companion folders share one set of names, so each
// must differ from all the others. self is the entry being renamed or moved (it
// does not collide with itself); -1 for a new entry. With checkForm false the
// name's own form is not tested (a move keeps a name it was not asked to change).
NameProblem itemNameProblem(const TDVDirectory& dir, std::string_view folderPath,
                            std::string_view name, std::string_view companionFolder, int self = -1,
                            bool checkForm = true);
// The same for a folder called name in parentPath ("" the root).
NameProblem folderNameProblem(const TDVDirectory& dir, std::string_view parentPath,
                              std::string_view name, int self = -1, bool checkForm = true);

// The same for a folder called name under the folder entry parent (-1 the
// root), for views that know folders by entry index. Every folder there counts,
// so a folder's own name is taken too.
NameProblem folderNameProblemAt(const TDVDirectory& dir, int parent, std::string_view name);

// Whether the name clashes with another one there (taken, or a companion
// folder's), rather than having a form the rules refuse.
bool isClash(NameProblem problem);

// A refusal carrying the reason, with a short English sentence for logs.
Status nameRefusal(NameProblem problem, std::string_view name);

}  // namespace pv
