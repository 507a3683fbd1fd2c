#pragma once
// Path routines for the "/"-separated names inside a container, and the
// recursive listing of a disk folder. Standard library only: the store uses them.

#include "store/status.h"

#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Folder part of a container path: "/A/B/page.htm" -> "A/B", "A/" -> "".
std::string parentPath(std::string_view path);
// Own name: "A/B/" -> "B", "page.htm" -> "page.htm".
std::string lastName(std::string_view path);
// Extension of the own name from its first dot: "A/x.tar.gz" -> ".tar.gz".
std::string extName(std::string_view path);

// Appends every file below folder, at any depth, as folder + "/" + relative path,
// in the order the file system returns them; a sub-folder's files stand where the
// sub-folder was met. Only regular files are listed (links to files included);
// links to folders are not followed, and sockets and pipes are passed over.
Status listFiles(const std::string& folder, std::vector<std::string>* list);

}  // namespace pv
