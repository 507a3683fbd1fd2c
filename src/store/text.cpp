/*
 * Matches byte texts with ASCII letter case ignored, folding one byte at a time, and measures the
 * UTF-8 sequence at the front of a text.
 */
#include "text.h"

namespace pv {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool endsWithNoCaseAscii(std::string_view text, std::string_view suffix) {
    // The size test comes first, as the subtraction would wrap for a suffix longer than text.
    return text.size() >= suffix.size() &&
           equalsNoCaseAscii(text.substr(text.size() - suffix.size()), suffix);
}

namespace {

// Where char is signed, a byte such as 0xC3 would be negative and pass for ASCII below.
unsigned char byteAt(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text) {
    // Needs a non-empty text, since this read precedes the size check.
    const unsigned char lead = byteAt(text, 0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Bounds for the second byte only, narrowed by some leads: E0 80 80 gives 0, as 0x80 is below
    // 0xA0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byteAt(text, 1) < low || byteAt(text, 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byteAt(text, i) < 0x80 || byteAt(text, i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace pv
