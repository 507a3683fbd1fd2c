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
        {"empty list", {}, "C:\\a.wp", {"C:\\a.wp"}},
        {"same path in other case", {"c:\\a.wp"}, "C:\\A.wp", {"c:\\a.wp"}},
        {"stored with blanks", {"  /home/u/A.wp \t"}, "/HOME/u/a.wp", {"  /home/u/A.wp \t"}},
        {"present entry keeps its place", {"p1", "p2", "p3"}, "p2", {"p1", "p2", "p3"}},
        {"room left", {"p1", "p2"}, "p3", {"p1", "p2", "p3"}},
        {"full list drops the oldest",
         {"p1", "p2", "p3", "p4", "p5"},
         "p6",
         {"p2", "p3", "p4", "p5", "p6"}},
        {"full list, text present",
         {"p1", "p2", "p3", "p4", "p5"},
         "P1",
         {"p1", "p2", "p3", "p4", "p5"}},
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

TEST(Recent, ItemsJoinContainerAndEntryWithOneSlash) {
    gRecentFiles.clear();
    gRecentItems.clear();
    addRecentItem("/data/x.wp", "Folder/page.htm");
    addRecentItem("/DATA/X.WP", "folder/PAGE.htm");
    addRecentItem("/data/x.wp", "/root-page.htm");
    EXPECT_EQ(gRecentItems, (List{"/data/x.wp/Folder/page.htm", "/data/x.wp//root-page.htm"}));

    addRecentFile("/data/x.wp");
    addRecentFile("/data/X.wp");
    EXPECT_EQ(gRecentFiles, List{"/data/x.wp"});
    gRecentFiles.clear();
    gRecentItems.clear();
}

}  // namespace
}  // namespace pv
