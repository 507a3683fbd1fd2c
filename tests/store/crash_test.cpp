// Every write of the store, interrupted at each of its disk operations: after
// the crash, the unsynced writes are dropped, recovery runs, and the container
// must be exactly as before the operation or as after it, and sound.

#include "crash_fs.h"
#include "legacy_container.h"
#include "store/change.h"
#include "store/check.h"
#include "store/format.h"
#include "store/transfer.h"
#include "test_util.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace pv {
namespace {

namespace fs = std::filesystem;
using pvtest::CrashFileSystem;
using pvtest::readFile;
using pvtest::writeFile;

constexpr char kPassword[] = "pw";

// What a user can see of a container: its password and every entry with its
// stored bytes. Offsets are left out, since compaction moves bytes.
struct State {
    bool exists = false;
    std::string password;
    std::vector<std::string> entries;
    bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s) {
    if (!s.exists) return os << "(no container)";
    os << "password \"" << s.password << "\", " << s.entries.size() << " entries:";
    for (const std::string& e : s.entries) os << " [" << e.substr(0, e.find('\0')) << "]";
    return os;
}

State stateOf(const std::string& path, const std::string& password = kPassword) {
    State s;
    if (!fs::exists(path)) return s;
    Status st;
    auto dv = TDV::openExisting(path, password, &st);
    if (!dv) {
        ADD_FAILURE() << "the container does not open: " << st.message();
        return s;
    }
    s.exists = true;
    s.password = dv->header().getPassword();
    const std::string bytes = readFile(path);
    for (int i = 0; i < dv->directory().count(); ++i) {
        const TDVDirectoryItem& e = dv->directory().items(i);
        const auto raw = e.record();
        std::string record(reinterpret_cast<const char*>(raw.data()), raw.size());
        std::memset(record.data() + format::record::kOffset, 0, 4);
        if (e.isFolder()) {
        } else if (std::uint64_t{e.offset()} + e.dataLength() <= bytes.size()) {
            record += bytes.substr(e.offset(), e.dataLength());
        } else {
            ADD_FAILURE() << "entry " << i << " lies outside the file";
        }
        s.entries.push_back(std::move(record));
    }
    return s;
}

// With sharedBytes, entries that share stored bytes are no problem: the
// container had them before the operation, which keeps them.
void expectSound(const std::string& path, const std::string& password = kPassword,
                 const std::string& codePage = kDefaultLegacyCodePage, bool sharedBytes = false) {
    if (!fs::exists(path)) return;
    std::vector<Problem> problems;
    Status st = checkContainer(path, password, &problems, systemFileSystem(), codePage);
    EXPECT_TRUE(st.ok()) << st.message();
    for (const Problem& p : problems) {
        if (sharedBytes && p.text.find("shares stored bytes") != std::string::npos) continue;
        ADD_FAILURE() << "check: " << p.text;
    }
}

void copyTree(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// One write of the store, run against a given file system in a folder that
// setUp prepared.
struct Scenario {
    std::string name;
    std::function<void(const std::string& dir)> setUp;
    // What the user would be told: ok only when the whole operation succeeded.
    std::function<Status(const std::string& dir, FileSystem& fs)> run;
    std::string container = "c.wp";  // whose state is checked
    std::string password = kPassword;
    std::string afterPassword = kPassword;
    bool visible = true;  // false: the operation keeps what a user sees (compaction, recovery)
    std::string codePage = kDefaultLegacyCodePage;  // of names that are not UTF-8
    bool sharedBytes = false;  // entries share stored bytes before and after, as check reports
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

class CrashTest : public ::testing::TestWithParam<Scenario> {
protected:
    // Sets the scenario up in prepared_, then runs it once whole on a copy in
    // work_: the states before and after, as the next open would show them,
    // and the count of its disk operations.
    void runWhole(const Scenario& sc) {
        fs::create_directories(prepared_);
        sc.setUp(prepared_);
        if (HasFatalFailure()) return;
        copyTree(prepared_, work_);
        ASSERT_TRUE(recoverFromBackup(work_ + "/" + sc.container).ok());
        before_ = stateOf(work_ + "/" + sc.container, sc.password);
        copyTree(prepared_, work_);
        CrashFileSystem counting(work_);
        ASSERT_TRUE(sc.run(work_, counting).ok());
        total_ = counting.operations();
        ASSERT_TRUE(recoverFromBackup(work_ + "/" + sc.container).ok());
        after_ = stateOf(work_ + "/" + sc.container, sc.afterPassword);
    }

    pvtest::ScratchDir scratch_;
    const std::string prepared_ = scratch_ / "prepared";
    const std::string work_ = scratch_ / "work";
    State before_;
    State after_;
    int total_ = 0;
};

// Recovery, itself interrupted at each of its operations, then run again to the end.
void recoverWithCrashes(const std::string& dir, const std::string& container, int* points,
                        const std::function<void(const std::string&)>& verify) {
    const std::string saved = dir + ".crashed";
    copyTree(dir, saved);
    CrashFileSystem counting(dir);
    ASSERT_TRUE(recoverFromBackup(dir + "/" + container, nullptr, counting).ok());
    const int total = counting.operations();
    for (int m = 1; m <= total; ++m) {
        copyTree(saved, dir);
        CrashFileSystem crashing(dir);
        crashing.crashAt(m);
        recoverFromBackup(dir + "/" + container, nullptr, crashing);
        crashing.dropUnsynced();
        Status st = recoverFromBackup(dir + "/" + container);
        ASSERT_TRUE(st.ok()) << "second recovery after a crash at operation " << m << ": "
                             << st.message();
        verify("recovery crashed at operation " + std::to_string(m));
        ++*points;
    }
    copyTree(saved, dir);
    fs::remove_all(saved);
}

TEST_P(CrashTest, EveryCrashPointLeavesTheStateBeforeOrAfter) {
    const Scenario& sc = GetParam();
    runWhole(sc);
    if (HasFatalFailure()) return;
    const std::string& prepared = prepared_;
    const std::string& work = work_;
    const State& before = before_;
    const State& after = after_;
    const int total = total_;
    ASSERT_GT(total, 0);
    if (sc.visible) {
        ASSERT_NE(before, after) << "the operation changed nothing";
    } else {
        ASSERT_EQ(before, after);
    }

    int recoveryPoints = 0;
    int diskStates = 0;
    for (int n = 1; n <= total; ++n) {
        // Which unsynced changes reach the disk is up to the disk: try every
        // choice for the names and for each file written (up to three files).
        // With mask 0, every other unsynced write of each file may also have
        // reached the disk (subsets 1 and 2).
        unsigned masks = 1;
        for (unsigned choice = 0; choice < masks + 2; ++choice) {
            const unsigned mask = choice < masks ? choice : 0;
            const unsigned subset = choice < masks ? 0 : choice - masks + 1;
            SCOPED_TRACE(sc.name + ": crash at operation " + std::to_string(n) + " of " +
                         std::to_string(total) + ", unsynced changes kept: mask " +
                         std::to_string(mask) + ", subset " + std::to_string(subset));
            copyTree(prepared, work);
            CrashFileSystem crashing(work);
            crashing.crashAt(n);
            sc.run(work, crashing);
            if (choice == 0) masks = 1u << (1 + std::min(crashing.filesWritten(), 3));
            crashing.dropUnsynced(mask, subset);
            ++diskStates;
            const std::string path = work + "/" + sc.container;
            auto verify = [&](const std::string& when) {
                SCOPED_TRACE(when);
                // Either password may be current, as the state is before or after.
                const bool newPassword =
                    sc.password != sc.afterPassword && fs::exists(path) &&
                    TDV::openExisting(path, sc.afterPassword, nullptr) != nullptr;
                const std::string password = newPassword ? sc.afterPassword : sc.password;
                const State now = stateOf(path, password);
                EXPECT_TRUE(now == before || now == after)
                    << "before: " << before << "\nafter: " << after << "\nnow: " << now;
                expectSound(path, password, sc.codePage, sc.sharedBytes);
            };
            if (subset == 0 && (mask == 0 || mask == masks - 1) &&
                fs::exists(backupPathFor(path))) {
                recoverWithCrashes(work, sc.container, &recoveryPoints, verify);
            }
            RecoveryReport report;
            Status st = recoverFromBackup(path, &report);
            ASSERT_TRUE(st.ok()) << st.message();
            verify("after recovery");
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
    // A power loss after the operation reported success: whatever was not
    // synced is lost, and the result must still be there.
    {
        unsigned masks = 1;
        for (unsigned choice = 0; choice < masks + 2; ++choice) {
            const unsigned mask = choice < masks ? choice : 0;
            const unsigned subset = choice < masks ? 0 : choice - masks + 1;
            SCOPED_TRACE(sc.name + ": power loss after success, unsynced changes kept: mask " +
                         std::to_string(mask) + ", subset " + std::to_string(subset));
            copyTree(prepared, work);
            CrashFileSystem finished(work);
            ASSERT_TRUE(sc.run(work, finished).ok());
            if (choice == 0) masks = 1u << (1 + std::min(finished.filesWritten(), 3));
            finished.dropUnsynced(mask, subset);
            const std::string path = work + "/" + sc.container;
            ASSERT_TRUE(recoverFromBackup(path).ok());
            EXPECT_EQ(stateOf(path, sc.afterPassword), after);
            expectSound(path, sc.afterPassword, sc.codePage, sc.sharedBytes);
            if (HasFailure()) return;
        }
    }
    RecordProperty("crash_points", total);
    RecordProperty("recovery_crash_points", recoveryPoints);
    std::cout << "[ crashes  ] " << sc.name << ": " << total << " crash points, " << diskStates
              << " disk states after them, " << recoveryPoints << " crash points inside recovery\n";
}

// --- the scenarios ---------------------------------------------------------

std::unique_ptr<TDV> openWith(const std::string& dir, FileSystem& fs,
                              const std::string& password = kPassword) {
    return TDV::openExisting(dir + "/c.wp", password, nullptr, fs);
}

// Gives c.wp the second name h.wp (copies of the prepared folder do not keep
// hard links, so each run makes it) and opens the file by that name.
std::unique_ptr<TDV> openThroughHardLink(const std::string& dir, FileSystem& fs) {
    std::error_code error;
    if (!fs::exists(dir + "/h.wp")) fs::create_hard_link(dir + "/c.wp", dir + "/h.wp", error);
    if (error) return nullptr;
    return TDV::openExisting(dir + "/h.wp", kPassword, nullptr, fs);
}

// A container with a folder, a page with companion files, a second page and a
// note, plus pages on disk to store.
void standardSetUp(const std::string& dir) {
    writeFile(dir + "/src/rome.htm", pvtest::pattern(3000, 1));
    writeFile(dir + "/src/rome.files/img/logo.gif", pvtest::pattern(700, 2));
    writeFile(dir + "/src/rome.files/style.css", pvtest::pattern(90, 3));
    writeFile(dir + "/src/paris.htm", pvtest::pattern(1200, 4));
    writeFile(dir + "/src/trip/a.htm", pvtest::pattern(500, 5));
    writeFile(dir + "/src/trip/a.files/a.gif", pvtest::pattern(80, 6));
    writeFile(dir + "/src/trip/sub/b.html", pvtest::pattern(400, 7));
    writeFile(dir + "/src/trip/c.htm", pvtest::pattern(300, 8));
    Status st;
    auto dv = TDV::createNew(dir + "/c.wp", kPassword, &st);
    ASSERT_TRUE(st.ok()) << st.message();
    int travel = -1;
    ASSERT_TRUE(dv->addFolder(-1, "Travel", &travel).ok());
    ASSERT_TRUE(dv->addFolder(-1, "Other").ok());
    TDV::AddFileArgs a;
    a.folder = travel;
    a.sourcePath = dir + "/src/rome.htm";
    ASSERT_TRUE(dv->addFile(a).ok());
    a.sourcePath = dir + "/src/paris.htm";
    ASSERT_TRUE(dv->addFile(a).ok());
    dv->setNote(0, 1, "a memo");
    ASSERT_TRUE(dv->flush().ok());
}

// A deleted page leaves a gap for compaction to close.
// A collection written on Windows, its texts in GBK, built from bytes.
void gbkSetUp(const std::string& dir) {
    writeFile(
        dir + "/c.wp",
        pvtest::rawContainer(
            kPassword, pvtest::legacyEntries({"\xC2\xC3\xD0\xD0", "\xC2\xDE\xC2\xED.htm",
                                              "\xC2\xDE\xC2\xED.files", "\xCD\xBC\xC6\xAC",
                                              "\xB9\xC5\xB3\xC7", "\xB6\xB7\xCA\xDE\xB3\xA1"})));
}

void gappySetUp(const std::string& dir) {
    standardSetUp(dir);
    Status st;
    auto dv = TDV::openExisting(dir + "/c.wp", kPassword, &st);
    ASSERT_TRUE(st.ok());
    dv->deleteEntry(dv->directory().indexOfName("Travel/rome.htm"));
    ASSERT_TRUE(dv->flush().ok());
}

// Entries that share stored bytes, as a container from elsewhere may have
// them: one page inside another's bytes, one naming exactly its bytes, and
// the bytes the two named before left as a gap for compaction to close.
void sharedBytesSetUp(const std::string& dir) {
    auto entry = [](const std::string& name, std::size_t length, unsigned seed) {
        pvtest::RawEntry e;
        e.name = name;
        e.folder = length == 0;
        e.payload = pvtest::pattern(length, seed);
        return e;
    };
    const std::vector<pvtest::RawEntry> entries = {
        entry("Travel", 0, 0),         entry("Travel/a.htm", 3000, 1),
        entry("Travel/b.htm", 500, 2), entry("Travel/c.htm", 700, 3),
        entry("/d.htm", 400, 4),
    };
    std::string file = pvtest::rawContainer(kPassword, entries);
    const std::uint64_t directory = format::kHeaderSize + 3000 + 500 + 700 + 400;
    auto record = [&](int i, std::size_t field) {
        return directory + std::uint64_t(i) * format::kRecordSize + field;
    };
    using pvtest::raw_detail::putLE;
    putLE<std::uint32_t>(file, record(2, format::record::kOffset), format::kHeaderSize + 1000);
    putLE<std::uint32_t>(file, record(3, format::record::kOffset), format::kHeaderSize);
    putLE<std::uint32_t>(file, record(3, format::record::kDataLength), 3000);
    writeFile(dir + "/c.wp", file);
}

// The state a crash between the backup and the save of an addition leaves:
// a forked child does the work and dies without flushing.
void interruptedAddSetUp(const std::string& dir) {
    standardSetUp(dir);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto dv = TDV::openExisting(dir + "/c.wp", kPassword, nullptr);
        TDV::AddFileArgs a;
        a.sourcePath = dir + "/src/trip/a.htm";
        if (!dv || !dv->writeBackup().ok() || !dv->addFile(a).ok()) _exit(1);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(backupPathFor(dir + "/c.wp")));
}

Status notOpened();

// Renames the folder Travel (its record and those of the pages in it) and
// flushes, on fs.
Status renameTravel(const std::string& dir, FileSystem& fs) {
    auto dv = openWith(dir, fs);
    if (!dv) return notOpened();
    Status renamed = dv->renameFolder(dv->directory().indexOfName("Travel"), "Trips");
    PV_RETURN_IF_ERROR(renamed);
    return dv->flush();
}

// The state a crash in the middle of rewriting some records leaves: the
// backup of those records in place, the records rewritten and the header
// written half.
void interruptedRewriteSetUp(const std::string& dir) {
    standardSetUp(dir);
    const std::string counted = dir + ".count";
    copyTree(dir, counted);
    CrashFileSystem counting(counted);
    ASSERT_TRUE(renameTravel(counted, counting).ok());
    fs::remove_all(counted);
    // The last operations: the header, the sync, the backup's removal and its folder's sync.
    CrashFileSystem crashing(dir);
    crashing.crashAt(counting.operations() - 3);
    ASSERT_FALSE(renameTravel(dir, crashing).ok());
    const std::string backup = readFile(backupPathFor(dir + "/c.wp"));
    ASSERT_GT(backup.size(), format::partial::kRecords);
    ASSERT_EQ(backup.substr(format::header::kCreatedDate, 8), format::partial::kMark);
}

// standardSetUp with an edited Travel/rome.htm on disk: new bytes, one
// companion file changed, one gone, one new.
void editedSetUp(const std::string& dir) {
    standardSetUp(dir);
    writeFile(dir + "/edit/rome.htm", pvtest::pattern(2500, 11));
    writeFile(dir + "/edit/rome.files/style.css", pvtest::pattern(95, 12));
    writeFile(dir + "/edit/rome.files/img/new.gif", pvtest::pattern(300, 13));
}

Status notOpened() {
    return Status::error(Code::ioError, "the container did not open");
}

// A flush, then the end of the engine; what a command reports.
Status flushed(std::unique_ptr<TDV> dv, Status changed = {}) {
    PV_RETURN_IF_ERROR(changed);
    return dv->flush();
}

const Scenario kScenarios[] = {
    {"create", [](const std::string&) {},
     [](const std::string& dir, FileSystem& fs) {
         Status st;
         auto dv = TDV::createNew(dir + "/c.wp", kPassword, &st, fs);
         return dv ? flushed(std::move(dv)) : st;
     }},
    {"add a page with its companion files", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             TDV::AddFileArgs a;
             a.folder = dv->directory().indexOfName("Other");
             a.sourcePath = dir + "/src/rome.htm";
             return dv->addFile(a);
         });
     }},
    {"add without an explicit backup", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         TDV::AddFileArgs a;
         a.sourcePath = dir + "/src/rome.htm";
         Status added = dv->addFile(a);
         return flushed(std::move(dv), added);
     }},
    {"import a folder", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(
             *dv, [&] { return importDirectory(*dv, dir + "/src/trip", -1, nullptr); });
     }},
    {"make a folder", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         Status made = dv->addFolder(-1, "New");
         return flushed(std::move(dv), made);
     }},
    {"delete", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         dv->deleteEntry(dv->directory().indexOfName("Travel/rome.htm"));
         return flushed(std::move(dv));
     }},
    {"rename a folder", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         Status renamed = dv->renameFolder(dv->directory().indexOfName("Travel"), "Trips");
         return flushed(std::move(dv), renamed);
     }},
    {"move a page", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         Status moved = dv->moveItem(dv->directory().indexOfName("Travel/rome.htm"), "Other");
         return flushed(std::move(dv), moved);
     }},
    {"copy a page", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             return dv->copyItem(dv->directory().indexOfName("Travel/rome.htm"),
                                 dv->directory().indexOfName("Other"));
         });
     }},
    {"copy a folder", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             return dv->copyFolder(dv->directory().indexOfName("Travel"),
                                   dv->directory().indexOfName("Other"));
         });
     }},
    {"move a folder", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             return dv->moveFolder(dv->directory().indexOfName("Travel"),
                                   dv->directory().indexOfName("Other"));
         });
     }},
    {"replace a page by its edited file", editedSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             TDV::ReplaceFileArgs r;
             r.modifiedDate = "20260101";
             return dv->replaceFile(dv->directory().indexOfName("Travel/rome.htm"),
                                    dir + "/edit/rome.htm", r);
         });
     }},
    {"set a note", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         dv->setNote(dv->directory().indexOfName("Travel/paris.htm"), 0, "Paris");
         return flushed(std::move(dv));
     }},
    {"change the password", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         Status set = dv->setPassword("new");
         return flushed(std::move(dv), set);
     },
     "c.wp", kPassword, "new"},
    {"recode a container from GBK to UTF-8", gbkSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = TDV::openExisting(dir + "/c.wp", kPassword, nullptr, fs, {"GBK"});
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] { return dv->recode("UTF-8"); });
     },
     "c.wp", kPassword, kPassword, true, "GBK"},
    {"compact", gappySetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         return dv ? dv->compact() : notOpened();
     },
     "c.wp", kPassword, kPassword, false},
    {"compact a container whose entries share stored bytes", sharedBytesSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         return dv ? dv->compact() : notOpened();
     },
     "c.wp", kPassword, kPassword, false, kDefaultLegacyCodePage, true},
    {"recover", interruptedAddSetUp,
     [](const std::string& dir, FileSystem& fs) {
         return recoverFromBackup(dir + "/c.wp", nullptr, fs);
     },
     "c.wp", kPassword, kPassword, false},
    {"open after an interrupted change", interruptedAddSetUp,
     [](const std::string& dir, FileSystem& fs) {
         OpenedContainer opened = openWithRecovery(dir + "/c.wp", kPassword, IfMissing::fail, fs);
         return opened.dv ? flushed(std::move(opened.dv)) : opened.status;
     },
     "c.wp", kPassword, kPassword, false},
    {"bookmark a page as a command does", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             return dv->setNote(dv->directory().indexOfName("Travel/paris.htm"), 0, "Paris");
         });
     }},
    {"delete the first entry, which shifts every record", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             dv->deleteEntry(dv->directory().indexOfName("Other"));
             dv->deleteEntry(0);
             return Status{};
         });
     }},
    {"recover from a backup of some records", interruptedRewriteSetUp,
     [](const std::string& dir, FileSystem& fs) {
         return recoverFromBackup(dir + "/c.wp", nullptr, fs);
     },
     "c.wp", kPassword, kPassword, false},
    {"open after an interrupted rewrite of some records", interruptedRewriteSetUp,
     [](const std::string& dir, FileSystem& fs) {
         OpenedContainer opened = openWithRecovery(dir + "/c.wp", kPassword, IfMissing::fail, fs);
         return opened.dv ? flushed(std::move(opened.dv)) : opened.status;
     },
     "c.wp", kPassword, kPassword, false},
    {"save a copy", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openWith(dir, fs);
         return dv ? dv->saveAs(dir + "/copy.wp") : notOpened();
     },
     "copy.wp"},
    // Through a second name of the file, while the state is judged, and
    // recovery run, through the first: the backup belongs to the file.
    {"add a page through another name of the file", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openThroughHardLink(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             TDV::AddFileArgs a;
             a.sourcePath = dir + "/src/rome.htm";
             return dv->addFile(a);
         });
     }},
    {"bookmark a page through another name of the file", standardSetUp,
     [](const std::string& dir, FileSystem& fs) {
         auto dv = openThroughHardLink(dir, fs);
         if (!dv) return notOpened();
         return changeContainer(*dv, [&] {
             return dv->setNote(dv->directory().indexOfName("Travel/paris.htm"), 0, "Paris");
         });
     }},
};

