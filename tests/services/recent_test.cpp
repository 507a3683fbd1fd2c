#include "services/recent.h"

#include "services/settings.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using List = std::vector<std::string>;

TEST(Recent, AddsAtTheEndWithoutDuplicatesOrReordering) {
    struct Case {
        const char* name;
        List before;
        std::string text;
        List after;
    } cases[] = {
        {"empty list", {}, "/d/a.wp", {"/d/a.wp"}},
        {"same path", {"/d/a.wp"}, "/d/a.wp", {"/d/a.wp"}},
        // Paths tell letter cases apart: two containers, both kept.
        {"same path in other case", {"/d/a.wp"}, "/d/A.wp", {"/d/a.wp", "/d/A.wp"}},
        {"stored with blanks", {"  /home/u/A.wp \t"}, "/home/u/A.wp", {"  /home/u/A.wp \t"}},
        {"present entry keeps its place", {"p1", "p2", "p3"}, "p2", {"p1", "p2", "p3"}},
        {"room left", {"p1", "p2"}, "p3", {"p1", "p2", "p3"}},
        {"full list drops the oldest",
         {"p1", "p2", "p3", "p4", "p5"},
         "p6",
         {"p2", "p3", "p4", "p5", "p6"}},
        {"full list, text present",
         {"p1", "p2", "p3", "p4", "p5"},
         "p1",
         {"p1", "p2", "p3", "p4", "p5"}},
        {"full list, text present in other case",
         {"p1", "p2", "p3", "p4", "p5"},
         "P1",
         {"p2", "p3", "p4", "p5", "P1"}},
        // The text itself is compared as given: blanks around it do not match.
        {"blanks in the text", {"p1"}, " p1", {"p1", " p1"}},
        // A hand-edited file can hold more than five; the list keeps its length.
        {"longer list shifts", {"1", "2", "3", "4", "5", "6"}, "7", {"2", "3", "4", "5", "6", "7"}},
    };
    for (const auto& c : cases) {
        List list = c.before;
        addRecent(&list, c.text);
        EXPECT_EQ(list, c.after) << c.name;
    }
}

class RecentLists : public ::testing::Test {
protected:
    void SetUp() override {
        gRecentFiles.clear();
        gRecentItems.clear();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(RecentLists, ItemsJoinContainerAndEntryWithOneSlashKeepingCase) {
    addRecentItem("/data/x.wp", "Folder/page.htm");
    addRecentItem("/data/x.wp", "Folder/page.htm");
    addRecentItem("/DATA/X.WP", "Folder/page.htm");
    addRecentItem("/data/x.wp", "folder/PAGE.htm");
    EXPECT_EQ(gRecentItems, (List{"/data/x.wp/Folder/page.htm", "/DATA/X.WP/Folder/page.htm",
                                  "/data/x.wp/folder/PAGE.htm"}));
}

TEST_F(RecentLists, ContainersDifferingInCaseAreAddedAndForgottenApart) {
    addRecentFile("/data/x.wp");
    addRecentFile("/data/X.wp");
    addRecentFile(" /data/x.wp");
    EXPECT_EQ(gRecentFiles, (List{"/data/x.wp", "/data/X.wp", " /data/x.wp"}));
    // Forgetting one takes it off under its spellings with blanks, never the other.
    removeRecentFile("/data/x.wp");
    EXPECT_EQ(gRecentFiles, List{"/data/X.wp"});
}

TEST(RecentItemSplit, SplitsAtTheEndOfTheContainerPath) {
    struct Case {
        const char* name;
        const char* text;
        const char* known;
        std::optional<RecentItemParts> parts;
    } cases[] = {
        {"plain", "/d/x.wp/Folder/page.htm", "/d/x.wp",
         RecentItemParts{"/d/x.wp", "Folder/page.htm"}},
        {"item in the root folder", "/d/x.wp//page.htm", "", RecentItemParts{"/d/x.wp", "/page.htm"}},
        // A container path passing through a folder named like a container.
        {"known container under an x.wp folder", "/d/old.wp/x.wp/Folder/page.htm", "/d/old.wp/x.wp",
         RecentItemParts{"/d/old.wp/x.wp", "Folder/page.htm"}},
        {"x.wp folder, other container open", "/d/old.wp/x.wp/page.htm", "/d/y.wp",
         RecentItemParts{"/d/old.wp", "x.wp/page.htm"}},
        // An entry inside a folder named like a container.
        {"x.wp folder inside the container", "/d/x.wp/Backup.wp/page.htm", "/d/x.wp",
         RecentItemParts{"/d/x.wp", "Backup.wp/page.htm"}},
        {"extension in capitals", "/d/X.WP/page.htm", "", RecentItemParts{"/d/X.WP", "page.htm"}},
        // The known container is matched with its case: another case is another file.
        {"known container in other case", "/d/X.wp/page.htm", "/d/x.wp",
         RecentItemParts{"/d/X.wp", "page.htm"}},
        // A container whose name only begins like the known one.
        {"longer name", "/d/x.wpx.wp/page.htm", "/d/x.wp",
         RecentItemParts{"/d/x.wpx.wp", "page.htm"}},
        {"blanks around", "  /d/x.wp/ page.htm \t", "/d/x.wp",
         RecentItemParts{"/d/x.wp", "page.htm"}},
        // Written where paths use "\": the first "/" ends the container.
        {"older settings file", "D:\\pages\\x.wp/Folder/page.htm", "/d/x.wp",
         RecentItemParts{"D:\\pages\\x.wp", "Folder/page.htm"}},
        {"no container part", "Folder/page.htm", "/d/x.wp", std::nullopt},
        {"no entry part", "/d/x.wp/", "/d/x.wp", std::nullopt},
        {"blank entry part", "/d/x.wp/   ", "/d/x.wp", std::nullopt},
        {"empty", "", "/d/x.wp", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<RecentItemParts> got = splitRecentItem(c.text, c.known);
        ASSERT_EQ(got.has_value(), c.parts.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->container, c.parts->container) << c.name;
        EXPECT_EQ(got->entry, c.parts->entry) << c.name;
    }
}

TEST_F(RecentLists, KeepingOneContainersItemsDropsEveryOtherForGood) {
    gRecentItems = {"/d/a.wp/One.htm",       "/d/b.wp/Two.htm",         "/d/A.wp/Three.htm",
                    "/d/a.wp/x.wp/Four.htm", "/d/a.wp/Travel/Five.htm", "D:\\a.wp/Six.htm"};
    EXPECT_EQ(keepRecentItemsOf("/d/a.wp"), (List{"One.htm", "x.wp/Four.htm", "Travel/Five.htm"}));
    EXPECT_EQ(gRecentItems,
              (List{"/d/a.wp/One.htm", "/d/a.wp/x.wp/Four.htm", "/d/a.wp/Travel/Five.htm"}));

    // A container under a folder named like a container keeps its own texts.
    gRecentItems = {"/d/a.wp/Seven.htm", "/d/a.wp/b.wp/Eight.htm"};
    EXPECT_EQ(keepRecentItemsOf("/d/a.wp/b.wp"), List{"Eight.htm"});
    EXPECT_EQ(gRecentItems, List{"/d/a.wp/b.wp/Eight.htm"});
}

}  // namespace
}  // namespace pv
