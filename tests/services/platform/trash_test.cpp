#include "services/platform/trash.h"

#include "scoped_env.h"
#include "test_util.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace pv::platform {
namespace {

namespace fs = std::filesystem;

// HOME and XDG_DATA_HOME inside one scratch folder: the file to delete then lies
// on the home partition, where the trash is <XDG_DATA_HOME>/Trash.
class RecycleFile : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("HOME", dir_ / "home");
        env_.set("XDG_DATA_HOME", dir_ / "home/data");
        fs::create_directories(dir_ / "home/data");
        fs::create_directories(dir_ / "work");
    }

    std::string trash(const std::string& rest) const { return dir_ / ("home/data/Trash/" + rest); }

    // recycleFile run from inside the scratch folder's "work": a trash wrongly
    // made in the current folder lands there, not in the caller's folder.
    bool recycleFromWork(const std::string& path) {
        const fs::path before = fs::current_path();
        fs::current_path(dir_ / "work");
        const bool moved = recycleFile(path);
        fs::current_path(before);
        return moved;
    }

    pvtest::ScratchDir dir_;
    pvtest::ScopedEnv env_;
};

TEST_F(RecycleFile, MovesFilesAndWholeFoldersToTheTrash) {
    pvtest::writeFile(dir_ / "work/page one.htm", "<html>page</html>");
    pvtest::writeFile(dir_ / "work/page one.files/img/a.gif", "GIF89a");
    pvtest::writeFile(dir_ / "work/page one.files/style.css", "p{}");
    const auto folderBefore = pvtest::snapshotTree(dir_ / "work/page one.files");

    struct Case {
        std::string name;
    } cases[] = {{"page one.htm"}, {"page one.files"}};
    for (const auto& c : cases) {
        const std::string original = dir_ / ("work/" + c.name);
        ASSERT_TRUE(recycleFile(original)) << c.name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(original))) << c.name;
        EXPECT_TRUE(fs::exists(trash("files/" + c.name))) << c.name;
        const std::string info = pvtest::readFile(trash("info/" + c.name + ".trashinfo"));
        EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
        EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
        // The path is kept so the file can be restored; the trash format asks for
        // percent-encoding, which some Qt versions leave out.
        const std::string plain = "Path=" + original + "\n";
        const std::string encoded = "Path=" + dir_.path() + "/work/page%20one" +
                                    original.substr(original.rfind('.')) + "\n";
        EXPECT_TRUE(info.find(plain) != std::string::npos ||
                    info.find(encoded) != std::string::npos)
            << info;
    }
    EXPECT_EQ(pvtest::readFile(trash("files/page one.htm")), "<html>page</html>");
    EXPECT_EQ(pvtest::snapshotTree(trash("files/page one.files")), folderBefore);
}

TEST_F(RecycleFile, ASecondFileOfTheSameNameDoesNotReplaceTheFirst) {
    pvtest::writeFile(dir_ / "work/page.htm", "first");
    ASSERT_TRUE(recycleFile(dir_ / "work/page.htm"));
    pvtest::writeFile(dir_ / "work/page.htm", "second");
    ASSERT_TRUE(recycleFile(dir_ / "work/page.htm"));
    std::vector<std::string> contents;
    for (const auto& e : fs::directory_iterator(trash("files"))) {
        contents.push_back(pvtest::readFile(e.path().string()));
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST_F(RecycleFile, CreatesMissingTrashFoldersPrivateAndNeverUsesTheCurrentFolder) {
    // A data folder that does not exist yet, two levels deep.
    env_.set("XDG_DATA_HOME", dir_ / "home/fresh/share");
    pvtest::writeFile(dir_ / "work/page.htm", "page");
    ASSERT_TRUE(recycleFromWork(dir_ / "work/page.htm"));
    EXPECT_EQ(pvtest::readFile(dir_ / "home/fresh/share/Trash/files/page.htm"), "page");
    EXPECT_TRUE(fs::exists(dir_ / "home/fresh/share/Trash/info/page.htm.trashinfo"));
    for (const char* folder : {"home/fresh", "home/fresh/share", "home/fresh/share/Trash",
                               "home/fresh/share/Trash/files", "home/fresh/share/Trash/info"}) {
        EXPECT_EQ(fs::status(dir_ / folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    }
    EXPECT_FALSE(fs::exists(dir_ / "work/files"));
    EXPECT_FALSE(fs::exists(dir_ / "work/info"));
}

TEST_F(RecycleFile, FailsAndKeepsTheFileWhenTheTrashCannotBeMade) {
    // The data folder's place is taken by a file.
    pvtest::writeFile(dir_ / "home/blocked", "");
    env_.set("XDG_DATA_HOME", dir_ / "home/blocked/share");
    pvtest::writeFile(dir_ / "work/page.htm", "page");
    EXPECT_FALSE(recycleFromWork(dir_ / "work/page.htm"));
    EXPECT_EQ(pvtest::readFile(dir_ / "work/page.htm"), "page");
    EXPECT_FALSE(fs::exists(dir_ / "work/files"));
}

TEST_F(RecycleFile, FailsForAMissingPath) {
    EXPECT_FALSE(recycleFile(dir_ / "work/missing.htm"));
    EXPECT_FALSE(recycleFile(""));
}

}  // namespace
}  // namespace pv::platform
