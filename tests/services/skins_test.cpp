/*
 * Checks which skin numbers are accepted, how dates become day counts, and when the rotation moves
 * on to the next skin. The skin state lives in the global gOptions, which the tests fill directly
 * and set back to defaults. For the rotation, a fixture sends the settings to a scratch directory
 * and counts read-backs through a hook, so a case can compare the options in memory with what
 * reached the ini file.
 */
#include "services/skins.h"

#include "services/ini_file.h"
#include "services/settings.h"
#include "services/texts.h"
#include "test_util.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace pv {
namespace {

// Accepted texts are the non-empty runs found inside 0123456789. So "23" passes, while "32" is out
// of order, "135" skips digits and "10" would have to wrap round.
TEST(Skins, SkinNumberIsARunOfTheDigits) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"0", true},    {"1", true},   {"9", true},    {"23", true},           {"0123456789", true},
        {"10", false},  {"", false},   {"32", false},  {" 1", false},          {"a", false},
        {"135", false}, {"-1", false}, {"1\n", false}, {"01234567890", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidSkinNumber(c.text), c.valid) << "'" << c.text << "'";
        gOptions.skinDefault = c.text;
        EXPECT_EQ(currentSkin(), c.valid ? c.text : "0") << "'" << c.text << "'";
    }
    // The options are global to the process, so the last invalid text would otherwise reach later
    // tests.
    gOptions = Options{};
}

TEST(Skins, DayNumbersFollowTheCalendar) {
    EXPECT_EQ(dayNumber("1970-01-01"), 0);
    // 30 years of 365 days make 10950, the 7 leap days from 1972 to 1996 give 10957, and January
    // and February 2000 add 31 + 29.
    EXPECT_EQ(dayNumber("2000-03-01"), 11017);
    EXPECT_EQ(*dayNumber("2024-03-01") - *dayNumber("2024-02-28"), 2);  // leap year
    EXPECT_EQ(*dayNumber("2023-03-01") - *dayNumber("2023-02-28"), 1);
    EXPECT_EQ(*dayNumber("2025-01-01") - *dayNumber("2024-12-31"), 1);
    EXPECT_EQ(*dayNumber("2000-03-01") - *dayNumber("2000-02-28"), 2);  // 400-year rule
    EXPECT_EQ(*dayNumber("2100-03-01") - *dayNumber("2100-02-28"), 1);  // 100-year rule
    EXPECT_NE(dayNumber("2000-02-29"), std::nullopt);
    EXPECT_NE(dayNumber("2024-02-29"), std::nullopt);
    // Impossible dates and wrong shapes both give no value. The trailing blank is refused here
    // although the rotation accepts blanks around its begin date, so that tolerance is not
    // dayNumber's.
    for (const char* bad :
         {"2023-02-29", "2100-02-29", "2024-13-01", "2024-00-10", "2024-04-31", "2024-1-01",
          "2024/01/01", "", "abcd-ef-gh", "2024-01-01 ", "20240101"}) {
        EXPECT_EQ(dayNumber(bad), std::nullopt) << bad;
    }
}

