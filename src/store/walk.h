#pragma once
// Walking a disk folder for the files to store, without following a link out
// of the folder being stored.

#include "file.h"
#include "status.h"

#include <memory>
#include <mutex>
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

// Appends every file below the open folder root, at any depth, as
// root.path() + "/" + relative path, in the order the folder lists them; a
// sub-folder's files stand where the sub-folder was met. Every folder is
// listed through root without following a link, so a folder swapped for a
// link meanwhile is not entered. A link that leads, by its text, to a file
// below root is listed as a file (readers open it with openFileBelow); a
// link that leads out of root, and every link to a folder, is put in skipped
// with the reason, and so is a socket, pipe or device.
// With folders, also adds the path of every folder and link met below root.
Status walkFiles(FileSystem& fs, const DirHandle& root, std::vector<std::string>* files,
                 std::vector<SkippedFile>* skipped,
                 std::unordered_set<std::string>* folders = nullptr);
// The same below the folder at path; links at path itself are followed (it
// is the folder a user chose), none below it.
Status walkFiles(FileSystem& fs, const std::string& folder, std::vector<std::string>* files,
                 std::vector<SkippedFile>* skipped,
                 std::unordered_set<std::string>* folders = nullptr);

// The folder links are resolved in: a link below it counts as the file it
// leads to only where its text, link after link, names a regular file below
// the folder, reached without passing through another link. The link's
// target is never opened by the system's own lookup, which would follow
// whatever stands there when it is opened.
class LinkScope {
public:
    LinkScope(FileSystem& fs, const DirHandle& folder) : fs_(fs), folder_(folder) {}
    // The path below the folder that the link at relative leads to; refused
    // with Reason::linkToFolder or Reason::linkLeavesFolder. May be called from
    // several threads at once.
    Status resolve(const std::string& relative, std::string* target);
    const DirHandle& folder() const { return folder_; }

private:
    FileSystem& fs_;
    const DirHandle& folder_;
    std::mutex mutex_;
    bool realKnown_ = false;
    std::string real_;  // the folder's resolved path, found at the first absolute link
};

// Opens the file at relative below scope's folder for reading without
// following any link: a link is opened as the file it leads to (LinkScope).
// *opened tells the path below the folder that was opened.
Status openFileBelow(FileSystem& fs, LinkScope& scope, const std::string& relative,
                     std::unique_ptr<FileHandle>* out, PathInfo* info, std::string* opened);

}  // namespace pv
