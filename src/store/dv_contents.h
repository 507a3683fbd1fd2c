#pragma once
// A container's table of contents, its header and directory, and the rules
// every reader holds it to: opening, the integrity check and recovery read
// and judge it through these routines alone.

#include "codepage.h"
#include "dv_directory.h"
#include "dv_header.h"
#include "file.h"
#include "status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// Code::wrongPassword unless password (UTF-8) is the header's, blanks around
// it aside, as it stands or in the legacy code page.
Status checkPassword(const TDVHeader& header, const std::string& path, std::string_view password,
                     const TextCodec& legacy);

// Reads the directory's texts as UTF-8 when they and the stored password all
// are, else in the legacy code page; mixed receives the fields that are UTF-8
// (and not plain ASCII) in a legacy container. True when every text is UTF-8.
bool detectEncoding(const TDVHeader& header, TDVDirectory* directory,
                    const std::shared_ptr<const TextCodec>& legacy, std::vector<MixedField>* mixed);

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