INSTANTIATE_TEST_SUITE_P(Store, CrashTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string n;
                             for (char c : info.param.name)
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

// A full disk or a failing write at any disk operation of every write: the
// failure is reported, never success, and the container is as before or as
// after, and sound.
TEST_P(CrashTest, EveryFailedWriteIsReportedAndLeavesBeforeOrAfter) {
    const Scenario& sc = GetParam();
    runWhole(sc);
    if (HasFatalFailure()) return;
    const std::string& prepared = prepared_;
    const std::string& work = work_;
    const State& before = before_;
    const State& after = after_;
    const int total = total_;
    int failures = 0;
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(sc.name + ": write failure at operation " + std::to_string(n));
        copyTree(prepared, work);
        CrashFileSystem failing(work);
        failing.failAt(n);
        const Status st = sc.run(work, failing);
        const std::string path = work + "/" + sc.container;
        ASSERT_TRUE(recoverFromBackup(path).ok());
        const bool newPassword = sc.password != sc.afterPassword && fs::exists(path) &&
                                 TDV::openExisting(path, sc.afterPassword, nullptr) != nullptr;
        const std::string password = newPassword ? sc.afterPassword : sc.password;
        const State now = stateOf(path, password);
        if (st.ok()) {
            EXPECT_EQ(now, after) << "success was reported";
        } else {
            ++failures;
            EXPECT_FALSE(st.message().empty());
            EXPECT_TRUE(now == before || now == after) << st.message() << "\nbefore: " << before
                                                       << "\nafter: " << after << "\nnow: " << now;
        }
        expectSound(path, password, sc.codePage, sc.sharedBytes);
        if (HasFailure()) return;
    }
    EXPECT_GT(failures, 0);
}

