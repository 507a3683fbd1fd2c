/*
 * Holds an ini file as raw lines and parses a line afresh whenever it is looked at, so no second
 * model can drift from the text. The constructor cuts the bytes after each line feed, parse sorts
 * a line into blank, comment, section or entry, and get, set, keys and replaceSection walk the
 * lines with its answer. bytes joins the lines again, and save writes that. iniGet and iniSet load
 * a new document per call. Views returned by body and parse point into lines_, so they must be
 * used before that line changes.
 */
#include "services/ini_file.h"

#include "services/platform/file_util.h"
#include "store/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pv {
namespace {

// The blanks the profile calls trim around names and values.
bool isIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimIni(std::string_view s) {
    while (!s.empty() && isIniSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isIniSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    return equalsNoCaseAscii(trimIni(a), trimIni(b));
}

// A line without its line end.
std::string_view body(const std::string& line) {
    std::string_view s(line);
    // The line feed has to go first: in "a=1\r\n" the carriage return is last only after that.
    if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
}

// Exactly what body cuts off, so body plus lineEnd gives the line back. Empty for a last line
// without a line feed.
std::string_view lineEnd(const std::string& line) {
    return std::string_view(line).substr(body(line).size());
}

enum class Kind { blank, comment, section, entry };

// The result of parse. name is a view into the parsed line and dies with it.
struct Parsed {
    Kind kind = Kind::blank;
    std::string_view name;    // section name or key, trimmed
    bool hasValue = false;    // an entry with "="
    // Counted after a UTF-8 mark has been removed. get and set use it only behind a section
    // header, so not on the first line, and there it matches the unstripped body.
    std::size_t valueAt = 0;  // offset of the value in the body, after the blanks behind "="
};

Parsed parse(std::string_view text, bool firstLine) {
    // Without this a marked file's first "[name]" line would be taken for an entry.
    if (firstLine && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Parsed p;
    std::string_view t = trimIni(text);
    if (t.empty()) return p;
    // Only a leading ";" makes a comment: "a=1 ;x" has the value "1 ;x".
    if (t.front() == ';') {
        p.kind = Kind::comment;
        return p;
    }
    if (t.front() == '[') {
        p.kind = Kind::section;
        std::string_view inner = t.substr(1);
        std::size_t close = inner.find(']');
        // Text behind "]" is ignored. Without a "]" find gives npos and the whole rest of the line
        // is the name.
        p.name = trimIni(inner.substr(0, close));
        return p;
    }
    p.kind = Kind::entry;
    // The first "=" divides, so "a=b=c" is key "a" with value "b=c". With no "=" the whole line
    // becomes the name.
    std::size_t eq = text.find('=');
    p.name = trimIni(text.substr(0, eq));
    if (eq != std::string_view::npos) {
        p.hasValue = true;
        std::size_t v = eq + 1;
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) ++v;
        // For "k =  v" the "=" is at 2 and this is 5. For an empty value it equals the text's
        // size, which substr still accepts.
        p.valueAt = v;
    }
    return p;
}

// Cuts a value to the read limit, backing off so that no UTF-8 sequence is split.
std::string cutValue(std::string_view v) {
    if (v.size() <= kIniValueLimit) return std::string(v);
    std::size_t n = kIniValueLimit;
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    // v[n] is the first byte to be dropped. If it continues a character, that character straddles
    // the limit and goes entirely: one occupying bytes 2046 to 2048 leaves a value of 2046 bytes.
    if (continuation(v[n])) {
        std::size_t start = n;
        while (start > 0 && continuation(v[start])) --start;
        n = start;
    }
    return std::string(v.substr(0, n));
}

// The file's permission bits for a new file: 0666 less the process's umask.
mode_t newFileMode() {
    // Used when the status file cannot be opened or has no Umask line; it gives 0644. The mask is
    // read from there because umask() can only report it by changing it, which other threads would
    // notice.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

}  // namespace

Status unableToWrite(const std::string& path) {
    return Status::error(Code::ioError, "Unable to write to " + path);
}

IniDocument::IniDocument(std::string_view bytes) {
    std::size_t start = 0;
    // "a\nb" gives "a\n" and "b"; a closing line feed adds no empty line after it, and empty input
    // gives no lines.
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
        lines_.emplace_back(bytes.substr(start, end - start));
        start = end;
    }
}

Status IniDocument::load(const std::string& path, IniDocument* out) {
    *out = IniDocument();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return Status::error(Code::ioError, "Cannot read " + path);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal came before any data did; the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return Status::error(Code::ioError, "Cannot read " + path);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    *out = IniDocument(bytes);
    return {};
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view text = body(lines_[i]);
        Parsed p = parse(text, i == 0);
        if (p.kind == Kind::section) {
            // The search goes on through later sections of the same name, so a key absent from the
            // first one is still found in the second.
            inSection = sameName(p.name, section);
        } else if (p.kind == Kind::entry && inSection && sameName(p.name, key)) {
            // The first matching key decides, even without a value; a later "key=value" line is
            // not consulted.
            if (!p.hasValue) return std::nullopt;
            std::string_view v = trimIni(text.substr(p.valueAt));
            // The size test keeps a lone quote from counting as both ends. Blanks inside the
            // quotes survive, since trimming came first.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return cutValue(v);
        }
    }
    return std::nullopt;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    value = value.substr(0, value.find_first_of("\r\n"));

