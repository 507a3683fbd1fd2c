/*
 * Turns the names typed on the command line into entry indexes, and refusals of the store into
 * words. A lookup first tries the argument with its escapes decoded, then the text as it stands,
 * and each attempt runs through the same helper, so both forms follow one set of slash rules.
 * escapeName and unescapeName are the two directions of one encoding and have to change together.
 * The remaining functions build message text, except openWithName, which joins opening a container
 * with resolving its name argument.
 */
#include "cli/addressing.h"

#include "cli/command.h"
#include "cli/status_text.h"
#include "store/dv_pub.h"
#include "store/text.h"

namespace pv::cli {

// Trailing slashes go first, so "/" is already empty when the leading one is looked for. Only one
// leading slash is dropped: "//Travel/" becomes "/Travel".
std::string folderArgument(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return std::string(text);
}

namespace {

// Where char is signed, a byte from 0x80 up would be negative; the cast keeps it in 0 to 255 so
// that shifting it gives a valid table index.
unsigned char byteAt(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// Returns -1 for anything but a hex digit, which unescapeName uses as its test before it computes
// a byte.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool resolveFolderAsGiven(const TDV& dv, std::string_view text, int* index) {
    std::string path = folderArgument(text);
    // The root has no entry to look up and is reported as -1 with a true result, so callers must
    // judge success by the return value and not by the sign of the index.
    if (path.empty()) {
        *index = -1;
        return true;
    }
    int found = dv.directory().indexOfFolder(path);
    if (found < 0) return false;
    *index = found;
    return true;
}

// Tries the readings of a name in a fixed order and stops at the first hit, so a folder wins over
// an item with the same text. Target is written only on a hit.
bool resolveNameAsGiven(const TDV& dv, std::string_view name, Target* target) {
    const TDVDirectory& dir = dv.directory();
    // Only this copy loses its trailing slashes; the item lookups below use the name unchanged, so
    // "rome.htm/" does not find the item "rome.htm".
    std::string_view folder = name;
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    if (!folder.empty()) {
        int index = dir.indexOfFolder(folder);
        if (index >= 0) {
            *target = {index, true};
            return true;
        }
    }
    if (!name.empty()) {
        int index = dir.indexOfMainItem(name);
        // A root item's full name carries a leading slash, so a bare "x.htm" gets a second try in
        // its root form. A name that already starts with a slash skips this.
        if (index < 0 && name.front() != '/') index = dir.indexOfMainItem(itemNameIn("", name));
        if (index >= 0) {
            *target = {index, false};
            return true;
        }
    }
    // "/Travel" for a folder: tolerated last, so that "/x" finds a root item first.
    if (folder.size() > 1 && folder.front() == '/') {
        int index = dir.indexOfFolder(folder.substr(1));
        if (index >= 0) {
            *target = {index, true};
            return true;
        }
    }
    // "/Travel/rome.htm" for an item in a folder, likewise.
    if (name.size() > 1 && name.front() == '/' && name.find('/', 1) != std::string_view::npos) {
        int index = dir.indexOfMainItem(name.substr(1));
        if (index >= 0) {
            *target = {index, false};
            return true;
        }
    }
    return false;
}

}  // namespace

// The store refuses "\" in every name that comes in (checkNameComponent in
// store/names.cpp), so a stored name holds a backslash only when another
// program wrote the container, and an argument holding one is almost always an
// escaped form: it is tried decoded first and as it stands after that. The JSON
// output gives names that hold a backslash in escaped form too, so an escaped
// form always finds exactly its own entry.
bool resolveFolder(const TDV& dv, std::string_view text, int* index) {
    std::string decoded;
    // Text without a valid escape makes unescapeName return false, and the decoded lookup is
    // skipped. When the decoded name finds nothing, the raw text still gets its turn.
    if (unescapeName(text, &decoded) && resolveFolderAsGiven(dv, decoded, index)) return true;
    return resolveFolderAsGiven(dv, text, index);
}

bool resolveName(const TDV& dv, std::string_view name, Target* target) {
    std::string decoded;
    if (unescapeName(name, &decoded) && resolveNameAsGiven(dv, decoded, target)) return true;
    return resolveNameAsGiven(dv, name, target);
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text.substr(i));
        // A length of 0 marks a byte that starts no well-formed sequence; without this exit the
        // index would stop advancing and the loop would never end. Empty text counts as UTF-8.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string escapeName(std::string_view name) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        // The backslash is a valid UTF-8 byte, so it must be caught before the sequence check;
        // copied singly, it could be read back as the start of an escape.
        if (name[i] == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(name.substr(i));
        if (length > 0) {
            out.append(name.substr(i, length));
            i += length;
            continue;
        }
        // Just one byte is consumed, and the scan resumes at the next, which may start a valid
        // sequence. Byte 0xe9 gives 14 and 9, written as \xe9.
        const unsigned char b = byteAt(name, i++);
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Decodes into a local string and hands it over only at the end, so a malformed escape halfway
// leaves the caller's name untouched.
bool unescapeName(std::string_view text, std::string* name) {
    std::string out;
    out.reserve(text.size());
    bool escaped = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        escaped = true;
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            // Both backslashes are skipped together, so in "\\x41" the second one does not begin a
            // hex escape and the result is the text \x41.
            i += 2;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
                   hexValue(text[i + 3]) >= 0) {
            // For \xe9 this is 14 * 16 + 9 = 233, stored as one raw byte; the result need not be
            // UTF-8.
            out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            i += 4;
        } else {
            return false;
        }
    }
    // Plain text is refused although it decodes to itself, which spares the callers a second
    // identical lookup.
    if (!escaped) return false;
    *name = std::move(out);
    return true;
}

