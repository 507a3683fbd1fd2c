// Which files are pages, and where their companion files live.

#include "store/pages.h"

#include "store/container_path.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pv {
namespace {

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

TEST(Pages, ACompanionFolderIsNamedAfterTheFileLessItsPageExtension) {
    const struct {
        std::string file, folder;
    } cases[] = {
        {"rome.htm", "rome.files"},
        {"Rome.HTML", "Rome.files"},
        {"a.html.htm", "a.html.files"},
        {"a.htm.html", "a.htm.files"},
        {".htm", ".files"},
        {"notes.txt", "notes.txt.files"},
        {"a", "a.files"},
        {"a.files", "a.files.files"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(companionFolderFor(c.file), c.folder) << c.file;
        const std::vector<std::string> names = companionFolderNames(c.file);
        ASSERT_FALSE(names.empty()) << c.file;
        EXPECT_EQ(names.front(), c.folder) << c.file;
    }
}

TEST(Pages, ACompanionFolderOnDiskStandsBesideItsFile) {
    const struct {
        std::string path, dir;
    } cases[] = {
        {"/d/rome.htm", "/d/rome.files"},
        {"/d/Rome.HTML", "/d/Rome.files"},
        {"rome.htm", "rome.files"},
        {"/a.htm", "/a.files"},
        {"/d/a.files/b.htm", "/d/a.files/b.files"},  // a page inside another's companion folder
        {"/d.htm/a.txt", "/d.htm/a.txt.files"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> dirs = companionDirsOf(c.path);
        ASSERT_FALSE(dirs.empty()) << c.path;
        EXPECT_EQ(dirs.front(), c.dir) << c.path;
    }
}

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
        if (c.usable) EXPECT_EQ(folders, c.folders) << c.stored;
    }
}

TEST(Pages, TheCompanionFolderOnDiskIsThePreferredNameWhenNoneStandsThere) {
    pvtest::ScratchDir dir;
    pvtest::writeFile(dir / "rome.htm", "page");
    EXPECT_EQ(companionFolderOnDisk(systemFileSystem(), dir.path(), "rome.htm"), "rome.files");
    pvtest::writeFile(dir / "rome.files/a.gif", "gif");
    EXPECT_EQ(companionFolderOnDisk(systemFileSystem(), dir.path(), "rome.htm"), "rome.files");
}

}  // namespace
}  // namespace pv