    // Added lines take the line end of the first terminated line, so a "\r\n" file stays uniform.
    std::string eol = "\n";
    for (const auto& line : lines_) {
        if (!line.empty() && line.back() == '\n') {
            eol = lineEnd(line) == "\r\n" ? "\r\n" : "\n";
            break;
        }
    }
    // Must run on a line before anything is put behind it, or "a=1" and "b=2" would merge into
    // "a=1b=2".
    auto terminate = [&](std::size_t i) {
        if (lineEnd(lines_[i]).empty()) lines_[i] += eol;
    };

    // Find the key as get() does; remember where the first section of that name
    // ends in case the key has to be added.
    const std::size_t none = lines_.size();
    // inSection is true in every section of this name, since the key may sit in a repeated one;
    // inFirst only in the first, where a missing key is added.
    bool inSection = false;
    bool inFirst = false;
    std::size_t header = none;
    std::size_t lastFilled = none;  // last non-blank line of the first such section
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view text = body(lines_[i]);
        Parsed p = parse(text, i == 0);
        if (p.kind == Kind::section) {
            inSection = sameName(p.name, section);
            inFirst = inSection && header == none;
            // The header counts as filled, so a key added to an empty section lands directly below
            // it.
            if (inFirst) header = lastFilled = i;
            continue;
        }
        // Comments move the insertion point, blank lines do not: a new key goes above the blank
        // lines before the next section.
        if (inFirst && p.kind != Kind::blank) lastFilled = i;
        if (inSection && p.kind == Kind::entry && sameName(p.name, key)) {
            std::string prefix;
            if (p.hasValue) {
                // "k = old" keeps its spacing; blanks after an empty value do not stay.
                bool emptyValue = trimIni(text.substr(p.valueAt)).empty();
                prefix = std::string(text.substr(0, emptyValue ? text.find('=') + 1 : p.valueAt));
            } else {
                // A bare key gains its "=": "k  " set to 5 becomes "k=5".
                std::string_view t = text;
                while (!t.empty() && isIniSpace(t.back())) t.remove_suffix(1);
                prefix = std::string(t) + "=";
            }
            // prefix is a copy and the right side is complete before the assignment, so no view
            // into the old line is read afterwards. Later duplicates of the key stay as they are.
            lines_[i] = prefix + std::string(value) + std::string(lineEnd(lines_[i]));
            return;
        }
    }

    std::string entry = std::string(key) + "=" + std::string(value) + eol;
    if (header != none) {
        terminate(lastFilled);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1, entry);
        return;
    }
    if (!lines_.empty()) {
        terminate(lines_.size() - 1);
        // Sets the new section off with one blank line, unless the file already ends in one.
        if (!trimIni(body(lines_.back())).empty()) lines_.push_back(eol);
    }
    lines_.push_back("[" + std::string(section) + "]" + eol);
    lines_.push_back(entry);
}

