// Walking a disk folder: the same files in the same order whether the folders
// are listed on one thread or on several.

#include "store/walk.h"

#include "delegating_fs.h"
#include "store_fixture.h"

#include <filesystem>
#include <new>
#include <set>
#include <sys/stat.h>

namespace pv {
namespace {

namespace stdfs = std::filesystem;
using pvtest::writeFile;

// The real disk, its folders listed one at a time or side by side; folders
// named "unreadable..." fail to list, one named "exhausting" throws.
class Disk final : public pvtest::DelegatingFileSystem {
public:
    explicit Disk(bool shared) : shared_(shared) {}
    bool concurrentReads() const override { return shared_; }
    Status listDirectory(const std::string& p, std::vector<DirEntry>* entries) override {
        const std::string own = p.substr(p.rfind('/') + 1);
        if (own.rfind("unreadable", 0) == 0) {
            return Status::error(Code::ioError, Reason::cannotReadFolder, p, "refused");
        }
        if (own == "exhausting") throw std::bad_alloc();
        return real().listDirectory(p, entries);
    }
    Status listDirectoryAt(const DirHandle& at, const std::string& r,
                           std::vector<DirEntry>* entries) override {
        const std::string p = at.pathOf(r);
        const std::string own = p.substr(p.rfind('/') + 1);
        if (own.rfind("unreadable", 0) == 0) {
            return Status::error(Code::ioError, Reason::cannotReadFolder, p, "refused");
        }
        if (own == "exhausting") throw std::bad_alloc();
        return real().listDirectoryAt(at, r, entries);
    }

private:
    bool shared_;
};

struct Walked {
    Status status;
    std::vector<std::string> files;
    std::vector<std::string> skipped;  // path and reason
    std::set<std::string> folders;
};

Walked walkWith(FileSystem& fs, const std::string& root) {
    Walked w;
    std::vector<SkippedFile> skipped;
    std::unordered_set<std::string> folders;
    w.status = walkFiles(fs, root, &w.files, &skipped, &folders);
    for (const SkippedFile& s : skipped) {
        w.skipped.push_back(s.path + " " + std::to_string(static_cast<int>(s.why.reason())));
    }
    w.folders.insert(folders.begin(), folders.end());
    return w;
}

class WalkTest : public pvtest::StoreTest {
protected:
    // Enough folders for the listing to be shared, with every kind of entry
    // the walk treats on its own.
    std::string messyTree() {
        const std::string root = at("tree");
        for (int i = 0; i < 24; ++i) {
            const std::string d = root + "/d" + std::to_string(i);
            writeFile(d + "/page.htm", "p");
            writeFile(d + "/page.files/img/x.gif", "g");
            writeFile(d + "/ a\\b \xE4\xB8\xAD.css ", "c");
            for (int j = 0; j < 3; ++j)
                writeFile(d + "/s" + std::to_string(j) + "/deep/f.txt", "f");
        }
        writeFile(at("outside/secret.txt"), "s");
        stdfs::create_symlink("page.htm", root + "/d3/in.htm");
        stdfs::create_symlink(at("outside/secret.txt"), root + "/d5/out.txt");
        stdfs::create_directory_symlink(at("outside"), root + "/d7/to-folder");
        EXPECT_EQ(::mkfifo((root + "/d9/pipe").c_str(), 0600), 0);
        return root;
    }
};

TEST_F(WalkTest, SharedListingGivesTheOrderOfAListingOnOneThread) {
    const std::string root = messyTree();
    Disk one(false);
    const Walked expected = walkWith(one, root);
    ASSERT_TRUE(expected.status.ok()) << expected.status.message();

    std::set<std::string> onDisk;
    for (const auto& e : stdfs::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && !e.is_symlink()) onDisk.insert(e.path().string());
    }
    onDisk.insert(root + "/d3/in.htm");  // a link to a file inside counts as that file
    EXPECT_EQ(std::set<std::string>(expected.files.begin(), expected.files.end()), onDisk);
    EXPECT_EQ(expected.skipped.size(), 3U);  // the link out, the link to a folder, the pipe

    // Threads finish in any order; repeated, so that many orders are met.
    Disk shared(true);
    for (int round = 0; round < 20; ++round) {
        for (FileSystem* fs : {static_cast<FileSystem*>(&shared), &systemFileSystem()}) {
            const Walked got = walkWith(*fs, root);
            ASSERT_TRUE(got.status.ok()) << got.status.message();
            ASSERT_EQ(got.files, expected.files);
            ASSERT_EQ(got.skipped, expected.skipped);
            ASSERT_EQ(got.folders, expected.folders);
        }
    }
}

TEST_F(WalkTest, TheFirstUnreadableFolderInWalkOrderIsTheOneReported) {
    const std::string root = messyTree();
    for (int i : {2, 11, 17, 23}) {
        stdfs::create_directory(root + "/d" + std::to_string(i) + "/unreadable");
    }
    stdfs::create_directory(root + "/d11/s1/unreadable-deeper");

    // Where a walk on one thread stops.
    Disk one(false);
    const Walked serial = walkWith(one, root);
    ASSERT_FALSE(serial.status.ok());
    EXPECT_NE(serial.status.subject().find("/unreadable"), std::string::npos);

    Disk shared(true);
    for (int round = 0; round < 20; ++round) {
        const Walked got = walkWith(shared, root);
        ASSERT_FALSE(got.status.ok());
        ASSERT_EQ(got.status.subject(), serial.status.subject());
        ASSERT_EQ(got.status.reason(), Reason::cannotReadFolder);
    }
}

TEST_F(WalkTest, WhatAListingThrowsReachesTheCallerAndStopsEveryThread) {
    const std::string root = messyTree();
    stdfs::create_directory(root + "/d13/s2/exhausting");
    Disk shared(true);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> files;
        EXPECT_THROW(walkFiles(shared, root, &files, nullptr), std::bad_alloc);
    }
}

}  // namespace
}  // namespace pv
