#include "store/dv_pub.h"

#include <cstring>
#include <ctime>
#include <gtest/gtest.h>

namespace pv {
namespace {

std::string field(int h, std::string_view text) {
    std::string f(static_cast<std::size_t>(h) + 1, 'x');
    copyToFixed(reinterpret_cast<std::uint8_t*>(f.data()), h, text);
    return f;
}

TEST(CopyToFixed, FollowsTheFixedFieldRules) {
    struct Case {
        int h;
        std::string text, expected;
    } cases[] = {
        {4, "abcdefg", std::string("abcde")},   // cut, no terminator
        {4, "abcde", std::string("abcde")},     // exact fit, no terminator
        {4, "ab", std::string("ab\0\0\0", 5)},  // terminated and zero-filled
        {4, "   ", std::string(5, '\0')},       // blanks only: all zeros
        {4, "\t\r\n", std::string(5, '\0')},    // control characters count as blanks
        {4, " a ", std::string(" a \0\0", 5)},  // other texts keep their blanks
        {4, "", std::string(5, '\0')},
        {255, std::string(256, 'n'), std::string(256, 'n')},
        {255, std::string(257, 'n'), std::string(256, 'n')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(field(c.h, c.text), c.expected) << "text \"" << c.text << "\" h=" << c.h;
    }
}

TEST(FromFixed, StopsAtTheFirstZeroOrTheEnd) {
    const std::uint8_t a[5] = {'a', 'b', 0, 'c', 'd'};
    const std::uint8_t b[5] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(fromFixed(a, 5), "ab");
    EXPECT_EQ(fromFixed(b, 5), "abcde");
}

TEST(Cipher, MatchesTheKnownVectorAndRoundTrips) {
    EXPECT_EQ(scrambleText("secret", 241), std::string("\x73\x36\xE3\xF3\xB8\xBE"));
    EXPECT_EQ(scrambleText("", 241), "");
    for (std::uint16_t key : {0, 241, 65535}) {
        for (std::string text :
             {std::string("a"), std::string("0123456789"), std::string("\xff\x00 x", 4)}) {
            std::string s = scrambleText(text, key);
            ASSERT_EQ(s.size(), text.size());
            EXPECT_EQ(unscrambleText(s, key), text) << "key " << key;
        }
    }
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(trimBlanks("  a b \t\n"), "a b");
    EXPECT_EQ(trimBlanks(" \x01 "), "");
    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank(" \t"));
    EXPECT_FALSE(isBlank(" x "));
}

TEST(BackupPath, ReplacesTheLastThreeCharactersWithinTheFileName) {
    EXPECT_EQ(backupPathFor("/docs/web.wp"), "/docs/web.~wp");
    EXPECT_EQ(backupPathFor("web.WP"), "web.~wp");
    EXPECT_EQ(backupPathFor("/docs/web.dat"), "/docs/web..~wp");
    // A short file name never sends the backup into another folder.
    EXPECT_EQ(backupPathFor("/docs/ab"), "/docs/ab.~wp");
    EXPECT_EQ(backupPathFor("ab"), "ab.~wp");
}

TEST(Dates, AreEightDigits) {
    const std::string today = todayDate();
    ASSERT_EQ(today.size(), 8u);
    EXPECT_EQ(today.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(localDate(0).substr(0, 2), "19");  // 1970-01-01 or 1969-12-31 by time zone
}

// Dates are remembered per second: asked again, in any order and after more
// other times than are remembered, each time still gives its own day.
TEST(Dates, RepeatedTimesKeepTheirOwnDays) {
    auto expected = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
        return std::string(buf);
    };
    const std::time_t day = 86400;
    const std::time_t base = 1700000000;
    const std::time_t times[] = {base,           base + day,     base,           base + 2 * day,
                                 base + 3 * day, base + 4 * day, base + 5 * day, base,
                                 base + day,     base - 400 * day, base + 1,     base - 400 * day};
    for (std::time_t t : times) EXPECT_EQ(localDate(t), expected(t)) << t;
}

}  // namespace
}  // namespace pv
