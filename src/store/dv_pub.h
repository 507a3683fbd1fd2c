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

}  // namespace pv
