#pragma once
// A container's table of contents, its header and directory, and the rules
// every reader holds it to: opening, the integrity check and recovery read
// and judge it through these routines alone.

#include "dv_directory.h"
#include "dv_header.h"
#include "file.h"
#include "status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pv {

// Whether an entry's stored bytes lie inside the payload, between the header
// and the directory at directoryOffset. Folders store no bytes: always true.
bool liesInPayload(const TDVDirectoryItem& entry, std::uint32_t directoryOffset);
// The first entry whose stored bytes leave the payload; -1 when none does.
int firstEntryOutsidePayload(const TDVDirectory& directory, std::uint32_t directoryOffset);

// Reads the header of the file of fileSize bytes at path: Code::notContainer
// when it is shorter than a header or signed by another kind of file.
Status readHeader(FileHandle& file, std::uint64_t fileSize, const std::string& path,
                  TDVHeader* header);
// Code::wrongPassword unless password is the header's (blanks around it aside).
Status checkPassword(const TDVHeader& header, const std::string& path, std::string_view password);

// Where the directory a header names lies in a file of fileSize bytes.
enum class DirectoryPlace {
    fits,
    tooManyEntries,  // more entries than the format allows
    outsideFile,     // it begins inside the header or ends past the file
};
DirectoryPlace directoryPlace(const TDVHeader& header, std::uint64_t fileSize);

// Appends the header's records, read from its directory offset, to directory.
// The directory's place must fit; on a failed read directory is left empty.
Status readDirectory(FileHandle& file, const TDVHeader& header, TDVDirectory* directory);

}  // namespace pv
