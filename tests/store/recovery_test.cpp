// The backup file and recovery after an interrupted change.

#include "store/format.h"
#include "store_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace pv {
namespace {

using pvtest::readFile;
using pvtest::writeFile;

class RecoveryTest : public pvtest::StoreTest {
protected:
    // Runs work in a child process that then dies without flushing, as a
    // crash between the backup and the save would.
    void crashAfter(const std::function<void(TDV&)>& work) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Status st;
            auto dv = TDV::openExisting(at("c.wp"), "pw", &st);
            if (!dv) _exit(2);
            work(*dv);
            _exit(::testing::Test::HasFailure() ? 3 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::string> names(TDV& dv) {
        std::vector<std::string> out;
        for (int i = 0; i < dv.directory().count(); ++i) out.push_back(dv.directory().nameAt(i));
        return out;
    }
};

TEST_F(RecoveryTest, InterruptedAdditionIsUndoneAndRecoveryCanRunTwice) {
    writeFile(at("a.htm"), pvtest::pattern(3000, 1));
    writeFile(at("b.htm"), pvtest::pattern(9000, 2));
    {
        auto dv = create();
        add(*dv, -1, at("a.htm"));
        ASSERT_TRUE(dv->flush().ok());
    }
    crashAfter([&](TDV& dv) {
        ASSERT_TRUE(dv.writeBackup().ok());
        add(dv, -1, at("b.htm"));  // overwrites the directory on disk
    });
    ASSERT_TRUE(std::filesystem::exists(at("c.~wp")));
    // Without recovery the header points at bytes that are no directory any more.
    {
        Status st;
        auto broken = TDV::openExisting(at("c.wp"), "pw", &st);
        if (broken) {
            EXPECT_NE(names(*broken), (std::vector<std::string>{"/a.htm"}));
        }
    }

    const std::string backup = readFile(at("c.~wp"));
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
    EXPECT_TRUE(report.restored);
    EXPECT_FALSE(report.message.empty());
    EXPECT_FALSE(std::filesystem::exists(at("c.~wp")));
    const std::string recovered = readFile(at("c.wp"));

    // A crash during recovery leaves the backup in place; running it again
    // gives the same container.
    writeFile(at("c.~wp"), backup);
    ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
    EXPECT_EQ(readFile(at("c.wp")), recovered);

    auto dv = open();
    EXPECT_EQ(names(*dv), (std::vector<std::string>{"/a.htm"}));
    ASSERT_TRUE(dv->extractItem(0, at("out.htm")).ok());
    EXPECT_EQ(readFile(at("out.htm")), pvtest::pattern(3000, 1));
}

TEST_F(RecoveryTest, BackupOfAnEmptyContainerLeavesTheContainerUntouched) {
    writeFile(at("b.htm"), "page");
    create().reset();
    crashAfter([&](TDV& dv) {
        ASSERT_TRUE(dv.writeBackup().ok());
        add(dv, -1, at("b.htm"));
    });
    const std::string before = readFile(at("c.wp"));
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
    EXPECT_FALSE(std::filesystem::exists(at("c.~wp")));
    EXPECT_EQ(readFile(at("c.wp")), before);
    EXPECT_EQ(open()->directory().count(), 0);
}

TEST_F(RecoveryTest, IncompleteBackupIsDiscardedAndMismatchedOneKept) {
    {
        auto dv = create();
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
        ASSERT_TRUE(dv->flush().ok());
        ASSERT_TRUE(dv->writeBackup().ok());
        ASSERT_TRUE(dv->writeBackup().ok());  // a second backup replaces the first
        EXPECT_EQ(std::filesystem::file_size(at("c.~wp")), 35u + 1590);
    }
    const std::string container = readFile(at("c.wp"));
    const std::string backup = readFile(at("c.~wp"));

    // Cut short: it was still being written, so the container was never touched.
    writeFile(at("c.~wp"), backup.substr(0, 100));
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
    EXPECT_TRUE(report.discarded);
    EXPECT_FALSE(std::filesystem::exists(at("c.~wp")));
    EXPECT_EQ(readFile(at("c.wp")), container);

    // A backup that points past the container's end does not belong to it.
    writeFile(at("c.~wp"), backup);
    pvtest::patchU32(at("c.~wp"), 9, 1u << 30);
    EXPECT_EQ(recoverFromBackup(at("c.wp"), &report).code(), Code::damaged);
    EXPECT_TRUE(std::filesystem::exists(at("c.~wp")));
    EXPECT_EQ(readFile(at("c.wp")), container);

    // Nothing to do without a backup.
    std::filesystem::remove(at("c.~wp"));
    ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
    EXPECT_FALSE(report.backupFound);
}

TEST_F(RecoveryTest, RecoveryWaitsForTheHolderOfTheContainer) {
    auto dv = create();
    ASSERT_TRUE(dv->writeBackup().ok());
    EXPECT_EQ(recoverFromBackup(at("c.wp")).code(), Code::inUse);
    EXPECT_TRUE(std::filesystem::exists(at("c.~wp")));
    ASSERT_TRUE(dv->deleteBackup().ok());
    EXPECT_FALSE(std::filesystem::exists(at("c.~wp")));
}

TEST_F(RecoveryTest, BackupIsPrivateAndNeverFollowsAPlantedLink) {
    auto dv = create();
    writeFile(at("victim"), "keep me");
    std::filesystem::create_symlink(at("victim"), at("c.~wp"));
    ASSERT_TRUE(dv->writeBackup().ok());
    EXPECT_EQ(readFile(at("victim")), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(at("c.~wp")));
    const auto perms = std::filesystem::status(at("c.~wp")).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

}  // namespace
}  // namespace pv
