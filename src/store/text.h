#pragma once
// Case rules for byte texts (names, keys, paths). Only the ASCII letters have
// a case here: names are bytes in whatever encoding their writer used, so the
// process's locale must never decide whether two of them match.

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

}  // namespace pv
