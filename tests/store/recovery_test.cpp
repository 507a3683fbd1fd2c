// The backup file and recovery after an interrupted change.

#include "crash_fs.h"
#include "store/change.h"
#include "store/endian.h"
#include "store/format.h"
#include "store_fixture.h"

#include <filesystem>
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
        ASSERT_EQ(broken, nullptr) << "the interrupted addition left a readable container";
        EXPECT_EQ(st.code(), Code::damaged) << st.message();
    }

    const std::string backup = readFile(at("c.~wp"));
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
    EXPECT_TRUE(report.restored);
    EXPECT_EQ(report.outcome, RecoveryOutcome::restored);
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

// A change to a container without entries writes its header last: recovery
// finds the container as it was or with the whole change, writes nothing, and
// says which.
TEST_F(RecoveryTest, BackupOfAnEmptyContainerLeavesTheContainerAsItIs) {
    writeFile(at("b.htm"), "page");
    struct Case {
        const char* what;
        bool saved;  // the change wrote its header before it was cut off
    };
    for (const Case c :
         {Case{"an add cut before its header", false}, Case{"an add cut after its header", true}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(at("c.wp"));
        create().reset();
        crashAfter([&](TDV& dv) {
            ASSERT_TRUE(dv.writeBackup().ok());
            add(dv, -1, at("b.htm"));
            if (c.saved) {
                ASSERT_TRUE(dv.flush().ok());  // the backup stays: the test made it
            }
        });
        const std::string before = readFile(at("c.wp"));
        RecoveryReport report;
        ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
        EXPECT_FALSE(std::filesystem::exists(at("c.~wp")));
        EXPECT_EQ(readFile(at("c.wp")), before);
        EXPECT_EQ(open()->directory().count(), c.saved ? 1 : 0);
        EXPECT_EQ(report.outcome,
                  c.saved ? RecoveryOutcome::emptySaved : RecoveryOutcome::emptyAsBefore);
    }
}

TEST_F(RecoveryTest, IncompleteBackupIsDiscardedAndMismatchedOneKept) {
    {
        auto dv = create();
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
        ASSERT_TRUE(dv->flush().ok());
        ASSERT_TRUE(dv->writeBackup().ok());
        ASSERT_TRUE(dv->writeBackup().ok());  // a second backup replaces the first
        EXPECT_EQ(std::filesystem::file_size(at("c.~wp")), 35u + 1590 + kBackupIdentityFixed + 4);
    }
    const std::string container = readFile(at("c.wp"));
    const std::string backup = readFile(at("c.~wp"));

    // Cut short, inside the records or inside the identity after them: it was
    // still being written, so the container was never touched.
    RecoveryReport report;
    for (std::size_t length : {std::size_t{0}, std::size_t{100}, backup.size() - 1}) {
        writeFile(at("c.~wp"), backup.substr(0, length));
        ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
        EXPECT_TRUE(report.discarded) << length;
        EXPECT_FALSE(std::filesystem::exists(at("c.~wp")));
        EXPECT_EQ(readFile(at("c.wp")), container);
    }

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

// The reproduction: trips.wp, trips.v2 and trips.md share the backup name
// trips.~wp. The backup of an interrupted change to trips.wp must reach
// trips.wp and nothing else, whatever is opened first.
TEST_F(RecoveryTest, BackupIsAppliedOnlyToTheContainerItWasMadeFrom) {
    writeFile(at("a.htm"), pvtest::pattern(3000, 1));
    writeFile(at("b.htm"), pvtest::pattern(9000, 2));
    {
        auto dv = create("trips.wp");
        add(*dv, -1, at("a.htm"));
        ASSERT_TRUE(dv->flush().ok());
    }
    // A byte copy made the same day: same date, password and stored bytes.
    std::filesystem::copy_file(at("trips.wp"), at("trips.v2"));
    {
        auto other = create("other.wp");  // another container of the same day
        add(*other, -1, at("b.htm"));
    }
    std::filesystem::copy_file(at("other.wp"), at("trips.v3"));
    writeFile(at("trips.md"), "# notes\n");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto dv = TDV::openExisting(at("trips.wp"), "pw", nullptr);
        if (!dv || !dv->writeBackup().ok()) _exit(2);
        add(*dv, -1, at("b.htm"));
        _exit(0);  // dies before saving
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string backup = readFile(at("trips.~wp"));

    for (const char* name : {"trips.md", "trips.v2", "trips.v3"}) {
        SCOPED_TRACE(name);
        const std::string before = readFile(at(name));
        RecoveryReport report;
        Status st = recoverFromBackup(at(name), &report);
        EXPECT_EQ(st.code(), Code::damaged);
        EXPECT_NE(st.message().find(at("trips.~wp")), std::string::npos) << st.message();
        EXPECT_FALSE(report.restored || report.discarded);
        // Opening without recovery refuses too, so no change can remove it.
        if (std::string(name) != "trips.md") {
            EXPECT_EQ(openStatus(name).code(), Code::damaged);
        }
        EXPECT_EQ(readFile(at(name)), before);
        EXPECT_EQ(readFile(at("trips.~wp")), backup);
    }
    // Another container put in place of trips.wp under its name.
    const std::string own = readFile(at("trips.wp"));
    std::filesystem::copy_file(at("other.wp"), at("trips.wp"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(recoverFromBackup(at("trips.wp")).code(), Code::damaged);
    EXPECT_EQ(readFile(at("trips.~wp")), backup);
    writeFile(at("trips.wp"), own);

    // A copy of the folder keeps name and bytes: the backup still applies there.
    std::filesystem::create_directory(at("copy"));
    std::filesystem::copy_file(at("trips.wp"), at("copy/trips.wp"));
    std::filesystem::copy_file(at("trips.~wp"), at("copy/trips.~wp"));
    ASSERT_TRUE(recoverFromBackup(at("copy/trips.wp")).ok());
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("trips.wp"), &report).ok());
    EXPECT_TRUE(report.restored);
    EXPECT_EQ(names(*open("trips.wp")), (std::vector<std::string>{"/a.htm"}));
    EXPECT_EQ(readFile(at("copy/trips.wp")), readFile(at("trips.wp")));
}

// The identity survives every change the backup protects, a new password included.
// A change cut off after it wrote its header holds whole (its directory was
// synced before); so does any change made after the backup, through another
// name or with the backup put back by hand. Either way the backup is no
// longer the container's state before a change that is under way: it is kept
// aside unused, and the container stays as it is.
TEST_F(RecoveryTest, FullBackupOfAContainerThatMovedOnIsKeptAsideUnused) {
    writeFile(at("a.htm"), pvtest::pattern(3000, 1));
    writeFile(at("b.htm"), pvtest::pattern(5000, 2));
    struct Case {
        const char* what;
        std::function<void(TDV&)> work;  // after the backup; saved
        const char* password;            // that opens the container afterwards
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a new password",
         [](TDV& dv) { ASSERT_TRUE(dv.setPassword("new").ok()); },
         "new",
         {"/a.htm"}},
        {"an addition", [&](TDV& dv) { add(dv, -1, at("b.htm")); }, "pw", {"/a.htm", "/b.htm"}},
        {"two additions, the second one later",
         [&](TDV& dv) {
             add(dv, -1, at("b.htm"));
             ASSERT_TRUE(dv.flush().ok());
             ASSERT_TRUE(dv.addFolder(-1, "Later").ok());
         },
         "pw",
         {"/a.htm", "/b.htm", "Later"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            if (e.path().filename().string().rfind("c.", 0) == 0) std::filesystem::remove(e.path());
        }
        {
            auto dv = create();
            add(*dv, -1, at("a.htm"));
        }
        crashAfter([&](TDV& dv) {
            ASSERT_TRUE(dv.writeBackup().ok());
            c.work(dv);
            ASSERT_TRUE(dv.flush().ok());  // the backup stays, as after a kill
        });
        const std::string backup = readFile(at("c.~wp"));
        const std::string later = readFile(at("c.wp"));
        RecoveryReport report;
        ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
        EXPECT_EQ(report.outcome, RecoveryOutcome::staleKeptAside);
        EXPECT_FALSE(report.restored);
        EXPECT_EQ(readFile(at("c.wp")), later);
        EXPECT_FALSE(std::filesystem::exists(at("c.~wp")));
        ASSERT_FALSE(report.keptAs.empty());
        EXPECT_EQ(readFile(report.keptAs), backup);
        auto dv = open("c.wp", c.password);
        ASSERT_NE(dv, nullptr);
        EXPECT_EQ(names(*dv), c.names);
    }
}

// Backups written before backups carried an identity are applied when they fit.
TEST_F(RecoveryTest, BackupWithoutIdentityIsAppliedWhenItFits) {
    writeFile(at("a.htm"), pvtest::pattern(3000, 1));
    writeFile(at("b.htm"), pvtest::pattern(5000, 2));
    {
        auto dv = create();
        add(*dv, -1, at("a.htm"));
    }
    crashAfter([&](TDV& dv) {
        ASSERT_TRUE(dv.writeBackup().ok());
        add(dv, -1, at("b.htm"));
        ASSERT_TRUE(dv.flush().ok());
    });
    const std::string backup = readFile(at("c.~wp"));
    const std::string legacy = backup.substr(0, backup.size() - kBackupIdentityFixed - 4);
    writeFile(at("c.~wp"), legacy);
    ASSERT_TRUE(recoverFromBackup(at("c.wp")).ok());
    EXPECT_EQ(names(*open()), (std::vector<std::string>{"/a.htm"}));

    // Nor one with an entry outside the payload its directory offset ends.
    std::string outside = legacy;
    pvtest::writeFile(at("c.~wp"), outside);
    pvtest::patchU32(at("c.~wp"), 35 + format::record::kDataLength, 1u << 20);
    outside = readFile(at("c.~wp"));
    const std::string container = readFile(at("c.wp"));
    EXPECT_EQ(recoverFromBackup(at("c.wp")).code(), Code::damaged);
    EXPECT_EQ(readFile(at("c.~wp")), outside);
    EXPECT_EQ(readFile(at("c.wp")), container);

    // One whose container was created on another day is not.
    std::string otherDay = legacy;
    otherDay.replace(17, 8, "19991231");
    writeFile(at("c.~wp"), otherDay);
    EXPECT_EQ(recoverFromBackup(at("c.wp")).code(), Code::damaged);
    EXPECT_EQ(readFile(at("c.~wp")), otherDay);
}

// The container of the format's worked example, its folder Travel renamed to
// Trips by a process killed just before the backup's removal: the change is
// on disk and its backup of some records beside it.
class PartialBackupTest : public RecoveryTest {
protected:
    void SetUp() override {
        writeFile(at("src/rome.htm"), pvtest::pattern(1000, 1));
        writeFile(at("src/rome.files/img/logo.gif"), pvtest::pattern(300, 2));
        {
            auto dv = create("web.wp");
            int travel = -1;
            ASSERT_TRUE(dv->addFolder(-1, "Travel", &travel).ok());
            add(*dv, travel, at("src/rome.htm"));
            ASSERT_TRUE(dv->flush().ok());
        }
        original_ = readFile(at("web.wp"));
        ASSERT_EQ(original_.size(), 6105u);
        auto rename = [&](FileSystem& fs) {
            Status st;
            auto dv = TDV::openExisting(at("web.wp"), "pw", &st, fs);
            if (!dv) return st;
            PV_RETURN_IF_ERROR(dv->renameFolder(0, "Trips"));
            return dv->flush();
        };
        int total = 0;
        {
            pvtest::CrashFileSystem counting(dir_.path());
            ASSERT_TRUE(rename(counting).ok());
            total = counting.operations();
        }
        changed_ = readFile(at("web.wp"));
        writeFile(at("web.wp"), original_);
        pvtest::CrashFileSystem crashing(dir_.path());
        crashing.crashAt(total - 1);  // the backup's removal
        ASSERT_FALSE(rename(crashing).ok());
        ASSERT_EQ(readFile(at("web.wp")), changed_);
        backup_ = readFile(at("web.~wp"));
    }

    std::string original_;  // the container before the rename
    std::string changed_;   // and after it
    std::string backup_;
};

TEST_F(PartialBackupTest, HoldsTheDocumentedBytes) {
    // The example of docs/file-format.md, section 8.1.
    ASSERT_EQ(backup_.size(), 9693u);
    const auto* b = reinterpret_cast<const std::uint8_t*>(backup_.data());
    EXPECT_EQ(backup_.substr(0, 5), "WebPg");
    EXPECT_EQ(loadLE<std::uint32_t>(b + 9), 0u);   // a full backup's reader sees no records
    EXPECT_EQ(loadLE<std::uint32_t>(b + 13), 0u);  // and a creation date no container has
    EXPECT_EQ(backup_.substr(17, 8), "PVPART01");
    EXPECT_EQ(backup_.substr(35, 35), original_.substr(0, 35));
    EXPECT_EQ(loadLE<std::uint32_t>(b + 70), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::size_t at = 74 + i * 1594;
        EXPECT_EQ(loadLE<std::uint32_t>(b + at), i);
        EXPECT_EQ(backup_.substr(at + 4, 1590), original_.substr(1335 + i * 1590, 1590));
    }
    // What the rename writes: its header, then the new bytes of each record.
    EXPECT_EQ(backup_.substr(4856, 8), "PVBKNX01");
    EXPECT_EQ(backup_.substr(4864, 35), changed_.substr(0, 35));
    EXPECT_EQ(backup_.substr(4899, 3 * 1590), changed_.substr(1335, 3 * 1590));
    EXPECT_EQ(backup_.substr(9669, 8), "PVBKID01");
    EXPECT_EQ(backup_.substr(9685), std::string("\x06\x00web.wp", 8));
}

TEST_F(PartialBackupTest, RecoveryPutsBackTheBytesAndGivesTheSameWhenRunAgain) {
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("web.wp"), &report).ok());
    EXPECT_TRUE(report.restored);
    EXPECT_FALSE(std::filesystem::exists(at("web.~wp")));
    EXPECT_EQ(readFile(at("web.wp")), original_);
    // Applied again, to the file it already restored.
    writeFile(at("web.~wp"), backup_);
    ASSERT_TRUE(recoverFromBackup(at("web.wp"), &report).ok());
    EXPECT_TRUE(report.restored);
    EXPECT_EQ(readFile(at("web.wp")), original_);
    // Applied to a file whose records were rewritten but whose header was not.
    std::string half = changed_;
    half.replace(0, 35, original_.substr(0, 35));
    writeFile(at("web.wp"), half);
    writeFile(at("web.~wp"), backup_);
    ASSERT_TRUE(recoverFromBackup(at("web.wp"), &report).ok());
    EXPECT_EQ(readFile(at("web.wp")), original_);
}

