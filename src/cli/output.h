#pragma once
// Text and JSON forms of directory entries, shared by the listing commands.

#include "cli/json_writer.h"
#include "store/dv_directory.h"

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <string>
#include <string_view>

namespace pv::cli {

// One JSON document and a newline. Names are bytes in whatever code page the
// container was written with; bytes that are not UTF-8 become U+FFFD instead
// of failing the output, and such a text field gets a second field, its key
// with kEscapedSuffix, holding escapeName of its bytes. Fields holding a folder
// path or an item name ("name", "owner", "folder") get it also when they hold
// a backslash, so that every escaped form decodes to its own name.
inline constexpr char kEscapedSuffix[] = "Escaped";
void printJson(std::ostream& out, const nlohmann::json& doc);

// The same for a document written piece by piece: a text member under key,
// with its escaped form after it when printJson would give it one.
void writeTextMember(JsonWriter& json, std::string_view key, std::string_view text);
// Every field of the entry under its format name, plus its index, as one
// object in the key order of printJson.
void writeEntry(JsonWriter& json, const TDVDirectory& dir, int index);

// "folder", "item" or "companion".
std::string kindLabel(const TDVDirectoryItem& item);

// A row of a folder listing: size, modified date and own name; folders by
// their own name with a trailing "/".
void printListingRow(std::ostream& out, const TDVDirectoryItem& item);
// A row of the full directory: index, kind, size, full name and, for a
// companion file, its page and its path inside the companion folder.
void printDirectoryRow(std::ostream& out, const TDVDirectory& dir, int index);

// Text for a terminal with its control characters shown as escapes ("\x1b"
// for ESC, "\u009b" for a C1 control written in UTF-8), so that a stored name
// cannot move the cursor, clear the screen or set the window title. Line ends
// and tabs pass unchanged.
std::string escapeControls(std::string_view text);

// A stream buffer that writes to another one through escapeControls, a line
// at a time; the program puts it in front of standard output and standard error
// when they are terminals.
class EscapingBuffer : public std::streambuf {
public:
    explicit EscapingBuffer(std::streambuf* to) : to_(to) {}
    ~EscapingBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    std::streambuf* to_;
    std::string line_;
};

}  // namespace pv::cli
