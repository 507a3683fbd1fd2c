// The change procedure and the open that repairs an interrupted change first,
// as both front ends run them.

#include "store/change.h"

#include "store_fixture.h"

#include <filesystem>

namespace pv {
namespace {

namespace fs = std::filesystem;
using pvtest::readFile;
using pvtest::writeFile;

class ChangeTest : public pvtest::StoreTest {
protected:
    std::vector<std::string> names(const TDV& dv) {
        std::vector<std::string> out;
        for (int i = 0; i < dv.directory().count(); ++i) out.push_back(dv.directory().nameAt(i));
        return out;
    }

    // copy/c.wp with its backup, as a crash in the middle of adding b.htm
    // leaves them; the container held /a.htm before.
    void interruptedAddition() {
        writeFile(at("a.htm"), pvtest::pattern(3000, 1));
        writeFile(at("b.htm"), pvtest::pattern(5000, 2));
        auto dv = create();
        add(*dv, -1, at("a.htm"));
        ASSERT_TRUE(dv->flush().ok());
        ASSERT_TRUE(dv->writeBackup().ok());
        add(*dv, -1, at("b.htm"));  // its bytes overwrite the directory on disk
        fs::create_directories(at("copy"));
        fs::copy_file(at("c.wp"), at("copy/c.wp"));
        fs::copy_file(at("c.~wp"), at("copy/c.~wp"));
    }
};

TEST_F(ChangeTest, ChangeIsSavedAndItsBackupRemovedEvenWhenItFails) {
    auto dv = create();
    ASSERT_TRUE(dv->flush().ok());
    const std::string before = readFile(at("c.wp"));
    ASSERT_TRUE(changeContainer(*dv, [&] {
                    // A change in memory writes nothing before its flush.
                    EXPECT_EQ(readFile(at("c.wp")), before);
                    EXPECT_FALSE(fs::exists(at("c.~wp")));
                    return dv->addFolder(-1, "A");
                }).ok());
    EXPECT_NE(readFile(at("c.wp")), before);
    EXPECT_FALSE(fs::exists(at("c.~wp")));
    EXPECT_FALSE(dv->changed());

    // A refused change is reported as it is; what it did before is saved.
    const Status st = changeContainer(*dv, [&] {
        EXPECT_TRUE(dv->addFolder(-1, "B").ok());
        return dv->addFolder(-1, "A");
    });
    EXPECT_EQ(st.nameProblem(), NameProblem::taken);
    EXPECT_FALSE(fs::exists(at("c.~wp")));
    EXPECT_FALSE(dv->changed());
    dv.reset();
    EXPECT_EQ(names(*open()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ChangeTest, OpenUndoesAnInterruptedChangeAndSaysSo) {
    interruptedAddition();
    OpenedContainer opened = openWithRecovery(at("copy/c.wp"), "pw", IfMissing::fail);
    ASSERT_TRUE(opened.status.ok()) << opened.status.message();
    ASSERT_NE(opened.dv, nullptr);
    EXPECT_TRUE(opened.recovery.restored);
    EXPECT_EQ(opened.recovery.outcome, RecoveryOutcome::restored);
    EXPECT_EQ(names(*opened.dv), std::vector<std::string>{"/a.htm"});
    EXPECT_FALSE(fs::exists(at("copy/c.~wp")));

    // Without a backup there is nothing to report.
    opened.dv.reset();
    opened = openWithRecovery(at("copy/c.wp"), "pw", IfMissing::fail);
    ASSERT_NE(opened.dv, nullptr);
    EXPECT_FALSE(opened.recovery.backupFound);
}

TEST_F(ChangeTest, OpenFailuresSayWhereTheyCameFrom) {
    create("c.wp").reset();
    writeFile(at("text.wp"), std::string(2000, 'x'));
    auto holder = create("held.wp");
    ASSERT_TRUE(holder->writeBackup().ok());  // a change under way in another engine
    const std::string container = readFile(at("c.wp"));
    const struct {
        const char* name;
        const char* password;
        IfMissing ifMissing;
        Code code;
        bool recoveryFailed;
    } cases[] = {
        {"c.wp", "wrong", IfMissing::fail, Code::wrongPassword, false},
        {"c.wp", "wrong", IfMissing::create, Code::wrongPassword, false},
        {"text.wp", "pw", IfMissing::fail, Code::notContainer, false},
        {"missing.wp", "pw", IfMissing::fail, Code::notFound, false},
        {"held.wp", "pw", IfMissing::fail, Code::inUse, true},
        {"new.wp", "pw", IfMissing::create, Code::ok, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedContainer opened = openWithRecovery(at(c.name), c.password, c.ifMissing);
        EXPECT_EQ(opened.status.code(), c.code) << opened.status.message();
        EXPECT_EQ(opened.dv != nullptr, c.code == Code::ok);
        EXPECT_EQ(opened.recoveryFailed, c.recoveryFailed);
    }
    EXPECT_EQ(readFile(at("c.wp")), container);
    EXPECT_FALSE(fs::exists(at("missing.wp")));
    EXPECT_TRUE(fs::exists(at("new.wp")));
    EXPECT_TRUE(fs::exists(at("held.~wp")));
}

}  // namespace
}  // namespace pv