// A full disk or a failing write at any point of an addition: the addition
// reports the failure and the container stays as it was.
TEST(DiskFull, FailedAdditionLeavesTheContainerAsItWas) {
    pvtest::ScratchDir scratch;
    const std::string prepared = scratch / "prepared";
    const std::string work = scratch / "work";
    fs::create_directories(prepared);
    standardSetUp(prepared);
    const State before = stateOf(prepared + "/c.wp");
    auto add = [&](FileSystem& fs, Status* added) {
        auto dv = openWith(work, fs);
        ASSERT_NE(dv, nullptr);
        *added = dv->writeBackup();  // a failed backup stops the change before it begins
        if (!added->ok()) return;
        TDV::AddFileArgs a;
        a.sourcePath = work + "/src/rome.htm";
        *added = dv->addFile(a);
        // The save after a failed addition still writes a sound container.
        if (dv->flush().ok()) dv->deleteBackup();
    };
    copyTree(prepared, work);
    CrashFileSystem counting(work);
    Status added;
    add(counting, &added);
    ASSERT_TRUE(added.ok());
    const State after = stateOf(work + "/c.wp");
    int failures = 0;
    for (int n = 1; n <= counting.operations(); ++n) {
        SCOPED_TRACE("write failure at operation " + std::to_string(n));
        copyTree(prepared, work);
        CrashFileSystem failing(work);
        failing.failAt(n);
        add(failing, &added);
        ASSERT_TRUE(recoverFromBackup(work + "/c.wp").ok());
        const State now = stateOf(work + "/c.wp");
        if (!added.ok()) {
            ++failures;
            EXPECT_FALSE(added.message().empty());
            EXPECT_EQ(now, before) << added.message();
        } else {
            EXPECT_TRUE(now == before || now == after);
        }
        expectSound(work + "/c.wp");
    }
    EXPECT_GT(failures, 0);
}

