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

// What recoverFromBackup found and did; the front ends word it.
enum class RecoveryOutcome {
    nothing,            // no backup beside the container (nor beside another name of it)
    restored,           // the interrupted change was undone from the backup
    emptyAsBefore,      // a backup of a container without entries: it was as before the
                        // change; nothing written, the backup removed
    emptySaved,         // likewise, but the change had been saved before it was cut off
    removedIncomplete,  // the backup was still being written: removed unused
    removedLink,        // a symbolic link stood at the backup's name: the link was removed
    keptAside,          // a file there proves nothing (no backup of this kind, or one of an
                        // empty container without identity): moved to keptAs unused
    staleKeptAside,     // the container changed after the backup was made (or its change
                        // had been saved): the backup was moved to keptAs unused
    changeWasSaved,     // a backup of some records whose change had been written whole
                        // (its new header and records are on disk): the backup was
                        // removed unused
};

struct RecoveryReport {
    bool backupFound = false;
    std::string backupPath;     // where the backup was looked for (or found, see otherName)
    std::string containerPath;  // the file recovered (a link resolved)
    // Another name (hard link) of the same file beside which the backup was
    // found; empty when it lay beside the name given.
    std::string otherName;
    RecoveryOutcome outcome = RecoveryOutcome::nothing;
    std::string keptAs;      // where the backup was moved for keptAside and staleKeptAside
    bool restored = false;   // header and directory were put back from the backup
    bool discarded = false;  // a backup was removed or moved aside without being used
};

// Whether path's file name is one that backups of containers take (it ends
// in ".~wp"): no container is created under such a name, since the next
// change to the container it would shadow takes it for its backup.
bool isBackupName(const std::string& path);

// A name beside backup, free, to keep a backup that is not applied:
// "<backup>.stale-<yyyymmdd>" with a number added when taken. The caller
// renames with renameNoReplace.
std::string keptAsideName(FileSystem& fs, const std::string& backup);

// Runs before a container is opened: when its backup exists, puts the backed-up
// header and directory back into the container and removes the backup. Payload
// bytes are never moved, so an interrupted recovery can simply run again. Holds
// the container's exclusive lock while it works (Code::inUse when another has it).
// The lock and the backup belong to the file, not to one of its names: a backup
// beside another name of the file in its folder (a hard link) is found too. A
// backup the container has moved on from is never applied but kept aside.
Status recoverFromBackup(const std::string& containerPath, RecoveryReport* report = nullptr,
                         FileSystem& fs = systemFileSystem());

}  // namespace pv
