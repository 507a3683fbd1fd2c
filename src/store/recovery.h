#pragma once
// The backup beside a container: whose it is, and putting it back after an
// interrupted change.

#include "file.h"
#include "status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pv {

// The identity a backup carries after its records (readers of the format
// ignore bytes there): a hash of the payload bytes just before the backed-up
// directory offset, which no change a backup protects ever writes, and the
// container's file name. Containers that share one backup name lie in one
// folder, so their file names differ; the name and bytes of a copied folder
// stay the same. Layout in docs/file-format.md.
inline constexpr std::size_t kBackupIdentityFixed = 18;  // magic, hash, name length
Status backupIdentity(FileHandle& container, const std::string& containerPath,
                      std::uint32_t directoryOffset, std::vector<std::uint8_t>* out);

// Whether the backup beside a container, which the caller holds open and
// locked, is that container's own: Code::damaged naming the backup when it was
// made from another file, Code::refused when something else stands at its
// name. A backup without identity, from earlier versions, belongs when it fits.
Status backupBelongsTo(FileSystem& fs, FileHandle& container, const std::string& containerPath);

// What recoverFromBackup found and did.
struct RecoveryReport {
    bool backupFound = false;
    std::string backupPath;  // where the backup was looked for
    bool restored = false;   // header and directory were put back from the backup
    bool discarded = false;  // an incomplete backup was removed without being used
    std::string message;     // a sentence for the user when something happened
};

// Runs before a container is opened: when its backup exists, puts the backed-up
// header and directory back into the container and removes the backup. Payload
// bytes are never moved, so an interrupted recovery can simply run again. Holds
// the container's exclusive lock while it works (Code::inUse when another has it).
Status recoverFromBackup(const std::string& containerPath, RecoveryReport* report = nullptr,
                         FileSystem& fs = systemFileSystem());

}  // namespace pv