// A change in place whose records cannot be written (the container may not
// grow) is put back from its backup of some records when the engine closes,
// and the failed flush is not tried again there: nothing is left for the
// next open to undo.
TEST(DiskFull, AFailedChangeInPlaceIsPutBackAndNotRetriedOnClose) {
    pvtest::ScratchDir scratch;
    const std::string work = scratch / "work";
    fs::create_directories(work);
    standardSetUp(work);
    const std::string path = work + "/c.wp";
    const std::string bytes = pvtest::readFile(path);
    const State before = stateOf(path);
    {
        CrashFileSystem full(work);
        full.failGrowthOf(path);
        auto dv = openWith(work, full);
        ASSERT_NE(dv, nullptr);
        const Status st = changeContainer(*dv, [&] { return dv->addFolder(-1, "New"); });
        EXPECT_FALSE(st.ok());
    }
    EXPECT_FALSE(fs::exists(backupPathFor(path)));
    EXPECT_EQ(pvtest::readFile(path), bytes);
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(path, &report).ok());
    EXPECT_EQ(report.outcome, RecoveryOutcome::nothing);
    EXPECT_EQ(stateOf(path), before);
    expectSound(path);
}

// Export reads the container and writes a disk folder. A write that fails at
// any of its disk operations (a full disk) costs at most the item it was
// writing, which is then reported and leaves nothing under its names: every
// file the export leaves is a whole file of the complete export. A crash at
// any operation leaves the container as it was.
TEST(Export, FailuresLeaveNoCutFileAndCrashesLeaveTheContainer) {
    pvtest::ScratchDir scratch;
    const std::string prepared = scratch / "prepared";
    const std::string work = scratch / "work";
    fs::create_directories(prepared);
    standardSetUp(prepared);
    {
        auto dv = openWith(prepared, systemFileSystem());
        ASSERT_NE(dv, nullptr);
        ASSERT_TRUE(importDirectory(*dv, prepared + "/src/trip",
                                    dv->directory().indexOfName("Other"), nullptr)
                        .ok());
        TDV::AddFileArgs a;
        a.sourcePath = prepared + "/src/rome.htm";
        ASSERT_TRUE(dv->addFile(a).ok());
        ASSERT_TRUE(dv->flush().ok());
    }
    // An earlier export, which this one replaces.
    writeFile(prepared + "/out/Pagevault/stale.htm", "earlier");
    const State before = stateOf(prepared + "/c.wp");
    const std::vector<std::string> earlier = pvtest::snapshotTree(prepared + "/out");
    auto run = [&](FileSystem& fs, ExportReport* report) {
        auto dv = openWith(work, fs);
        if (!dv) return notOpened();
        return exportDirectory(*dv, -1, work + "/out", /*replace=*/true, report);
    };
    auto fileOf = [](const std::string& item) {
        return "Pagevault" + (item.front() == '/' ? item : "/" + item) + ": ";
    };

    copyTree(prepared, work);
    CrashFileSystem counting(work);
    ExportReport full;
    ASSERT_TRUE(run(counting, &full).ok());
    const int total = counting.operations();
    ASSERT_TRUE(full.skipped.empty());
    ASSERT_EQ(full.written.size(), 6u);
    const std::vector<std::string> whole = pvtest::snapshotTree(work + "/out");

    int failures = 0;
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE("write failure at operation " + std::to_string(n));
        copyTree(prepared, work);
        ExportReport report;
        Status st;
        {
            CrashFileSystem failing(work);
            failing.failAt(n);
            st = run(failing, &report);
        }
        const std::vector<std::string> left = pvtest::snapshotTree(work + "/out");
        for (const std::string& file : left) {
            const bool known = std::find(whole.begin(), whole.end(), file) != whole.end() ||
                               std::find(earlier.begin(), earlier.end(), file) != earlier.end();
            EXPECT_TRUE(known) << "a file no complete export writes: " << file;
        }
        if (st.ok()) {
            EXPECT_EQ(report.written.size() + report.skipped.size(), full.written.size());
            EXPECT_EQ(report.skipped.size(), report.reasons.size());
            for (const std::string& item : report.written) {
                const std::string prefix = fileOf(item);
                EXPECT_TRUE(std::any_of(
                    left.begin(), left.end(),
                    [&](const std::string& f) { return f.compare(0, prefix.size(), prefix) == 0; }))
                    << item << " is reported written but is not on disk";
            }
            for (const std::string& item : report.skipped) {
                const std::string prefix = fileOf(item);
                EXPECT_FALSE(std::any_of(
                    left.begin(), left.end(),
                    [&](const std::string& f) { return f.compare(0, prefix.size(), prefix) == 0; }))
                    << item << " is reported skipped but stands on disk";
            }
        }
        if (!st.ok() || !report.skipped.empty()) ++failures;
        EXPECT_EQ(stateOf(work + "/c.wp"), before);
        if (HasFailure()) return;
    }
    EXPECT_GT(failures, 0);

    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE("crash at operation " + std::to_string(n));
        copyTree(prepared, work);
        {
            CrashFileSystem crashing(work);
            crashing.crashAt(n);
            run(crashing, nullptr);
            crashing.dropUnsynced();
        }
        ASSERT_TRUE(recoverFromBackup(work + "/c.wp").ok());
        EXPECT_EQ(stateOf(work + "/c.wp"), before);
        expectSound(work + "/c.wp");
        if (HasFailure()) return;
    }
}

