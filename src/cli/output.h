#pragma once
// Text and JSON forms of directory entries, shared by the listing commands.

#include "store/dv_directory.h"

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace pv::cli {

// Every field of the entry under its format name, plus its index.
nlohmann::json entryJson(const TDVDirectory& dir, int index);

// One JSON document and a newline. Names are bytes in whatever code page the
// container was written with; bytes that are not UTF-8 become U+FFFD instead
// of failing the output.
void printJson(std::ostream& out, const nlohmann::json& doc);

// "folder", "item" or "companion".
std::string kindLabel(const TDVDirectoryItem& item);

// A row of a folder listing: size, modified date and own name; folders by
// their own name with a trailing "/".
void printListingRow(std::ostream& out, const TDVDirectoryItem& item);
// A row of the full directory: index, kind, size, full name and, for a
// companion file, its page and its path inside the companion folder.
void printDirectoryRow(std::ostream& out, const TDVDirectory& dir, int index);

}  // namespace pv::cli
