/*
 * Renders directory entries as JSON or as text rows, and filters control characters out of text
 * bound for a terminal. JSON has two routes that must agree: printJson rewrites a finished
 * document, while writeTextMember and writeEntry stream the same fields through a JsonWriter. Both
 * add an escaped twin to a text field whose bytes would be lost or whose backslashes would be
 * ambiguous. The row printers write names as they are stored and leave control characters to
 * EscapingBuffer, which collects a line, converts it and passes it on.
 */
#include "cli/output.h"

#include "cli/addressing.h"

#include <iomanip>
#include <ostream>

namespace pv::cli {

namespace {

// Fields that hold a name a NAME or FOLDER argument takes: a folder's path or
// an item's full name.
bool holdsEntryName(std::string_view key) {
    return key == "name" || key == "owner" || key == "folder";
}

// Builds a converted copy by recursion and leaves doc unchanged. A string gets a twin only as the
// value of an object key; strings directly in an array have no key to derive one from and are
// copied as they are.
nlohmann::json withEscapedForms(const nlohmann::json& doc) {
    if (doc.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const nlohmann::json& element : doc) out.push_back(withEscapedForms(element));
        return out;
    }
    if (!doc.is_object()) return doc;
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : doc.items()) {
        out[key] = withEscapedForms(value);
        if (!value.is_string()) continue;
        const auto& text = value.get_ref<const std::string&>();
        // Tests the original bytes, because the replacement by U+FFFD happens later, in dump. A
        // memo with a backslash gets no twin, but a name with one does.
        if (!isUtf8(text) || (holdsEntryName(key) && text.find('\\') != std::string::npos)) {
            out[key + kEscapedSuffix] = escapeName(text);
        }
    }
    return out;
}

}  // namespace

void printJson(std::ostream& out, const nlohmann::json& doc) {
    out << withEscapedForms(doc).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n';
}

void writeTextMember(JsonWriter& json, std::string_view key, std::string_view text) {
    json.key(key);
    json.value(text);
    // The same condition as in withEscapedForms; change both together, or the two routes give
    // different fields for the same entry.
    if (!isUtf8(text) || (holdsEntryName(key) && text.find('\\') != std::string_view::npos)) {
        json.key(std::string(key) + kEscapedSuffix);
        json.value(escapeName(text));
    }
}

void writeEntry(JsonWriter& json, const TDVDirectory& dir, int index) {
    const TDVDirectoryItem& item = dir.items(index);
    // Sorted by key, as printJson orders an object.
    json.beginObject();
    // JsonWriter does not sort, so a new field has to be inserted at its alphabetical place here.
    // A twin such as nameEscaped lands directly after name, where sorting would put it too.
    writeTextMember(json, "accessedDate", item.getAccessedDate());
    writeTextMember(json, "bookmark", item.getBookmark());
    writeTextMember(json, "companionFolder", item.getCompanionFolder());
    writeTextMember(json, "companionPath", item.getCompanionPath());
    writeTextMember(json, "createdDate", item.getCreatedDate());
    json.key("dataLength");
    // The braces make a field type that does not fit into 64 signed bits a compile error instead
    // of a silent conversion.
    json.value(std::int64_t{item.dataLength()});
    writeTextMember(json, "extraCode", item.getExtraCode());
    json.key("fileSize");
    json.value(std::int64_t{item.fileSize()});
    json.key("index");
    json.value(std::int64_t{index});
    json.key("kind");
    json.value(std::int64_t{item.kind()});
    writeTextMember(json, "memo", item.getMemo());
    writeTextMember(json, "modifiedDate", item.getModifiedDate());
    writeTextMember(json, "name", item.getName());
    json.key("offset");
    json.value(std::int64_t{item.offset()});
    writeTextMember(json, "owner", item.getOwner());
    json.key("reservedWord");
    json.value(std::int64_t{item.reservedWord()});
    json.endObject();
}

std::string kindLabel(const TDVDirectoryItem& item) {
    // Tested first, so a folder is labelled as one whatever its owner field holds.
    if (item.isFolder()) return "folder";
    return item.ownerIsBlank() ? "item" : "companion";
}

void printListingRow(std::ostream& out, const TDVDirectoryItem& item) {
    if (item.isFolder()) {
        // Empty strings padded to the widths of the size and date columns keep folder names
        // aligned with item names.
        out << std::setw(12) << ""
            << "  " << std::setw(8) << ""
            << "  " << ownName(item.getName()) << "/\n";
        return;
    }
    out << std::setw(12) << item.dataLength() << "  " << std::setw(8) << item.getModifiedDate()
        << "  " << ownName(item.getName()) << '\n';
}

void printDirectoryRow(std::ostream& out, const TDVDirectory& dir, int index) {
    const TDVDirectoryItem& item = dir.items(index);
    // std::left stays in force until changed, unlike setw, which covers one output. Hence the
    // std::right before the size column, which also leaves the stream right-aligned for later
    // rows.
    out << std::setw(6) << index << "  " << std::left << std::setw(9) << kindLabel(item)
        << std::right << "  " << std::setw(12) << item.dataLength() << "  " << item.getName();
    if (!item.ownerIsBlank()) {
        out << "  (of " << item.getOwner();
        if (!item.getCompanionPath().empty()) out << ", in " << item.getCompanionPath();
        out << ')';
    }
    out << '\n';
}

// Works on bytes: what is neither an ASCII control character nor a C1 control in UTF-8 is copied
// through, so multi-byte characters survive.
std::string escapeControls(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n' || b == '\t') {
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else if (b == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            const auto c1 = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += hex[c1 >> 4];
            out += hex[c1 & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// No put area is ever set, so written characters arrive here one by one. End-of-file as the
// argument is a request to flush, answered with 0 because returning end-of-file would signal
// failure.
EscapingBuffer::int_type EscapingBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
    line_ += traits_type::to_char_type(c);
    if (c == '\n') sync();
    return c;
}

int EscapingBuffer::sync() {
    if (!line_.empty()) {
        const std::string out = escapeControls(line_);
        // Cleared before the write, so a failed line is not sent again by the next sync or the
        // destructor.
        line_.clear();
        if (to_->sputn(out.data(), static_cast<std::streamsize>(out.size())) !=
            static_cast<std::streamsize>(out.size())) {
            return -1;
        }
    }
    // Runs even when no line is pending, so a flush reaches the target buffer too. A flush also
    // sends an unfinished line, which lets a prompt without a line end appear.
    return to_->pubsync();
}

}  // namespace pv::cli
