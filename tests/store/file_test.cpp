// The system's files: what the engine relies on beyond plain reads and writes.

#include "store/file.h"

#include "test_util.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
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

namespace {

namespace stdfs = std::filesystem;
using pv::Code;
using pv::DirHandle;
using pv::Reason;

// Every call below an open folder refuses a link on the way and at the end,
// with the kernel's lookup and one name at a time alike, and touches nothing
// the link leads to.
TEST(BelowFolderTest, NoCallFollowsALinkOnTheWayOrAtTheEnd) {
    pvtest::ScratchDir dir;
    const std::string base = dir / "base";
    const std::string outside = dir / "outside";
    stdfs::create_directories(base + "/real/sub");
    stdfs::create_directories(outside + "/sub");
    pvtest::writeFile(base + "/real/f.txt", "inside");
    pvtest::writeFile(outside + "/f.txt", "outside");
    pvtest::writeFile(outside + "/sub/g.txt", "outside");
    stdfs::create_directory_symlink(outside, base + "/link");
    stdfs::create_symlink(outside + "/f.txt", base + "/real/to-file");
    pv::FileSystem& fs = pv::systemFileSystem();
    for (bool stepwise : {false, true}) {
        SCOPED_TRACE(stepwise ? "one name at a time" : "kernel lookup");
        pv::useStepwiseLookupsForTesting(stepwise);
        std::unique_ptr<DirHandle> root;
        ASSERT_TRUE(fs.openDirectory(base, &root).ok());
        auto refusedAsLink = [](const pv::Status& st) {
            return st.code() == Code::refused && st.reason() == Reason::symbolicLink;
        };
        std::unique_ptr<FileHandle> file;
        std::unique_ptr<DirHandle> folder;
        std::vector<pv::DirEntry> entries;
        const pv::OpenOptions reading{OpenMode::readOnly};
        const pv::OpenOptions creating{OpenMode::createNew};
        EXPECT_TRUE(fs.openAt(*root, "real/f.txt", reading, &file, nullptr).ok());
        EXPECT_TRUE(refusedAsLink(fs.openAt(*root, "link/f.txt", reading, &file, nullptr)));
        EXPECT_TRUE(refusedAsLink(fs.openAt(*root, "real/to-file", reading, &file, nullptr)));
        EXPECT_TRUE(refusedAsLink(fs.openAt(*root, "link/new.txt", creating, &file, nullptr)));
        EXPECT_TRUE(fs.openDirectoryAt(*root, "real/sub", &folder).ok());
        EXPECT_TRUE(refusedAsLink(fs.openDirectoryAt(*root, "link", &folder)));
        EXPECT_TRUE(refusedAsLink(fs.openDirectoryAt(*root, "link/sub", &folder)));
        EXPECT_TRUE(refusedAsLink(fs.listDirectoryAt(*root, "link", &entries)));
        EXPECT_FALSE(fs.makeDirectoryAt(*root, "link/made").ok());
        EXPECT_FALSE(fs.makeNewDirectoryAt(*root, "link/sub/made").ok());
        EXPECT_FALSE(fs.removeAt(*root, "link/f.txt").ok());
        EXPECT_FALSE(fs.removeDirectoryAt(*root, "link/sub").ok());
        EXPECT_FALSE(fs.renameAt(*root, "link/f.txt", "real/taken.txt").ok());
        EXPECT_FALSE(fs.renameAt(*root, "real/f.txt", "link/f.txt").ok());
        EXPECT_TRUE(fs.lstatAt(*root, "link").isSymlink);
        EXPECT_TRUE(fs.lstatAt(*root, "link/f.txt").isSymlink);  // a link on the way
        EXPECT_TRUE(fs.lstatAt(*root, "real/f.txt").isRegular);
        // ".." and empty names are no way out either.
        EXPECT_FALSE(fs.openAt(*root, "real/../real/f.txt", reading, &file, nullptr).ok());
        EXPECT_FALSE(fs.openAt(*root, "real//f.txt", reading, &file, nullptr).ok());
        std::string text;
        ASSERT_TRUE(fs.readLinkAt(*root, "real/to-file", &text).ok());
        EXPECT_EQ(text, outside + "/f.txt");
        EXPECT_EQ(pvtest::readFile(outside + "/f.txt"), "outside");
        EXPECT_EQ(pvtest::readFile(outside + "/sub/g.txt"), "outside");
        EXPECT_FALSE(stdfs::exists(outside + "/made"));
        EXPECT_FALSE(stdfs::exists(outside + "/new.txt"));
        EXPECT_FALSE(stdfs::exists(outside + "/sub/made"));
        EXPECT_EQ(pvtest::readFile(base + "/real/f.txt"), "inside");
    }
    pv::useStepwiseLookupsForTesting(false);
}

}  // namespace