class Rotation : public ::testing::Test {
protected:
    void SetUp() override {
        gOptions = Options{};
        setSettingsPath(path);
        setAssociationHook([this](int) {
            ++reads;
            return Status();
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        setAssociationHook(nullptr);
        setTodayOverride("");
        setSettingsPath("");
        gOptions = Options{};
    }
    pvtest::ScratchDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string path = dir / "Pagevault.ini";
    int reads = 0;  // applyOption runs once per readOption
};

TEST_F(Rotation, NextSkinWhenThePeriodHasRunOut) {
    // The skin moves on once the elapsed days reach the period, and a next number not below the
    // count becomes 0: skin 1 of 2 goes to 0. From 2024-02-26 to 2024-03-02 is 5 days only because
    // of February 29. An unusable begin date becomes today in memory, with the skin kept and
    // nothing written. The last int must give 0 although adding 1 to it would overflow.
    struct Case {
        const char* name;
        std::string begin, today, period, count, skin;
        std::string skinAfter, beginAfter;
        bool written;
    } cases[] = {
        {"five days, period 5", "2024-03-05", "2024-03-10", "5", "2", "1", "0", "2024-03-10", true},
        {"four days, period 5", "2024-03-06", "2024-03-10", "5", "2", "1", "1", "2024-03-06",
         false},
        {"0 to 1", "2024-03-01", "2024-03-10", "5", "2", "0", "1", "2024-03-10", true},
        {"below the count", "2024-03-01", "2024-03-10", "5", "5", "3", "4", "2024-03-10", true},
        {"across February of a leap year", "2024-02-26", "2024-03-02", "5", "2", "0", "1",
         "2024-03-02", true},
        {"begin in the future", "2024-03-20", "2024-03-10", "5", "2", "0", "0", "2024-03-20",
         false},
        {"non-numeric period counts as 5", "2024-03-06", "2024-03-10", "x", "2", "0", "0",
         "2024-03-06", false},
        {"non-numeric skin counts as 0", "2024-03-01", "2024-03-10", "5", "3", "x", "1",
         "2024-03-10", true},
        {"skin 10 is past the count", "2024-03-01", "2024-03-10", "5", "2", "10", "0", "2024-03-10",
         true},
        {"last int wraps to 0", "2024-03-01", "2024-03-10", "5", "2147483647", "2147483647", "0",
         "2024-03-10", true},
        {"next to the last int", "2024-03-01", "2024-03-10", "5", "2147483647", "2147483645",
         "2147483646", "2024-03-10", true},
        {"negative skin starts again at 0", "2024-03-01", "2024-03-10", "5", "2", "-3", "0",
         "2024-03-10", true},
        {"blanks around the date", " 2024-03-05 ", "2024-03-10", "5", "2", "1", "0", "2024-03-10",
         true},
        {"blank begin starts today", "  ", "2024-03-10", "5", "2", "1", "1", "2024-03-10", false},
        {"invalid begin starts today", "2024-02-30", "2024-03-10", "5", "2", "1", "1", "2024-03-10",
         false},
        {"not a date at all", "10.03.2024", "2024-03-10", "5", "2", "1", "1", "2024-03-10", false},
    };
    for (const auto& c : cases) {
        // A file left by the case before would spoil the existence check below.
        std::filesystem::remove(path);
        reads = 0;
        gOptions = Options{};
        gOptions.skinBegin = c.begin;
        gOptions.skinDate = c.period;
        gOptions.skinCount = c.count;
        gOptions.skinDefault = c.skin;
        setTodayOverride(c.today);

        ASSERT_TRUE(rotateSkin().ok()) << c.name;
        EXPECT_EQ(gOptions.skinDefault, c.skinAfter) << c.name;
        EXPECT_EQ(gOptions.skinBegin, c.beginAfter) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.written) << c.name;
        EXPECT_EQ(reads, c.written ? 1 : 0) << c.name;  // read back after the write
        if (c.written) {
            EXPECT_EQ(readIni(path, "option", "option_skin_default"), c.skinAfter) << c.name;
            EXPECT_EQ(readIni(path, "option", "option_skin_begin"), c.today) << c.name;
        }
    }
}

TEST_F(Rotation, RefusedWriteIsPassedUp) {
    // Nothing creates the folder named missing, so the file cannot be opened for writing.
    std::string bad = dir / "missing/Pagevault.ini";
    setSettingsPath(bad);
    setTodayOverride("2024-03-10");
    // This is 69 days before today. Period, count and skin keep their defaults, which the expected
    // skin 1 relies on.
    gOptions.skinBegin = "2024-01-01";
    Status st = rotateSkin();
    EXPECT_EQ(st.message(), "Unable to write to " + bad);
    EXPECT_EQ(gOptions.skinDefault, "1");  // memory holds the new period
    EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace pv