// A flush that fails after backing up some records, at each of its disk
// operations, and then an addition in the same engine: the addition first
// puts back what that backup holds, so a crash anywhere leaves the container
// as before, renamed, or renamed with the page added, never a mix.
TEST(FailedRewrite, ALaterChangeFirstPutsBackWhatItsBackupHolds) {
    pvtest::ScratchDir scratch;
    const std::string prepared = scratch / "prepared";
    const std::string work = scratch / "work";
    fs::create_directories(prepared);
    standardSetUp(prepared);
    const State before = stateOf(prepared + "/c.wp");
    copyTree(prepared, work);
    int renameOperations = 0;
    {
        CrashFileSystem counting(work);
        ASSERT_TRUE(renameTravel(work, counting).ok());
        renameOperations = counting.operations();
    }
    const State renamed = stateOf(work + "/c.wp");
    // Returns whether the first flush failed as planned.
    auto run = [&](FileSystem& fs, Status* firstFlush) -> Status {
        auto dv = openWith(work, fs);
        if (!dv) return notOpened();
        PV_RETURN_IF_ERROR(dv->renameFolder(dv->directory().indexOfName("Travel"), "Trips"));
        *firstFlush = dv->flush();
        TDV::AddFileArgs a;
        a.sourcePath = work + "/src/trip/c.htm";
        PV_RETURN_IF_ERROR(dv->addFile(a));
        return dv->flush();
    };
    copyTree(prepared, work);
    State added;
    {
        CrashFileSystem counting(work);
        Status first;
        ASSERT_TRUE(run(counting, &first).ok());
        added = stateOf(work + "/c.wp");
    }
    ASSERT_NE(added, renamed);
    int checked = 0;
    // Operation 1 opens the container for writing; the flush follows.
    for (int k = 2; k <= renameOperations; ++k) {
        copyTree(prepared, work);
        int total = 0;
        {
            CrashFileSystem failing(work);
            failing.failAt(k);
            Status first;
            const Status st = run(failing, &first);
            ASSERT_FALSE(first.ok()) << "failure at operation " << k << " of the first flush";
            ASSERT_TRUE(st.ok()) << "failure at operation " << k << ": " << st.message();
            total = failing.operations();
            EXPECT_FALSE(fs::exists(backupPathFor(work + "/c.wp")));
            EXPECT_EQ(stateOf(work + "/c.wp"), added);
            expectSound(work + "/c.wp");
        }
        for (int m = 1; m <= total; ++m) {
            for (unsigned mask : {0u, ~0u}) {
                SCOPED_TRACE("first flush failed at operation " + std::to_string(k) +
                             ", crash at operation " + std::to_string(m) +
                             ", unsynced kept: " + std::to_string(mask));
                copyTree(prepared, work);
                CrashFileSystem crashing(work);
                crashing.failAt(k);
                crashing.crashAt(m);
                Status first;
                run(crashing, &first);
                crashing.dropUnsynced(mask);
                ASSERT_TRUE(recoverFromBackup(work + "/c.wp").ok());
                const State now = stateOf(work + "/c.wp");
                EXPECT_TRUE(now == before || now == renamed || now == added) << now;
                expectSound(work + "/c.wp");
                ++checked;
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// Changes that change nothing, refused or not, as a command runs them: not a
// byte reaches the disk, not even a sync, and no backup is made.
TEST(NoOpChange, WritesNothingAtAll) {
    struct Case {
        const char* name;
        std::function<Status(TDV& dv, const std::string& dir)> change;
    };
    auto index = [](TDV& dv, const char* name) { return dv.directory().indexOfName(name); };
    const Case cases[] = {
        {"nothing", [](TDV&, const std::string&) { return Status{}; }},
        {"move a page where it is",
         [&](TDV& dv, const std::string&) {
             return dv.moveItem(index(dv, "Travel/rome.htm"), "Travel");
         }},
        {"move a folder into itself",
         [&](TDV& dv, const std::string&) {
             return dv.moveFolder(index(dv, "Travel"), index(dv, "Travel"));
         }},
        {"copy a page where its name is taken",
         [&](TDV& dv, const std::string&) {
             return dv.copyItem(index(dv, "Travel/rome.htm"), index(dv, "Travel"));
         }},
        {"add a page whose name is taken",
         [&](TDV& dv, const std::string& dir) {
             TDV::AddFileArgs a;
             a.folder = index(dv, "Travel");
             a.sourcePath = dir + "/src/rome.htm";
             return dv.addFile(a);
         }},
        {"add a missing file",
         [](TDV& dv, const std::string& dir) {
             TDV::AddFileArgs a;
             a.sourcePath = dir + "/src/missing.htm";
             return dv.addFile(a);
         }},
        {"add an empty file",
         [](TDV& dv, const std::string& dir) {
             writeFile(dir + "/src/empty.htm", "");
             TDV::AddFileArgs a;
             a.sourcePath = dir + "/src/empty.htm";
             return dv.addFile(a);
         }},
        {"make a folder whose name is taken",
         [](TDV& dv, const std::string&) { return dv.addFolder(-1, "Travel"); }},
        {"rename a page to its own name",
         [&](TDV& dv, const std::string&) {
             return dv.renameItem(index(dv, "Travel/rome.htm"), "rome.htm");
         }},
        {"rename a folder to a taken name",
         [&](TDV& dv, const std::string&) {
             return dv.renameFolder(index(dv, "Travel"), "Other");
         }},
        {"set a memo to what it is",
         [](TDV& dv, const std::string&) { return dv.setNote(0, 1, "a memo"); }},
        {"set a bookmark to what it is",
         [&](TDV& dv, const std::string&) {
             return dv.setNote(index(dv, "Travel/paris.htm"), 0, "");
         }},
        {"clear a bookmark that is not set",
         [&](TDV& dv, const std::string&) {
             dv.clearBookmark(index(dv, "Travel/paris.htm"));
             return Status{};
         }},
        {"clear all bookmarks when none is set",
         [](TDV& dv, const std::string&) {
             dv.clearAllBookmarks();
             return Status{};
         }},
        {"set the password it has",
         [](TDV& dv, const std::string&) { return dv.setPassword(kPassword); }},
        {"recode into its own encoding",
         [](TDV& dv, const std::string&) { return dv.recode("UTF-8"); }},
    };
    pvtest::ScratchDir scratch;
    const std::string prepared = scratch / "prepared";
    const std::string work = scratch / "work";
    fs::create_directories(prepared);
    standardSetUp(prepared);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copyTree(prepared, work);
        const std::string path = work + "/c.wp";
        // An old time stamp, so that any write would show.
        const auto stamp = fs::last_write_time(path) - std::chrono::hours(1);
        fs::last_write_time(path, stamp);
        const std::string bytes = readFile(path);
        CrashFileSystem counting(work);
        int opened = 0;  // opening for writing counts as one
        {
            auto dv = openWith(work, counting);
            ASSERT_NE(dv, nullptr);
            opened = counting.operations();
            changeContainer(*dv, [&] { return c.change(*dv, work); });
            EXPECT_FALSE(dv->changed());
        }  // the engine's end flushes what changed
        EXPECT_EQ(counting.operations(), opened);
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(fs::last_write_time(path), stamp);
        EXPECT_FALSE(fs::exists(backupPathFor(path)));
    }
}

}  // namespace
}  // namespace pv
