#pragma once
// The path routines of the shared services: the container-path routines
// (parentPath, lastName, extName) come from the store, and the recursive
// listing of a disk folder is here.

#include "store/container_path.h"
#include "store/status.h"

#include <string>
#include <vector>

namespace pv {

// Appends every file below folder, at any depth, as folder + "/" + relative path,
// in the order the file system returns them; a sub-folder's files stand where the
// sub-folder was met. Only regular files are listed (links to files included);
// links to folders are not followed, and sockets and pipes are passed over.
Status listFiles(const std::string& folder, std::vector<std::string>* list);

}  // namespace pv
