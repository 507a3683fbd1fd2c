#pragma once
// Small file helpers the platform layer shares: the user's XDG folders and the
// atomic replacement of a small file.

#include "store/status.h"

#include <string>
#include <sys/types.h>

namespace pv::platform {

// The user's home folder: $HOME when absolute, else the password database's entry;
// empty when neither gives one.
std::string homeDir();
// $XDG_CONFIG_HOME when it is an absolute path, else <home>/.config.
std::string configHome();
// $XDG_DATA_HOME when it is an absolute path, else <home>/.local/share.
std::string dataHome();

struct AtomicWrite {
    mode_t mode = 0644;         // of a new file, or of every file unless keepExisting
    bool keepExisting = false;  // an existing file keeps its mode, and its owner where allowed
    bool createFolders = true;  // create missing parent folders
};

// Replaces path with bytes so that a reader sees either the old or the new file:
// a temporary file in the same folder is written, synced and renamed over path,
// then the folder is synced. A path that is a symbolic link is followed, so the
// link stays. Returns ioError with the system's reason on failure and leaves no
// temporary file.
Status writeFileAtomically(const std::string& path, const std::string& bytes,
                           const AtomicWrite& how);
inline Status writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
    return writeFileAtomically(path, bytes, AtomicWrite{mode});
}

}  // namespace pv::platform
