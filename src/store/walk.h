#pragma once
// Walking a disk folder for the files to store, without following a link out
// of the folder being stored.

#include "file.h"
#include "status.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace pv {

// A disk file that was not stored, and why (a name rule, a link that leaves
// its folder).
struct SkippedFile {
    std::string path;
    Status why;
};

// Appends every file below folder, at any depth, as folder + "/" + relative
// path, in the order the folder lists them; a sub-folder's files stand where the
// sub-folder was met. A link to a file inside folder is listed as that file; a
// link that leads out of folder, and every link to a folder, is put in skipped
// with the reason, and so is a socket, pipe or device.
// With folders, also adds the path of every folder and link met below folder.
Status walkFiles(FileSystem& fs, const std::string& folder, std::vector<std::string>* files,
                 std::vector<SkippedFile>* skipped,
                 std::unordered_set<std::string>* folders = nullptr);

// Whether path, a link, resolves to a regular file inside the folder whose
// resolved path is realFolder.
bool linkStaysInside(FileSystem& fs, const std::string& path, const std::string& realFolder);

}  // namespace pv
