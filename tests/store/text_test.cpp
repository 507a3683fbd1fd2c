// Case rules for byte texts: ASCII letters only, whatever the locale.

#include "store/text.h"

#include <gtest/gtest.h>
#include <string>

namespace pv {
namespace {

TEST(Text, OnlyAsciiLettersChangeCase) {
    const struct {
        std::string text, lower;
    } cases[] = {
        {"Pagevault.INI", "pagevault.ini"},
        {"", ""},
        {"@[`{", "@[`{"},                  // the neighbours of A-Z and a-z
        {"\xC4\xD6\xDC", "\xC4\xD6\xDC"},  // Latin-1 capitals are bytes, not letters
        {"\xC3\x84x", "\xC3\x84x"},
    };
    for (const auto& c : cases) EXPECT_EQ(lowerAscii(c.text), c.lower) << c.text;
}

TEST(Text, ComparisonsIgnoreTheCaseOfAsciiLettersOnly) {
    const struct {
        std::string a, b;
        bool equal, endsWithB;
    } cases[] = {
        {"Option", "OPTION", true, true}, {"a.HTM", ".htm", false, true},
        {"a.htm", "A.HTM", true, true},   {"\xC4", "\xE4", false, false},
        {"ab", "abc", false, false},      {"", "", true, true},
        {"x", "", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equalsNoCaseAscii(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(endsWithNoCaseAscii(c.a, c.b), c.endsWithB) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace pv