TEST_F(PartialBackupTest, CraftedBackupsAreRefusedAndBothFilesLeftAlone) {
    auto u32 = [](std::string* s, std::size_t at, std::uint32_t v) {
        storeLE<std::uint32_t>(reinterpret_cast<std::uint8_t*>(s->data()) + at, v);
    };
    struct Case {
        const char* name;
        std::function<void(std::string*)> craft;
    };
    const Case cases[] = {
        {"an index past the backed-up count", [&](std::string* s) { u32(s, 74, 3); }},
        {"an index twice", [&](std::string* s) { u32(s, 74 + 1594, 0); }},
        {"indexes out of order",
         [&](std::string* s) {
             u32(s, 74, 1);
             u32(s, 74 + 1594, 0);
         }},
        {"more records than the directory holds", [&](std::string* s) { u32(s, 70, 4); }},
        {"fewer records than it holds", [&](std::string* s) { u32(s, 70, 2); }},
        {"a byte after the identity", [](std::string* s) { s->push_back('x'); }},
        {"another file's name", [](std::string* s) { (*s)[s->size() - 1] = 'x'; }},
        {"another creation date", [](std::string* s) { (*s)[35 + 17] ^= 1; }},
        {"no container header inside", [](std::string* s) { (*s)[35] = 'X'; }},
        {"a directory running past the end of the file",
         [&](std::string* s) { u32(s, 35 + 9, 6105 - 2 * 1590); }},
        {"a backed-up page outside the payload",
         [&](std::string* s) { u32(s, 74 + 1594 + 4 + 262, 5000); }},
        {"a backed-up count above the format's limit",
         [&](std::string* s) { u32(s, 35 + 13, 65537); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string crafted = backup_;
        c.craft(&crafted);
        writeFile(at("web.wp"), changed_);
        writeFile(at("web.~wp"), crafted);
        RecoveryReport report;
        const Status st = recoverFromBackup(at("web.wp"), &report);
        EXPECT_EQ(st.code(), Code::damaged) << st.message();
        EXPECT_NE(st.message().find(at("web.~wp")), std::string::npos) << st.message();
        EXPECT_FALSE(report.restored);
        EXPECT_EQ(readFile(at("web.wp")), changed_);
        EXPECT_EQ(readFile(at("web.~wp")), crafted);
    }
}

TEST_F(PartialBackupTest, OneCutShortIsRemovedUnusedAndTheContainerLeftAlone) {
    constexpr std::size_t records = 74 + 3 * 1594;
    for (std::size_t length : {std::size_t{40}, std::size_t{74}, std::size_t{74 + 1594 + 100},
                               records, records + 5, records + 20, records + 43 + 3 * 1590,
                               records + 43 + 3 * 1590 + 10, backup_.size() - 3}) {
        SCOPED_TRACE(length);
        writeFile(at("web.wp"), changed_);
        writeFile(at("web.~wp"), backup_.substr(0, length));
        RecoveryReport report;
        ASSERT_TRUE(recoverFromBackup(at("web.wp"), &report).ok());
        EXPECT_TRUE(report.discarded);
        EXPECT_FALSE(std::filesystem::exists(at("web.~wp")));
        EXPECT_EQ(readFile(at("web.wp")), changed_);
    }
}

// A backup put back after the container changed again is never applied: it
// is kept aside under a name of its own and the container stays as it is.
TEST_F(PartialBackupTest, OneTheContainerMovedOnFromIsKeptAsideUnused) {
    writeFile(at("src/paris.htm"), pvtest::pattern(700, 3));
    struct Case {
        const char* what;
        std::function<Status(TDV&)> later;
    };
    const Case cases[] = {
        {"an addition, which moves the directory",
         [&](TDV& dv) {
             add(dv, -1, at("src/paris.htm"));
             return dv.flush();
         }},
        {"a removal in place, which leaves one record fewer",
         [](TDV& dv) {
             dv.deleteEntry(dv.directory().indexOfName("Travel/rome.htm"));
             return dv.flush();
         }},
        {"a new password",
         [](TDV& dv) {
             PV_RETURN_IF_ERROR(dv.setPassword("pw2"));
             return dv.flush();
         }},
        {"another name for the same folder, which leaves the header as it was", [](TDV& dv) {
             PV_RETURN_IF_ERROR(dv.renameFolder(0, "Tours"));
             return dv.flush();
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            if (e.path().filename().string().rfind("web.~wp", 0) == 0) {
                std::filesystem::remove(e.path());
            }
        }
        writeFile(at("web.wp"), original_);
        {
            auto dv = open("web.wp");
            ASSERT_TRUE(c.later(*dv).ok());
        }
        const std::string later = readFile(at("web.wp"));
        writeFile(at("web.~wp"), backup_);

        RecoveryReport report;
        ASSERT_TRUE(recoverFromBackup(at("web.wp"), &report).ok());
        EXPECT_EQ(report.outcome, RecoveryOutcome::staleKeptAside);
        EXPECT_FALSE(report.restored);
        EXPECT_EQ(readFile(at("web.wp")), later);
        EXPECT_FALSE(std::filesystem::exists(at("web.~wp")));
        ASSERT_FALSE(report.keptAs.empty());
        EXPECT_EQ(readFile(report.keptAs), backup_);
        EXPECT_EQ(report.backupPath, at("web.~wp"));
    }
}

// A change in place cut after its new header, before its backup was removed:
// the container holds the whole change, which stays; the backup goes unused.
TEST_F(PartialBackupTest, ChangeCutAfterItsHeaderIsKeptAndItsBackupRemoved) {
    struct Case {
        const char* what;
        std::function<Status(TDV&)> change;
        const char* name;  // an entry the change adds or removes
        bool present;      // after the change
    };
    const Case cases[] = {
        {"a new folder",
         [](TDV& dv) {
             PV_RETURN_IF_ERROR(dv.addFolder(-1, "Notes"));
             return dv.flush();
         },
         "Notes", true},
        {"a removal",
         [](TDV& dv) {
             dv.deleteEntry(dv.directory().indexOfName("Travel/rome.htm"));
             return dv.flush();
         },
         "Travel/rome.htm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = [&](FileSystem& fs) {
            Status st;
            auto dv = TDV::openExisting(at("web.wp"), "pw", &st, fs);
            if (!dv) return st;
            return c.change(*dv);
        };
        std::filesystem::remove(at("web.~wp"));
        writeFile(at("web.wp"), original_);
        int total = 0;
        {
            pvtest::CrashFileSystem counting(dir_.path());
            ASSERT_TRUE(run(counting).ok());
            total = counting.operations();
        }
        const std::string done = readFile(at("web.wp"));
        ASSERT_NE(done.substr(0, 35), original_.substr(0, 35));
        writeFile(at("web.wp"), original_);
        {
            pvtest::CrashFileSystem crashing(dir_.path());
            crashing.crashAt(total - 1);  // the backup's removal
            ASSERT_FALSE(run(crashing).ok());
        }
        ASSERT_EQ(readFile(at("web.wp")), done);
        ASSERT_TRUE(std::filesystem::exists(at("web.~wp")));

        RecoveryReport report;
        ASSERT_TRUE(recoverFromBackup(at("web.wp"), &report).ok());
        EXPECT_EQ(report.outcome, RecoveryOutcome::changeWasSaved);
        EXPECT_TRUE(report.backupFound);
        EXPECT_FALSE(report.restored);
        EXPECT_TRUE(report.keptAs.empty());
        EXPECT_EQ(readFile(at("web.wp")), done);
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            EXPECT_NE(e.path().filename().string().rfind("web.~wp", 0), 0u) << e.path();
        }
        auto dv = open("web.wp");
        EXPECT_EQ(dv->directory().indexOfName(c.name) >= 0, c.present);
    }
}

// A container of its own named like the backup of another (trips.~wp beside
// trips.wp, made the same day with the same password) is never applied and
// never removed, whatever it holds.
TEST_F(RecoveryTest, ContainerAtTheBackupNameIsNeverAppliedNorRemoved) {
    writeFile(at("a.htm"), pvtest::pattern(3000, 1));
    writeFile(at("tiny.htm"), "tiny");
    writeFile(at("page.htm"), pvtest::pattern(2000, 4));
    {
        auto dv = create("trips.wp");
        add(*dv, -1, at("a.htm"));
    }
    const std::string trips = readFile(at("trips.wp"));
    struct Case {
        const char* what;
        std::function<void(TDV&)> fill;
    };
    const Case cases[] = {
        {"folders only, its directory where a backup's records lie",
         [](TDV& dv) { ASSERT_TRUE(dv.addFolder(-1, "Other").ok()); }},
        {"a page shorter than a backup's identity", [&](TDV& dv) { add(dv, -1, at("tiny.htm")); }},
        {"a page and a folder",
         [&](TDV& dv) {
             ASSERT_TRUE(dv.addFolder(-1, "Other").ok());
             add(dv, -1, at("page.htm"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(at("other.wp"));
        {
            auto other = create("other.wp");
            c.fill(*other);
        }
        std::filesystem::rename(at("other.wp"), at("trips.~wp"));
        const std::string foreign = readFile(at("trips.~wp"));
        RecoveryReport report;
        const Status st = recoverFromBackup(at("trips.wp"), &report);
        EXPECT_EQ(st.code(), Code::damaged);
        EXPECT_EQ(st.reason(), Reason::backupIsContainer) << st.message();
        EXPECT_FALSE(report.restored || report.discarded);
        EXPECT_EQ(openStatus("trips.wp").code(), Code::damaged);
        EXPECT_EQ(readFile(at("trips.wp")), trips);
        EXPECT_EQ(readFile(at("trips.~wp")), foreign);
        std::filesystem::remove(at("trips.~wp"));
    }

    // An empty container there can prove nothing either: it is kept aside.
    create("empty.wp").reset();
    std::filesystem::rename(at("empty.wp"), at("trips.~wp"));
    const std::string empty = readFile(at("trips.~wp"));
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("trips.wp"), &report).ok());
    EXPECT_EQ(report.outcome, RecoveryOutcome::keptAside);
    EXPECT_FALSE(std::filesystem::exists(at("trips.~wp")));
    EXPECT_EQ(readFile(report.keptAs), empty);
    EXPECT_EQ(readFile(at("trips.wp")), trips);

    // No container is made under a name that backups take.
    Status st;
    EXPECT_EQ(TDV::createNew(at("x.~wp"), "pw", &st), nullptr);
    EXPECT_EQ(st.reason(), Reason::backupName);
    EXPECT_FALSE(std::filesystem::exists(at("x.~wp")));
    auto dv = open("trips.wp");
    st = dv->saveAs(at("copy.~wp"));
    EXPECT_EQ(st.reason(), Reason::backupName);
    EXPECT_FALSE(std::filesystem::exists(at("copy.~wp")));
}

// A file at a long container's backup name is kept aside under a name that
// still fits the system's 255 bytes, so the command is not blocked.
TEST_F(RecoveryTest, FileKeptAsideBesideALongNameGetsANameThatFits) {
    create().reset();
    const std::string name = std::string(244 - 3, 'n') + ".wp";
    std::filesystem::rename(at("c.wp"), at(name));
    const std::string container = readFile(at(name));
    const std::string backup = backupPathFor(at(name));
    writeFile(backup, std::string(100, 'x'));  // no backup of this kind
    RecoveryReport report;
    const Status st = recoverFromBackup(at(name), &report);
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_EQ(report.outcome, RecoveryOutcome::keptAside);
    EXPECT_LE(std::filesystem::path(report.keptAs).filename().string().size(), 255u);
    EXPECT_EQ(readFile(report.keptAs), std::string(100, 'x'));
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(readFile(at(name)), container);
}

// The lock and the backup belong to the file, not to one of its names.
class HardLinkTest : public RecoveryTest {
protected:
    void SetUp() override {
        writeFile(at("a.htm"), pvtest::pattern(3000, 1));
        writeFile(at("b.htm"), pvtest::pattern(5000, 2));
        {
            auto dv = create();
            ASSERT_TRUE(dv->addFolder(-1, "A").ok());
            add(*dv, -1, at("a.htm"));
        }
        std::filesystem::create_directory(at("sub"));
        before_ = readFile(at("c.wp"));
    }

    // Renames folder A through name, and the process dies just before the
    // backup's removal: the change is on disk and its backup beside name.
    void renameKilledBeforeBackupRemoval(const std::string& name) {
        auto rename = [&](const std::string& path, FileSystem& fs) {
            Status st;
            auto dv = TDV::openExisting(path, "pw", &st, fs);
            if (!dv) return st;
            PV_RETURN_IF_ERROR(dv->renameFolder(dv->directory().indexOfName("A"), "B"));
            return dv->flush();
        };
        std::filesystem::create_directory(at("count"));
        std::filesystem::copy_file(at("c.wp"), at("count/c.wp"));
        int total = 0;
        {
            pvtest::CrashFileSystem counting(at("count"));
            ASSERT_TRUE(rename(at("count/c.wp"), counting).ok());
            total = counting.operations();
        }
        std::filesystem::remove_all(at("count"));
        pvtest::CrashFileSystem crashing(dir_.path());
        crashing.crashAt(total - 1);  // the backup's removal
        ASSERT_FALSE(rename(at(name), crashing).ok());
        ASSERT_TRUE(std::filesystem::exists(backupPathFor(at(name))));
    }

    std::string before_;
};

TEST_F(HardLinkTest, ChangeThroughOneNameIsUndoneThroughTheOther) {
    std::filesystem::create_hard_link(at("c.wp"), at("h.wp"));
    // An addition through h.wp that dies after its backup, its payload over
    // the directory on disk.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto dv = TDV::openExisting(at("h.wp"), "pw", nullptr);
        if (!dv || !dv->writeBackup().ok()) _exit(2);
        add(*dv, -1, at("b.htm"));
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(at("h.~wp")));

    OpenedContainer opened = openWithRecovery(at("c.wp"), "pw", IfMissing::fail);
    ASSERT_TRUE(opened.status.ok()) << opened.status.message();
    EXPECT_EQ(opened.recovery.outcome, RecoveryOutcome::restored);
    EXPECT_EQ(opened.recovery.otherName, at("h.wp"));
    EXPECT_EQ(opened.recovery.backupPath, at("h.~wp"));
    EXPECT_FALSE(std::filesystem::exists(at("h.~wp")));
    EXPECT_EQ(names(*opened.dv), (std::vector<std::string>{"A", "/a.htm"}));
    opened.dv.reset();
    // The addition's bytes stay behind as a gap; header and directory are back.
    const std::string restored = readFile(at("h.wp"));
    ASSERT_GE(restored.size(), before_.size());
    EXPECT_TRUE(restored.compare(0, 35, before_, 0, 35) == 0);

    // A rename through h.wp, killed before its backup went, likewise.
    renameKilledBeforeBackupRemoval("h.wp");
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
    EXPECT_EQ(report.outcome, RecoveryOutcome::restored);
    EXPECT_TRUE(readFile(at("c.wp")) == restored) << "the rename is undone";
    EXPECT_FALSE(std::filesystem::exists(at("h.~wp")));
}

// Through a name in another folder the backup cannot be found from the
// first name; a change there moves the container on, and the backup, found
// later through its own name, is kept aside instead of wrecking it.
TEST_F(HardLinkTest, BackupLeftBesideANameElsewhereIsNeverAppliedAfterLaterChanges) {
    std::filesystem::create_hard_link(at("c.wp"), at("sub/h.wp"));
    renameKilledBeforeBackupRemoval("sub/h.wp");
    const std::string backup = readFile(at("sub/h.~wp"));
    {
        OpenedContainer opened = openWithRecovery(at("c.wp"), "pw", IfMissing::fail);
        ASSERT_NE(opened.dv, nullptr) << opened.status.message();
        ASSERT_TRUE(changeContainer(*opened.dv, [&] {
                        return opened.dv->addFile([&] {
                            TDV::AddFileArgs a;
                            a.sourcePath = at("b.htm");
                            return a;
                        }());
                    }).ok());
    }
    const std::string later = readFile(at("c.wp"));
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("sub/h.wp"), &report).ok());
    EXPECT_EQ(report.outcome, RecoveryOutcome::staleKeptAside);
    EXPECT_EQ(readFile(at("c.wp")), later);
    EXPECT_EQ(readFile(report.keptAs), backup);
    EXPECT_FALSE(std::filesystem::exists(at("sub/h.~wp")));
    auto dv = open("sub/h.wp");
    ASSERT_NE(dv, nullptr);
    EXPECT_EQ(names(*dv), (std::vector<std::string>{"B", "/a.htm", "/b.htm"}));
}

// h.wp, a second name of c.wp, shares its backup name with h.v2, another
// container: the backup of h.v2 lying there is none of c.wp's business.
TEST_F(HardLinkTest, BackupOfAnotherFileBesideTheOtherNameIsLeftAlone) {
    std::filesystem::create_hard_link(at("c.wp"), at("h.wp"));
    {
        auto other = create("h.v2");
        add(*other, -1, at("b.htm"));
    }
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "a whole backup" : "one still being written");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto dv = TDV::openExisting(at("h.v2"), "pw", nullptr);
            if (!dv || !dv->writeBackup().ok()) _exit(2);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (!whole) {
            const std::string cut = readFile(at("h.~wp"));
            writeFile(at("h.~wp"), cut.substr(0, cut.size() - 3));
        }
        const std::string backup = readFile(at("h.~wp"));
        RecoveryReport report;
        ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report).ok());
        EXPECT_EQ(report.outcome, RecoveryOutcome::nothing);
        EXPECT_EQ(readFile(at("h.~wp")), backup);
        EXPECT_EQ(readFile(at("c.wp")), before_);
        OpenedContainer opened = openWithRecovery(at("c.wp"), "pw", IfMissing::fail);
        EXPECT_NE(opened.dv, nullptr) << opened.status.message();
        std::filesystem::remove(at("h.~wp"));
    }
}

}  // namespace
}  // namespace pv
