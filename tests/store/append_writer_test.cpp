// The writer that gathers many small files into few writes.

#include "store/file.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <memory>

namespace pv {
namespace {

using pvtest::pattern;
using pvtest::readFile;
using pvtest::writeFile;

std::unique_ptr<FileHandle> openFile(const std::string& path, OpenMode mode) {
    std::unique_ptr<FileHandle> handle;
    const Status st = systemFileSystem().open(path, {mode}, &handle);
    EXPECT_TRUE(st.ok()) << st.message();
    return handle;
}

// The writers of a thread share one buffer between them; a writer made while
// another is alive, and writers made one after another, must each write only
// their own bytes, small ones gathered and one larger than the buffer.
TEST(AppendWriter, WritersAliveTogetherOrInTurnKeepTheirBytesApart) {
    pvtest::ScratchDir scratch;
    const std::string small1 = pattern(3000, 1), small2 = pattern(5000, 2);
    const std::string large = pattern((1 << 20) + 4321, 3);
    writeFile(scratch / "s1", small1);
    writeFile(scratch / "s2", small2);
    writeFile(scratch / "large", large);
    auto s1 = openFile(scratch / "s1", OpenMode::readOnly);
    auto s2 = openFile(scratch / "s2", OpenMode::readOnly);
    auto big = openFile(scratch / "large", OpenMode::readOnly);

    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        auto outA = openFile(scratch / "a", OpenMode::createOrTruncate);
        auto outB = openFile(scratch / "b", OpenMode::createOrTruncate);
        {
            AppendWriter a(*outA, 10);
            ASSERT_TRUE(a.append(*s1, small1.size()).ok());
            {
                AppendWriter b(*outB, 0);
                ASSERT_TRUE(b.append(*s2, small2.size()).ok());
                ASSERT_TRUE(a.append(*s2, small2.size()).ok());
                ASSERT_TRUE(b.append(*big, large.size()).ok());
                ASSERT_TRUE(b.append(*s1, small1.size()).ok());
                ASSERT_TRUE(b.finish().ok());
            }
            ASSERT_TRUE(a.append(*s1, small1.size()).ok());
            EXPECT_EQ(a.end(), 10 + 2 * small1.size() + small2.size());
            ASSERT_TRUE(a.finish().ok());
        }
        EXPECT_EQ(readFile(scratch / "a"), std::string(10, '\0') + small1 + small2 + small1);
        EXPECT_EQ(readFile(scratch / "b"), small2 + large + small1);
    }
}

}  // namespace
}  // namespace pv