std::string folderLabel(std::string_view folderPath) {
    if (folderPath.empty()) return "the root";
    return "\"" + std::string(folderPath) + "\"";
}

std::string nameProblemText(NameProblem problem) {
    switch (problem) {
        case NameProblem::none:
            return {};
        case NameProblem::blank:
            return "the name is blank";
        case NameProblem::dotName:
            return "a name cannot be \".\" or \"..\"";
        case NameProblem::slash:
            return "a name cannot contain \"/\"; give one name (move with mv)";
        case NameProblem::backslash:
            return "a name cannot contain \"\\\", which other systems take for a folder separator";
        case NameProblem::controlCharacter:
            return "a name cannot contain control characters";
        case NameProblem::outerBlank:
            return "a name cannot begin or end with a blank";
        case NameProblem::componentTooLong:
            return "the name is longer than 255 bytes, the most a file name on disk can have";
        case NameProblem::pathTooLong:
            return "the full name inside the container would be longer than 256 bytes";
        case NameProblem::taken:
            return "a folder or item of that name is already there";
        case NameProblem::usedAsCompanionFolder:
            return "a page there keeps its companion files in a folder of that name";
        case NameProblem::companionFolderTaken:
            return "its companion folder name is already used there by another page, folder or "
                   "item";
        case NameProblem::companionFolderTooLong:
            return "its companion folder name would be longer than 255 bytes";
    }
    // Reached only by a value outside the cases above. As the switch has no default, compilers can
    // warn when a new enumerator lacks its words.
    return {};
}

// The most specific wording wins: the name rule, then the text chosen for the status, then the
// store's own message, which is returned even when empty.
std::string reasonOf(const Status& status) {
    if (status.nameProblem() != NameProblem::none) return nameProblemText(status.nameProblem());
    if (std::string text = reasonText(status); !text.empty()) return text;
    return status.message();
}

std::string placeRefusalText(const Status& refusal, const std::string& name,
                             const std::string& targetPath, const char* verb) {
    const std::string own = ownName(name);
    if (refusal.nameProblem() == NameProblem::taken) {
        // Its own name is what takes the place when it is there already.
        if (folderOf(name) == withoutTrailingSlash(targetPath)) {
            // Moving "Travel/rome.htm" to "Travel/" lands here, as the target is compared without
            // its trailing slash; advice to rename would be no use for an entry clashing with
            // itself.
            return name + " is already in " + folderLabel(targetPath);
        }
        return "A folder or item named " + own + " is already in " + folderLabel(targetPath) +
               "; rename one of them first";
    }
    return "Cannot " + std::string(verb) + " " + name + " to " + folderLabel(targetPath) + ": " +
           nameProblemText(refusal.nameProblem());
}

// Needs at least two arguments in ctx.args, since the second is read without a check. If the name
// is not found, the container just opened is closed as the pointer leaves scope.
std::unique_ptr<TDV> openWithName(Context& ctx, Target* target, int* code) {
    std::unique_ptr<TDV> dv = openContainer(ctx, code);
    if (!dv) return nullptr;
    const std::string& name = ctx.args[1];
    if (resolveName(*dv, name, target)) return dv;
    *code = fail(ctx, kExitFailed, "No folder or item named " + name + " in " + ctx.container());
    return nullptr;
}

}  // namespace pv::cli
