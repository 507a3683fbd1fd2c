#pragma once
// The settings file's ini reader and writer. It behaves like the private-profile
// calls the file was designed for: section and key names match without regard
// to ASCII case and to surrounding blanks, a value is one line, a read returns at
// most kIniValueLimit bytes, and a write changes one value while keeping every
// other byte of the file. Nothing is cached: each call reads the file anew.

#include "store/status.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pv {

// The longest value a read returns (a 2048-character buffer with its terminator).
inline constexpr std::size_t kIniValueLimit = 2047;

// The bytes of one ini file, held line by line so that unchanged lines are
// written back exactly as they were read (line ends, comments, blank lines).
//
// Lines: "[name]" opens a section; ";" after leading blanks starts a comment;
// anything else is "key=value" (a line without "=" is a key without a value).
// The first occurrence of a key, in file order, counts when a section or key
// appears more than once.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view bytes);

    // Reads the file at path. A missing file gives an empty document and ok; a
    // file that exists but cannot be read gives Code::ioError and leaves *out empty.
    static Status load(const std::string& path, IniDocument* out);

    // The value of key in section, surrounding blanks removed, a pair of double
    // quotes around it removed, cut to kIniValueLimit bytes without splitting a
    // UTF-8 sequence; nullopt when the section or key is missing or has no "=".
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    // Sets one value. An existing key keeps its line up to and including the "="
    // (and the blanks after it) and its line end; only the value is replaced. A
    // missing key is added after the last non-blank line of its section; a missing
    // section is added at the end of the file. A value is one line: anything from
    // its first line break on is dropped.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The keys of section (its first occurrence), in file order, each once.
    std::vector<std::string> keys(std::string_view section) const;

    // Replaces section (its first occurrence: the header line and every line up
    // to the next section) by from's section of that name, line for line; a
    // section missing here is added at the end. Every other line stays as it is.
    // Nothing changes when from has no such section.
    void replaceSection(std::string_view section, const IniDocument& from);

    std::string bytes() const;

    // Replaces the file at path with bytes() so that a crash leaves either the old
    // or the new file: a temporary file in the same folder, synced, given the old
    // file's permission bits, renamed over the old one, then the folder synced. A
    // symbolic link is followed and its target replaced. On failure the old file is
    // untouched and the Status is Code::ioError "Unable to write to <path>".
    Status save(const std::string& path) const;

private:
    // [first, end) of the lines of section's first occurrence, header included;
    // first == end == lines_.size() when missing.
    std::pair<std::size_t, std::size_t> sectionLines(std::string_view section) const;

    std::vector<std::string> lines_;  // each with its own line end ("\n", "\r\n" or none)
};

// One read: the value as IniDocument::get gives it; nullopt when the file, the
// section or the key is missing or the file cannot be read.
std::optional<std::string> iniGet(const std::string& path, std::string_view section,
                                  std::string_view key);

// One write: reads the file, sets the value and saves it (see IniDocument). The
// file, section and key are created when missing. A file that exists but cannot
// be read is refused rather than replaced.
Status iniSet(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value);

// The Status of every refused write, "Unable to write to <path>".
Status unableToWrite(const std::string& path);

}  // namespace pv
