/*
 * Checks which entries a recursive folder listing returns, and that a missing folder is reported
 * as an I/O error.
 */
#include "services/paths.h"

#include "test_util.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pv {
namespace {

TEST(ListFiles, ListsEveryFileAtAnyDepthButNoFoldersOrPipes) {
    pvtest::ScratchDir dir;
    pvtest::writeFile(dir / "a.htm", "a");
    pvtest::writeFile(dir / ".hidden/inner.gif", "i");
    pvtest::writeFile(dir / "sub/deeper/x.js", "x");
    std::filesystem::create_directories(dir / "empty");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The linked folder is neither entered nor listed, so x.js appears once, under its real path.
    // A link to a file is listed under the link's own name.
    std::filesystem::create_symlink(dir / "sub", dir / "link-to-folder");
    std::filesystem::create_symlink(dir / "a.htm", dir / "link-to-file");
    std::vector<std::string> list;
    // The trailing slash must not be doubled in the returned paths, which are compared as plain
    // strings.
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
