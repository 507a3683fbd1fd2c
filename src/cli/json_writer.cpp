/*
 * Turns calls for objects, arrays, keys and values into indented JSON text, gathered in a buffer
 * that goes to the stream whenever it reaches the flush limit and once more on destruction. The
 * layout is driven by a stack of open containers and a flag: member() runs before each key, value
 * or opening bracket and decides from them whether a comma, a line break and an indent are due.
 * Strings pass through one escaping routine that writes straight into the buffer. Begin and end
 * calls must pair up, and a key must be followed by its value, since nothing here checks the
 * order.
 */
#include "cli/json_writer.h"

#include <ostream>

namespace pv::cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0
// when it has none; *subpart is then how many bytes the replacement covers
// (the lead byte and the continuation bytes that were still possible, at
// least one).
std::size_t sequenceLength(std::string_view text, std::size_t* subpart) {
    const auto b = static_cast<unsigned char>(text[0]);
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b < 0x80) return 1;
    // C0 and C1 could start only overlong forms, so they fall to the last branch together with
    // stray continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) low = 0xA0;   // overlong below
        if (b == 0xED) high = 0x9F;  // surrogates above
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) low = 0x90;   // overlong below
        if (b == 0xF4) high = 0x8F;  // past U+10FFFF above
    } else {
        *subpart = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // Text that ends inside a sequence: for E2 82 the loop stops at i = 2, so one U+FFFD
        // stands for both bytes.
        if (i >= text.size()) {
            *subpart = i;
            return 0;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // Just the second byte has a narrowed range. ED A0 80, a surrogate, already fails at i =
        // 1, so ED is replaced alone, and A0 and 80 follow as two more single bytes.
        const bool fits = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!fits) {
            *subpart = i;
            return 0;
        }
    }
    return need + 1;
}

// Appends to out, so the writer can escape into its own buffer without a temporary string. Each
// branch must advance i past what it consumed, or the loop would not end.
void appendEscaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        switch (b) {
            case '"':
                out += "\\\"";
                ++i;
                continue;
            case '\\':
                out += "\\\\";
                ++i;
                continue;
            case '\b':
                out += "\\b";
                ++i;
                continue;
            case '\f':
                out += "\\f";
                ++i;
                continue;
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            default:
                break;
        }
        if (b < 0x20) {
            out += "\\u00";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
            ++i;
            continue;
        }
        // Only bytes from 0x80 up get here, and the loop condition keeps the substring from being
        // empty, which sequenceLength needs to read its first byte.
        std::size_t subpart = 0;
        const std::size_t n = sequenceLength(text.substr(i), &subpart);
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += subpart;
        }
    }
}

}  // namespace

std::string jsonEscaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

JsonWriter::JsonWriter(std::ostream& out) : out_(out) {
    // The room above the limit takes the piece that crosses it, so ordinary writing need not
    // reallocate.
    buffer_.reserve(kFlushAt + 1024);
}

JsonWriter::~JsonWriter() {
    flush();
}

void JsonWriter::flush() {
    if (buffer_.empty()) return;
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

// Appends before it tests the size, so a piece longer than kFlushAt is never split; it goes out
// whole with what preceded it.
void JsonWriter::put(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushAt) flush();
}

void JsonWriter::indent(std::size_t depth) {
    put('\n');
    // Added without a size test; the put() of the bracket, quote or number that follows catches
    // up.
    buffer_.append(2 * depth, ' ');
}

// A value right after its key continues that line and just uses up the flag. At the top level
// there is nothing to separate. Otherwise the second and later members get a comma, and each one
// starts a new line indented by the number of open containers.
void JsonWriter::member() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) put(',');
    level.empty = false;
    indent(levels_.size());
}

void JsonWriter::open(char bracket, bool array) {
    member();
    put(bracket);
    levels_.push_back({array, true});
}

// Needs an open container. The level is popped before the indent is made, so the bracket lines up
// with the line that opened it; an empty container skips the line break and comes out as {} or [].
void JsonWriter::close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) indent(levels_.size());
    put(bracket);
}

void JsonWriter::beginObject() {
    open('{', false);
}

void JsonWriter::endObject() {
    close('}');
}

void JsonWriter::beginArray() {
    open('[', true);
}

void JsonWriter::endArray() {
    close(']');
}

void JsonWriter::key(std::string_view name) {
    member();
    put('"');
    // Bypasses put(), so a long name can take the buffer past kFlushAt until the closing quote is
    // written.
    appendEscaped(buffer_, name);
    put("\": ");
    afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
    member();
    put('"');
    appendEscaped(buffer_, text);
    put('"');
}

void JsonWriter::value(std::int64_t number) {
    member();
    put(std::to_string(number));
}

}  // namespace pv::cli
