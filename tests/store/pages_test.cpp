// Which files are pages, and where their companion files live.

#include "store/pages.h"

#include "store/container_path.h"
#include "store/transfer.h"
#include "test_util.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pv {
namespace {

// Only the end of the last path part counts. "/d/sub/a.htm" is a page, while "d.htm/readme" is
// not, although its folder ends like one. The dot is required ("htm" and "a_htm" fail), but
// nothing need stand before it, so ".htm" is a page.
TEST(Pages, HtmAndHtmlFilesInAnyCaseArePages) {
    const struct {
        std::string name;
        bool page;
    } cases[] = {
        {"rome.htm", true},      {"rome.html", true},    {"ROME.HTM", true},   {"a.HtMl", true},
        {".htm", true},          {"/d/sub/a.htm", true}, {"a.htm.txt", false}, {"a.htmx", false},
        {"a.shtml", false},      {"htm", false},         {"a_htm", false},     {"", false},
        {"d.htm/readme", false}, {"a.files", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPageName(c.name), c.page) << c.name;
}

// One extension at most is taken off: "a.html.htm" loses ".htm" and gives "a.html.files", not
// "a.files". A name that is no page keeps all of itself, so "a.files" gives "a.files.files".
TEST(Pages, ACompanionFolderIsNamedAfterTheFileLessItsPageExtension) {
    // Pages may also keep their companion files in "<name>_files", as
    // browsers save them; other files only in the preferred form.
    const struct {
        std::string file;
        // In order of preference: the first must be what companionFolderFor returns, and the whole
        // list, order included, what companionFolderNames returns.
        std::vector<std::string> folders;
    } cases[] = {
        {"rome.htm", {"rome.files", "rome_files"}},
        {"Rome.HTML", {"Rome.files", "Rome_files"}},
        {"a.html.htm", {"a.html.files", "a.html_files"}},
        {"a.htm.html", {"a.htm.files", "a.htm_files"}},
        {".htm", {".files", "_files"}},
        {"notes.txt", {"notes.txt.files"}},
        {"a", {"a.files"}},
        {"a.files", {"a.files.files"}},
        {"a_files", {"a_files.files"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(companionFolderFor(c.file), c.folders.front()) << c.file;
        EXPECT_EQ(companionFolderNames(c.file), c.folders) << c.file;
    }
}

// Only the last part of the path is rewritten. The folder part comes back as given, even when it
// looks like a page: "/d.htm/a.txt" gives "/d.htm/a.txt.files". A bare name stays relative.
TEST(Pages, ACompanionFolderOnDiskStandsBesideItsFile) {
    const struct {
        std::string path;
        std::vector<std::string> dirs;
    } cases[] = {
        {"/d/rome.htm", {"/d/rome.files", "/d/rome_files"}},
        {"/d/Rome.HTML", {"/d/Rome.files", "/d/Rome_files"}},
        {"rome.htm", {"rome.files", "rome_files"}},
        {"/a.htm", {"/a.files", "/a_files"}},
        // a page inside another's companion folder
        {"/d/a.files/b.htm", {"/d/a.files/b.files", "/d/a.files/b_files"}},
        {"/d.htm/a.txt", {"/d.htm/a.txt.files"}},
    };
    for (const auto& c : cases) EXPECT_EQ(companionDirsOf(c.path), c.dirs) << c.path;
}

// A bare prefix comparison would wrongly accept "/d/a.filesx/y.gif", so the folder's name must be
// followed by a slash. The folder is not below itself, and case matters.
TEST(Pages, AFileIsInsideAFolderOnlyBelowItsWholeName) {
    const struct {
        std::string path, dir;
        bool below;
    } cases[] = {
        {"/d/a.files/x.gif", "/d/a.files", true},
        {"/d/a.files/img/x.gif", "/d/a.files", true},
        {"/d/a.files/b.files/x.gif", "/d/a.files", true},
        {"/d/a.files", "/d/a.files", false},
        {"/d/a.filesx/y.gif", "/d/a.files", false},
        {"/d/a.file/y.gif", "/d/a.files", false},
        {"/d/A.files/y.gif", "/d/a.files", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isBelowDir(c.path, c.dir), c.below) << c.path << " in " << c.dir;
    }
}

TEST(Pages, StoredCompanionPathsNameTheFoldersBetweenCompanionFolderAndFile) {
    const struct {
        std::string relative, stored;
    } cases[] = {
        {"x.gif", ""},
        {"img/x.gif", "img\\"},
        {"img/sub/x.gif", "img\\sub\\"},
        {"a.files/x.gif", "a.files\\"},  // a nested companion folder is a plain folder here
    };
    // The stored form leaves out the file's own name, so the way back needs both: "img/sub/x.gif"
    // is stored as "img\sub\", which splits into img and sub, and "img/sub/" plus "x.gif" is the
    // path again.
    for (const auto& c : cases) {
        const std::string stored = storedCompanionPath(c.relative);
        EXPECT_EQ(stored, c.stored) << c.relative;
        std::vector<std::string> folders;
        EXPECT_TRUE(companionPathFolders(stored, &folders)) << stored;
        std::string back;
        for (const std::string& f : folders) back += f + "/";
        EXPECT_EQ(back + ownName(c.relative), c.relative);
    }
}

// The final "\" is optional: "img" and "img\" both name the one folder img. An empty part before
// the end, a dot name or a "/" inside a part makes the whole path unusable, not just that part.
TEST(Pages, StoredCompanionPathsThatWouldLeaveTheFolderAreRefused) {
    const struct {
        std::string stored;
        bool usable;
        std::vector<std::string> folders;
    } cases[] = {
        {"", true, {}},
        {"img\\", true, {"img"}},
        {"img", true, {"img"}},
        {"img\\sub\\", true, {"img", "sub"}},
        {"img\\\\", true, {"img"}},  // one trailing "\" is dropped, an empty end names nothing
        {"\\", false, {}},
        {"..\\", false, {}},
        {"img\\..\\", false, {}},
        {"img\\\\sub\\", false, {}},
        {".\\", false, {}},
        {"a/b\\", false, {}},
        {"\\img\\", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> folders;
        EXPECT_EQ(companionPathFolders(c.stored, &folders), c.usable) << c.stored;
        // After a refusal the contents of the list are left open; callers have only the return
        // value to go by.
        if (c.usable) {
            EXPECT_EQ(folders, c.folders) << c.stored;
        }
    }
}

TEST(Pages, TheCompanionFolderOnDiskIsTheFirstFormThatStandsThereAsAFolder) {
    const struct {
        const char* what;
        std::string file;
        // When neither form is there as a folder, the preferred name is still the answer, so a
        // result does not prove that the folder exists.
        std::vector<std::string> folders;  // made beside it
        std::vector<std::string> plainFiles;
        std::string chosen;
    } cases[] = {
        {"none", "rome.htm", {}, {}, "rome.files"},
        {".files", "rome.htm", {"rome.files"}, {}, "rome.files"},
        {"_files", "rome.htm", {"rome_files"}, {}, "rome_files"},
        {"both", "rome.htm", {"rome.files", "rome_files"}, {}, "rome.files"},
        {"upper-case extension", "Rome.HTML", {"Rome_files"}, {}, "Rome_files"},
        {"a file, not a folder, of the preferred name",
         "rome.htm",
         {"rome_files"},
         {"rome.files"},
         "rome_files"},
        {"a _files folder beside no page", "a.txt", {"a.txt_files", "a_files"}, {}, "a.txt.files"},
        {"another case is another name", "rome.htm", {"ROME_files"}, {}, "rome.files"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, since a companion folder left by an earlier one would change
        // the choice.
        pvtest::ScratchDir dir;
        pvtest::writeFile(dir / c.file, "page");
        for (const std::string& f : c.folders) std::filesystem::create_directories(dir / f);
        for (const std::string& f : c.plainFiles) pvtest::writeFile(dir / f, "plain");
        EXPECT_EQ(companionFolderOnDisk(systemFileSystem(), dir.path(), c.file), c.chosen)
            << c.what;
        // The same choice through the full path: this call takes and returns whole paths, the one
        // above a folder and bare names.
        EXPECT_EQ(companionDirOnDisk(systemFileSystem(), dir / c.file), dir / c.chosen) << c.what;
        // A folder import chooses from what its walk met, by the same rule.
        if (!isPageName(c.file)) continue;
        // The container lies outside the imported folder, so the import does not meet it as one
        // more file. Declared before dv, the folder also outlives the open container.
        pvtest::ScratchDir box;
        Status st;
        auto dv = TDV::createNew(box / "c.wp", "pw", &st);
        ASSERT_TRUE(dv) << c.what << ": " << st.message();
        ASSERT_TRUE(importDirectory(*dv, dir.path(), -1, nullptr).ok()) << c.what;
        // The import stores entries under the imported folder's own name, so the page is looked up
        // as that name, a slash and the file name.
        const int page = dv->directory().indexOfMainItem(ownName(dir.path()) + "/" + c.file);
        // Must stop the test here: a page not found gives a negative index, which the next line
        // would use.
        ASSERT_GE(page, 0) << c.what;
        EXPECT_EQ(dv->directory().items(page).getCompanionFolder(), c.chosen) << c.what;
    }
}

}  // namespace
}  // namespace pv