std::pair<std::size_t, std::size_t> IniDocument::sectionLines(std::string_view section) const {
    const std::size_t none = lines_.size();
    std::size_t first = none;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = parse(body(lines_[i]), i == 0);
        if (p.kind != Kind::section) continue;
        // Any header ends the range, a repeat of the same name included, so this test comes before
        // the name is compared.
        if (first != none) return {first, i};
        if (sameName(p.name, section)) first = i;
    }
    return {first, none};
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
    std::vector<std::string> out;
    const auto [first, end] = sectionLines(section);
    for (std::size_t i = first; i < end; ++i) {
        Parsed p = parse(body(lines_[i]), i == 0);
        if (p.kind != Kind::entry) continue;
        // The first spelling is kept: "Key" followed by "KEY" lists just "Key". Keys without "="
        // are listed too, although get has no value for them.
        const bool seen = std::any_of(out.begin(), out.end(),
                                      [&](const std::string& k) { return sameName(k, p.name); });
        if (!seen) out.emplace_back(p.name);
    }
    return out;
}

void IniDocument::replaceSection(std::string_view section, const IniDocument& from) {
    const auto [fromFirst, fromEnd] = from.sectionLines(section);
    // The range includes the header, so it is empty only when the section is missing.
    if (fromFirst == fromEnd) return;
    // Copied out before lines_ is touched.
    std::vector<std::string> replacement(
        from.lines_.begin() + static_cast<std::ptrdiff_t>(fromFirst),
        from.lines_.begin() + static_cast<std::ptrdiff_t>(fromEnd));
    // A UTF-8 mark belongs to the start of a file, not to a section in the middle.
    if (fromFirst == 0 && replacement.front().rfind("\xEF\xBB\xBF", 0) == 0) {
        replacement.front().erase(0, 3);
    }
    // Other lines may follow the inserted ones, and an unterminated last line would run into them.
    if (lineEnd(replacement.back()).empty()) replacement.back() += "\n";
    auto [first, end] = sectionLines(section);
    if (first == end) {
        if (!lines_.empty() && lineEnd(lines_.back()).empty()) lines_.back() += "\n";
        lines_.insert(lines_.end(), replacement.begin(), replacement.end());
        return;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(first), replacement.begin(),
                  replacement.end());
}

std::string IniDocument::bytes() const {
    std::string out;
    for (const auto& line : lines_) out += line;
    return out;
}

Status IniDocument::save(const std::string& path) const {
    struct stat st {};
    // When stat fails, the decision is left to the write below, which also creates a new file.
    if (::stat(path.c_str(), &st) == 0) {
        // A rename would put a plain file in the place of a device or pipe.
        if (!S_ISREG(st.st_mode)) return unableToWrite(path);
        // Replacing by rename only needs the folder to be writable; a file the
        // user made read-only stays as it is. The mode bits are asked as well, since
        // access() lets the superuser write anything.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(path.c_str(), W_OK) != 0) {
            return unableToWrite(path);
        }
    }
    platform::AtomicWrite how;
    how.mode = newFileMode();
    how.keepExisting = true;
    how.createFolders = false;  // a missing folder is a refused write, as on the original calls
    if (!platform::writeFileAtomically(path, bytes(), how).ok()) return unableToWrite(path);
    return {};
}

std::optional<std::string> iniGet(const std::string& path, std::string_view section,
                                  std::string_view key) {
    IniDocument doc;
    if (!IniDocument::load(path, &doc).ok()) return std::nullopt;
    return doc.get(section, key);
}

Status iniSet(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value) {
    IniDocument doc;
    // Going on with the empty document would save a file holding this one value and lose the rest.
    if (!IniDocument::load(path, &doc).ok()) return unableToWrite(path);
    std::string before = doc.bytes();
    doc.set(section, key, value);
    // Nothing to do when the value is already there; a new file always differs.
    if (!before.empty() && doc.bytes() == before) return {};
    return doc.save(path);
}

}  // namespace pv
