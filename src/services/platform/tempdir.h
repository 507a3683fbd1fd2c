#pragma once
// The program's private temporary folder and unique files in it.

#include "store/status.h"

#include <string>
#include <vector>

namespace pv::platform {

// The folder for temporary copies of pages, kept from other users:
// $XDG_RUNTIME_DIR/pagevault when XDG_RUNTIME_DIR names a folder this user can
// write to, else ${TMPDIR:-/tmp}/pagevault-<uid>. A missing folder is created with
// mode 0700. An existing one is used only when it is a real folder (not a link),
// owned by this user and closed to group and others; otherwise the call is
// refused and *path is left empty, as nothing may be written there.
Status privateTempDir(std::string* path);

// Creates a new, empty file prefix + six random characters + suffix (mode 0600)
// in privateTempDir and stores its path; e.g. "page-", ".htm" gives
// ".../page-a8Zq3x.htm". The caller owns and removes the file.
Status makeTempFile(const std::string& prefix, const std::string& suffix, std::string* path);

// Creates a new, empty folder prefix + six random characters (mode 0700) in
// privateTempDir and stores its path; a place for a page and its companion
// folder under their own names. The folder is noted for removeTempCopies; the
// caller may remove it earlier with removeTempDir. While this program runs it
// holds an exclusive flock on the folder, which tells removeStaleTempDirs of
// another instance that the folder is in use.
Status makeTempDir(const std::string& prefix, std::string* path);

// Removes a folder made by makeTempDir with all it holds (links removed, never
// followed) and lets go of its lock.
Status removeTempDir(const std::string& path);

// Removes the folders in privateTempDir named one of prefixes + six characters
// whose program no longer runs: pages a crash left there in the clear. A folder
// is stale when its lock can be taken; the folders of running instances (this
// one included) are locked and stay. Links are never followed: a link of such
// a name is left alone, links inside a stale folder are removed themselves.
// Goes on past a failure and returns the first.
Status removeStaleTempDirs(const std::vector<std::string>& prefixes);

// Notes path, a file or folder this program wrote directly inside privateTempDir
// (a companion folder written beside a temporary file, say), for removeTempCopies.
void noteTempCopy(const std::string& path);

// Removes everything noted by the calls above since the last removal, folders
// with all they hold; links are removed, never followed. Pages are written there
// in the clear, so this runs when the container is closed and when the program
// ends. Only paths directly inside privateTempDir are touched, so copies of
// another running instance stay. Goes on past a failure and returns the first.
Status removeTempCopies();

}  // namespace pv::platform
