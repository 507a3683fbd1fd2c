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
    return text.size() >= suffix.size() &&
           equalsNoCaseAscii(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace pv
