// Cutting and joining the "/"-separated paths inside a container.

#include "store/container_path.h"

#include <gtest/gtest.h>
#include <string>

namespace pv {
namespace {

// A leading backslash is dropped like a leading slash, so "\A/b" has the parent "A", but
// backslashes further in separate nothing: "C:\dir\file" is one name.
TEST(ContainerPath, SplitsOnSlashesOnlyAfterDroppingOneLeadingAndOneTrailingSlash) {
    struct Case {
        // The extension runs from the first dot of the last name, so "A/x.tar.gz" gives ".tar.gz".
        // One slash goes from each end before the cut: "A//" becomes "A/", which leaves the parent
        // "A" and an empty last name.
        std::string path, parent, last, ext;
    } cases[] = {
        {"/A/B/page.htm", "A/B", "page.htm", ".htm"},
        {"A/", "", "A", ""},
        {"A/B/", "A", "B", ""},
        {"page.htm", "", "page.htm", ".htm"},
        {"A/x.tar.gz", "A", "x.tar.gz", ".tar.gz"},
        {"A/readme", "A", "readme", ""},
        {"C:\\dir\\file", "", "C:\\dir\\file", ""},
        {"\\A/b", "A", "b", ""},
        {"", "", "", ""},
        {"/", "", "", ""},
        {"A//", "A", "", ""},
        {"//x", "", "x", ""},
        {"a.files", "", "a.files", ".files"},
        {"/a.files/b.files/c.gif", "a.files/b.files", "c.gif", ".gif"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
        EXPECT_EQ(lastName(c.path), c.last) << c.path;
        EXPECT_EQ(extName(c.path), c.ext) << c.path;
    }
}

// Unlike parentPath, these cuts keep a trailing slash as a separator: "Travel/" lies in "Travel"
// with an empty own name, where parentPath would give an empty parent.
TEST(ContainerPath, EntryNamesCutAtTheirLastSlashKeepEveryByte) {
    struct Case {
        std::string name, folderPart, own, listedIn;
    } cases[] = {
        {"Travel/Italy/rome.htm", "Travel/Italy", "rome.htm", "Travel/Italy"},
        {"/rome.htm", "", "rome.htm", ""},
        {"Travel", "", "Travel", ""},
        {"Travel/Italy", "Travel", "Italy", "Travel"},
        {"", "", "", ""},
        {"/", "", "", ""},
        {"Travel/", "Travel", "", "Travel"},
        {"/Travel/x", "/Travel", "x", "Travel"},
        {" A /b ", " A ", "b ", " A "},
        {"a\\b/c\\d", "a\\b", "c\\d", "a\\b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folderPart(c.name), c.folderPart) << c.name;
        EXPECT_EQ(ownName(c.name), c.own) << c.name;
        // folderOf differs from folderPart in dropping a leading slash, so "/Travel/x" is listed
        // in "Travel" although its folder part is "/Travel".
        EXPECT_EQ(folderOf(c.name), c.listedIn) << c.name;
    }
}

// At the top level an item gets a leading slash and a folder does not: "/rome.htm" against
// "rome.htm". Inside a folder both joins give the same name.
TEST(ContainerPath, JoinedNamesCutBackIntoTheirParts) {
    struct Case {
        std::string folder, own, item, subFolder;
    } cases[] = {
        {"", "rome.htm", "/rome.htm", "rome.htm"},
        {"Travel", "rome.htm", "Travel/rome.htm", "Travel/rome.htm"},
        {"Travel/Italy", "a.files", "Travel/Italy/a.files", "Travel/Italy/a.files"},
        {"", "a.files", "/a.files", "a.files"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(itemNameIn(c.folder, c.own), c.item);
        EXPECT_EQ(folderNameIn(c.folder, c.own), c.subFolder);
        EXPECT_EQ(folderPart(c.item), c.folder) << c.item;
        EXPECT_EQ(ownName(c.item), c.own) << c.item;
        EXPECT_EQ(ownName(c.subFolder), c.own) << c.subFolder;
        EXPECT_EQ(parentPath(c.subFolder), c.folder) << c.subFolder;
    }
}

// The folder's name must be followed by a slash, which keeps "AB/x" out of "A", and case counts.
// With an empty folder that rule takes "/x" but not "x".
TEST(ContainerPath, AFolderHoldsItselfAndWhatLiesBelowItOnly) {
    struct Case {
        std::string name, folder;
        bool below, held;
    } cases[] = {
        {"A", "A", false, true},     {"A/x", "A", true, true},  {"A/B/y", "A", true, true},
        {"AB/x", "A", false, false}, {"AB", "A", false, false}, {"A", "A/B", false, false},
        {"a/x", "A", false, false},  {"/x", "", true, true},    {"x", "", false, false},
        {"A/B/", "A/B", true, true}, {"A/", "A", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBelow(c.name, c.folder), c.below) << c.name << " in " << c.folder;
        // Differs from isBelow when the name equals the folder, as for "A" in "A".
        EXPECT_EQ(isAtOrBelow(c.name, c.folder), c.held) << c.name << " in " << c.folder;
    }
}

// Only one slash goes, so "A//" still ends in one.
TEST(ContainerPath, StoredFolderNamesLoseOneTrailingSlash) {
    const struct {
        std::string stored, folder;
    } cases[] = {{"A/", "A"}, {"A//", "A/"}, {"A", "A"}, {"", ""}, {"/", ""}};
    for (const auto& c : cases) EXPECT_EQ(withoutTrailingSlash(c.stored), c.folder) << c.stored;
}

// Dots are refused only when "." or ".." is the whole name; "..a" passes.
TEST(ContainerPath, OnlyPlainComponentsMayBecomeDiskNames) {
    const struct {
        std::string component;
        bool safe;
    } cases[] = {
        {"rome.htm", true},
        {"..a", true},
        {"a\\b", true},
        {" ", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {"a.files", true},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        // The quotes make an empty or blank component visible in a failure message.
        EXPECT_EQ(isSafeComponent(c.component), c.safe) << "\"" << c.component << "\"";
    }
}

}  // namespace
}  // namespace pv
