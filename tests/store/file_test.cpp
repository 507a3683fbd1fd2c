// The system's files: what the engine relies on beyond plain reads and writes.

#include "store/file.h"
#include "test_util.h"

#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using pv::FileHandle;
using pv::OpenMode;

std::unique_ptr<FileHandle> openLocked(const std::string& path) {
    std::unique_ptr<FileHandle> file;
    pv::Status st = pv::systemFileSystem().open(path, {OpenMode::readWrite}, &file);
    EXPECT_TRUE(st.ok()) << st.message();
    if (file && !file->lockExclusive().ok()) file.reset();
    return file;
}

bool processHolds(const std::string& path) {
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec).string().starts_with(path)) return true;
    }
    return false;
}

// A compaction hands the replaced file to a process of its own to close. The
// caller must be rid of it at once, and nothing else the caller holds (the new
// container's lock, its output) may be kept by that process.
TEST(FileTest, ClosingInBackgroundKeepsNothingElseOpen) {
    pvtest::ScratchDir dir;
    const std::string replaced = dir / "old.wp", container = dir / "c.wp";
    pvtest::writeFile(replaced, pvtest::pattern(1 << 20, 1));
    pvtest::writeFile(container, "new");
    auto old = openLocked(replaced);
    auto held = openLocked(container);
    ASSERT_TRUE(old && held);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);  // inherited, as standard output would be

    old->closeInBackground();
    EXPECT_FALSE(processHolds(replaced));
    ::close(output[1]);
    pollfd end{output[0], POLLIN, 0};
    ASSERT_EQ(::poll(&end, 1, 0), 1) << "a reader of the output would wait";
    EXPECT_TRUE(end.revents & POLLHUP);
    ::close(output[0]);
    held.reset();
    EXPECT_TRUE(openLocked(container)) << "the container's lock outlived its holder";
    old.reset();

    // The file is closed in the end: its lock is free again.
    bool freed = false;
    for (int i = 0; i < 1000 && !freed; ++i) {
        freed = openLocked(replaced) != nullptr;
        if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(freed);
}

}  // namespace
