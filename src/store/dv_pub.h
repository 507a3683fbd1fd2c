#pragma once
// Small routines shared by the header, the directory and the engine.

#include "file.h"
#include "status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Fills a fixed field of h+1 bytes from text: zeros when the text is blank,
// else the text's bytes, zero-terminated when shorter, cut when longer.
void copyToFixed(std::uint8_t* field, int h, std::string_view text);

// Reads a fixed field: its bytes up to the first zero byte or the field's end.
std::string fromFixed(const std::uint8_t* field, std::size_t size);

// The password cipher. Both directions advance the key with the scrambled byte.
std::string scrambleText(std::string_view text, std::uint16_t key);
std::string unscrambleText(std::string_view text, std::uint16_t key);

// Blanks are the space and every control character (bytes 0 to 32).
bool isBlankByte(char c);
std::string trimBlanks(std::string_view text);
bool isBlank(std::string_view text);

// Today's local date as "yyyymmdd"; a time in seconds since the epoch likewise.
std::string todayDate();
std::string localDate(std::int64_t secondsSinceEpoch);

// The backup beside a container: the path less its last three characters,
// then ".~wp" (web.wp -> web.~wp). A file name shorter than three characters
// keeps its name and gets ".~wp" appended, so the backup stays in its folder.
std::string backupPathFor(const std::string& containerPath);

// The path the store works on for a container path: a symbolic link is
// resolved to the file it names, so that the lock and the backup belong to
// that file. A path that is no link, or names nothing yet, stays as it is.
std::string resolvedContainerPath(const std::string& path, FileSystem& fs = systemFileSystem());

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
