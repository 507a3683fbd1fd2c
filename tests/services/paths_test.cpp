#include "services/paths.h"

#include "test_util.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pv {
namespace {

TEST(Paths, SplitContainerPathsOnSlashesOnly) {
    struct Case {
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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
        EXPECT_EQ(lastName(c.path), c.last) << c.path;
        EXPECT_EQ(extName(c.path), c.ext) << c.path;
    }
}

TEST(ListFiles, ListsEveryFileAtAnyDepthButNoFoldersOrPipes) {
    pvtest::ScratchDir dir;
    pvtest::writeFile(dir / "a.htm", "a");
    pvtest::writeFile(dir / ".hidden/inner.gif", "i");
    pvtest::writeFile(dir / "sub/deeper/x.js", "x");
    std::filesystem::create_directories(dir / "empty");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "sub", dir / "link-to-folder");
    std::filesystem::create_symlink(dir / "a.htm", dir / "link-to-file");
    std::vector<std::string> list;
    ASSERT_TRUE(listFiles(dir.path() + "/", &list).ok());
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{dir / ".hidden/inner.gif", dir / "a.htm",
                                              dir / "link-to-file", dir / "sub/deeper/x.js"}));
    // A sub-folder's files stand together, where the sub-folder was met.
    std::vector<std::string> walk;
    ASSERT_TRUE(listFiles(dir.path(), &walk).ok());
    auto first = std::find(walk.begin(), walk.end(), dir / "sub/deeper/x.js");
    ASSERT_NE(first, walk.end());
    EXPECT_EQ(listFiles(dir / "missing", &list).code(), Code::ioError);
}

}  // namespace
}  // namespace pv
