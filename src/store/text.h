#pragma once
// Case rules for byte texts (names, keys, paths). Only the ASCII letters have
// a case here: names are bytes in whatever encoding their writer used, so the
// process's locale must never decide whether two of them match.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pv {

char lowerAscii(char c);
std::string lowerAscii(std::string_view text);
// Whether a and b are equal once their ASCII letters are lowered.
bool equalsNoCaseAscii(std::string_view a, std::string_view b);
// Whether text ends with suffix, ASCII letters compared without case.
bool endsWithNoCaseAscii(std::string_view text, std::string_view suffix);

// The length of the well-formed UTF-8 sequence text starts with; 0 when it
// starts with none. The ranges are Unicode's table of well-formed sequences,
// which leaves out overlong forms, surrogates and code points past U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text);

// Hashes a text by its bytes, whatever string type holds it, so that a table
// keyed by strings can be searched with a view, without making a string.
// (Not noexcept: the standard tables then keep each key's hash instead of
// hashing it again on every rehash.)
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

}  // namespace pv
