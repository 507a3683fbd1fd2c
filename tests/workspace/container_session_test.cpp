// The desktop program's container session on its own: open, recovery, change,
// reload and close, with the user's answers given by ScriptedAnswers and the
// delivered English texts as settings file.

#include "workspace/container_session.h"

#include "legacy_container.h"
#include "scripted_answers.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/dv_pub.h"
#include "test_util.h"
#include "workspace/globals.h"
#include "workspace_env.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, settings copy, scripted answers and session. The session also
// reports through the globals gDVPath, gDVPassword and gOpenResult, which outlive a test and so
// are reset for each one.
class ContainerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string settings = scratch_ / "Pagevault.ini";
        fs::copy_file(PAGEVAULT_DATA_DIR "/Pagevault.en.ini", settings);
        pv::setSettingsPath(settings);
        pv::gDVPath.clear();
        pv::gDVPassword.clear();
        // The tests expect results from 0 to 3, so -1 shows that no open has set it yet.
        pv::gOpenResult = -1;
    }
    // The session lets go of its container while the settings and the scratch folder are still
    // there.
    void TearDown() override {
        session_.close();
        pv::setSettingsPath(wstest::settingsFile().toStdString());
    }

    std::string at(const std::string& name) const { return scratch_ / name; }
    QString text(const char* key) const { return QString::fromStdString(pv::getText(key)); }
    // Lists folders and files alike, in index order, so comparisons depend on the order of the
    // directory.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        const pv::TDVDirectory& dir = session_.dv()->directory();
        for (int i = 0; i < dir.count(); ++i) out.push_back(dir.nameAt(i));
        return out;
    }

    // A container at name holding the folder "Kept".
    void container(const std::string& name, const std::string& password) {
        // Works through an engine of its own, which is released on return so that the session can
        // open the file. A failed ASSERT ends this helper but not the calling test, whose own open
        // then shows the trouble.
        pv::Status status;
        auto dv = pv::TDV::createNew(at(name), password, &status);
        ASSERT_TRUE(dv) << status.message();
        ASSERT_TRUE(dv->addFolder(-1, "Kept").ok());
        ASSERT_TRUE(dv->flush().ok());
    }

    // Members are destroyed in reverse order: the session goes first, then the answers, and the
    // folder last. Keep this order, so that the session does not outlive what it uses.
    pvtest::ScratchDir scratch_;
    ScriptedAnswers answers_;
    pv::ContainerSession session_;
};

TEST_F(ContainerSessionTest, OpensAndCreatesAndThePathAndPasswordFollowIt) {
    container("c.wp", "pw");
    ASSERT_TRUE(session_.open(at("c.wp"), "pw", pv::ContainerSession::Recovery::first));
    EXPECT_EQ(names(), std::vector<std::string>{"Kept"});
    EXPECT_EQ(pv::gDVPath, at("c.wp"));
    EXPECT_EQ(pv::gDVPassword, "pw");
    EXPECT_EQ(pv::gOpenResult, 0);

    // A path where no file is makes an empty container there.
    ASSERT_TRUE(session_.open(at("new.wp"), "np", pv::ContainerSession::Recovery::first));
    // The test did not close the first container, so this open must also have replaced it: "Kept"
    // is no longer listed.
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(fs::exists(at("new.wp")));
    EXPECT_EQ(session_.path(), at("new.wp"));
    EXPECT_EQ(pv::gDVPassword, "np");
    // Neither opening an existing container nor creating one asks or tells the user anything.
    EXPECT_TRUE(answers_.questions.empty());

    // A close keeps the path and password for a reopen.
    session_.close();
    EXPECT_FALSE(session_.isOpen());
    EXPECT_EQ(session_.path(), at("new.wp"));
    ASSERT_TRUE(session_.reopen());
    EXPECT_TRUE(answers_.questions.empty());
}

TEST_F(ContainerSessionTest, AFailedOpenSaysWhyLeavesTheFileAndOpensNothing) {
    container("c.wp", "pw");
    pvtest::writeFile(at("text.wp"), std::string(2000, 'x'));
    pv::Status status;
    // The holder has to live until the end of the test: with its backup written and its change
    // unfinished, the open of held.wp is refused with result 3.
    auto holder = pv::TDV::createNew(at("held.wp"), "pw", &status);
    ASSERT_TRUE(holder && holder->writeBackup().ok());  // a change under way elsewhere
    const struct {
        const char* name;
        const char* password;
        const char* key;  // null: the store's own sentence
        int openResult;
    } cases[] = {
        {"c.wp", "wrong", "form1_mess_passwarderr", 2},
        {"text.wp", "pw", "form1_mess_openDVerr", 1},
        {"held.wp", "pw", nullptr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are compared after the failed open, so a refusal that still touched the file
        // would be noticed.
        const std::string before = pvtest::readFile(at(c.name));
        // The list of questions grows with each message, so it is emptied for each case. One
        // answer is queued for the one message expected.
        answers_.questions.clear();
        answers_.messages.push_back(1);
        EXPECT_FALSE(session_.open(at(c.name), c.password, pv::ContainerSession::Recovery::first));
        EXPECT_FALSE(session_.isOpen());
        EXPECT_EQ(pv::gOpenResult, c.openResult);
        // The path is taken over even when the open fails, unlike the open state.
        EXPECT_EQ(pv::gDVPath, at(c.name));
        ASSERT_EQ(answers_.questions.size(), 1u);
        EXPECT_EQ(answers_.questions[0].caption, text("mess_err"));
        EXPECT_EQ(answers_.questions[0].number, 16);
        if (c.key) {
            EXPECT_EQ(answers_.questions[0].text, text(c.key));
        } else {
            EXPECT_FALSE(answers_.questions[0].text.isEmpty());
        }
        EXPECT_EQ(pvtest::readFile(at(c.name)), before);
    }
}

TEST_F(ContainerSessionTest, OpenUndoesAnInterruptedChangeAndSaysSo) {
    container("c.wp", "pw");
    pvtest::writeFile(at("page.htm"), pvtest::pattern(4000, 1));
    {
        pv::Status status;
        auto dv = pv::TDV::openExisting(at("c.wp"), "pw", &status);
        // The backup is written before the page is added, so it holds the container as it was with
        // "Kept" alone.
        ASSERT_TRUE(dv && dv->writeBackup().ok());
        pv::TDV::AddFileArgs args;
        args.sourcePath = at("page.htm");
        ASSERT_TRUE(dv->addFile(args).ok());
        // The state a crash before the save leaves behind.
        fs::create_directories(at("copy"));
        // Copied while the engine is still open, because releasing it would finish the change and
        // leave nothing to recover. The copy lies in another folder, so the session opens a file
        // that no engine holds.
        fs::copy_file(at("c.wp"), at("copy/c.wp"));
        // The backup is found by a path derived from the container's, so it must be placed where
        // the copy's own path leads.
        fs::copy_file(pv::backupPathFor(at("c.wp")), pv::backupPathFor(at("copy/c.wp")));
    }
    answers_.messages.push_back(1);
    ASSERT_TRUE(session_.open(at("copy/c.wp"), "pw", pv::ContainerSession::Recovery::first));
    // The page added after the backup is gone, which shows that the old state was restored and not
    // the half-made one.
    EXPECT_EQ(names(), std::vector<std::string>{"Kept"});
    // The backup is used up by the recovery, so a later open does not undo anything again.
    EXPECT_FALSE(fs::exists(pv::backupPathFor(at("copy/c.wp"))));
    ASSERT_EQ(answers_.questions.size(), 1u);
    EXPECT_EQ(answers_.questions[0].text, text("form1_mess_recovered"));
    EXPECT_EQ(answers_.questions[0].caption, text("mess_information"));
    EXPECT_EQ(answers_.questions[0].number, 64);
}

TEST_F(ContainerSessionTest, ChangesAndANewPasswordLastThroughReloadAndClose) {
    ASSERT_TRUE(session_.open(at("c.wp"), "pw", pv::ContainerSession::Recovery::first));
    // This pointer serves up to the password change; after that the engine is asked for from the
    // session again.
    pv::TDV* dv = session_.dv();
    const std::string before = pvtest::readFile(at("c.wp"));
    // change() runs the given step, saves when it succeeds and tells the user when its status is a
    // failure. The step itself just returns the engine's status.
    EXPECT_TRUE(session_.change([&] {
        // The engine backs up what it overwrites when it writes, after the change.
        EXPECT_FALSE(fs::exists(dv->backupPath()));
        return dv->addFolder(-1, "A");
    }));
    EXPECT_NE(pvtest::readFile(at("c.wp")), before);  // saved by the change
    EXPECT_FALSE(fs::exists(dv->backupPath()));
    EXPECT_TRUE(answers_.questions.empty());

    // A refused change is told, and the container stays open as it was.
    answers_.messages.push_back(1);
    // The name "A" is already taken at this level, so the engine refuses the second one.
    EXPECT_FALSE(session_.change([&] { return dv->addFolder(-1, "A"); }));
    ASSERT_EQ(answers_.questions.size(), 1u);
    EXPECT_EQ(answers_.questions[0].number, 16);
    EXPECT_TRUE(session_.isOpen());

    ASSERT_TRUE(session_.setPassword("new"));
    EXPECT_EQ(session_.password(), "new");
    EXPECT_EQ(pv::gDVPassword, "new");
    // Goes straight to the engine and not through change(), so the session does not save it at
    // once. Finding "B" after the reopen shows that the old engine was released before the file
    // was read again.
    ASSERT_TRUE(session_.dv()->addFolder(-1, "B").ok());  // reaches the file at the release
    ASSERT_TRUE(session_.reopen());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));

    session_.close();
    EXPECT_FALSE(session_.isOpen());
    pv::Status status;
    // A separate engine opens the file with the new password, so the password is on disk and the
    // session no longer holds the container.
    EXPECT_NE(pv::TDV::openExisting(at("c.wp"), "new", &status), nullptr) << status.message();
    // Still the one message from the refused change: the password change, the reopen and the close
    // were silent.
    EXPECT_EQ(answers_.questions.size(), 1u);
}

// A collection written on Chinese Windows: its texts in GBK bytes.
std::string gbkContainer() {
    // Written as escapes because these bytes are not UTF-8, while the other texts in the source
    // are.
    return pvtest::rawContainer(
        "pw", pvtest::legacyEntries({"\xC2\xC3\xD0\xD0", "\xC2\xDE\xC2\xED.htm",
                                     "\xC2\xDE\xC2\xED.files", "\xCD\xBC\xC6\xAC",
                                     "\xB9\xC5\xB3\xC7", "\xB6\xB7\xCA\xDE\xB3\xA1"}));
}

TEST_F(ContainerSessionTest, NamesNotInUtf8AreReadInTheOptionsCodePageOrTheLanguagesOne) {
    pvtest::writeFile(at("win.wp"), gbkContainer());
    // A known code page in the option wins over the language, as "936" with "en" shows. Without
    // one the language decides: under "en" the four bytes of the first name become four
    // characters, each two bytes long in UTF-8. Blanks around the option and its letter case do
    // not matter.
    const struct {
        const char* option;  // option_names_codepage
        const char* language;
        const char* folder;  // how the first name reads
    } cases[] = {
        {"", "zh", "旅行"},
        {"", "en", "\xC3\x82\xC3\x83\xC3\x90\xC3\x90"},  // Windows-1252: "ÂÃÐÐ"
        {"936", "en", "旅行"},
        {" gbk ", "en", "旅行"},
        {"no such page", "zh", "旅行"},  // an unknown page counts as none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " / " + c.language);
        // Option and language are set before each open and the container is closed after it, so
        // every case reads the names from the file anew.
        pv::gOptions.namesCodePage = c.option;
        pv::setLanguageInUse(c.language);
        ASSERT_TRUE(session_.open(at("win.wp"), "pw", pv::ContainerSession::Recovery::first));
        EXPECT_EQ(session_.dv()->directory().nameAt(0), c.folder);
        session_.close();
    }
    // TearDown does not reset these two globals, so the test clears them for those that follow.
    pv::gOptions.namesCodePage.clear();
    pv::setLanguageInUse({});
}

TEST_F(ContainerSessionTest, ATextTheCodePageLacksIsRefusedNamingTheCharacterInBothLanguages) {
    pvtest::writeFile(at("win.wp"), gbkContainer());
    const std::string before = pvtest::readFile(at("win.wp"));
    // The code page is fixed for both rounds, so just the language of the message differs between
    // them.
    pv::gOptions.namesCodePage = "GBK";
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        // Each language gets a file name of its own, because copy_file fails when the target
        // exists and SetUp has already made Pagevault.ini.
        const std::string settings = scratch_ / (std::string("Pagevault.") + language + ".ini");
        fs::copy_file(PAGEVAULT_DATA_DIR "/Pagevault." + std::string(language) + ".ini", settings);
        pv::setSettingsPath(settings);
        ASSERT_TRUE(session_.open(at("win.wp"), "pw", pv::ContainerSession::Recovery::first));
        pv::TDV* dv = session_.dv();
        // Three ways for a text to enter the container: a new folder, a new name and a note. The
        // steps hold dv by reference, so they are valid within this round alone.
        const std::vector<std::function<pv::Status()>> changes = {
            [&] { return dv->addFolder(-1, "한국"); },
            [&] { return dv->renameItem(1, "한국.htm"); },
            [&] { return dv->setNote(1, 1, "한국"); },
        };
        for (const auto& change : changes) {
            answers_.questions.clear();
            answers_.messages.push_back(1);
            EXPECT_FALSE(session_.change(change));
            ASSERT_EQ(answers_.questions.size(), 1u);
            // The sentence comes in the language in use, followed by a line with the first
            // character that does not fit: of "한국" just "한" is named.
            EXPECT_EQ(answers_.questions[0].text, text("store_notrepresentable") + "\n한");
        }
        answers_.questions.clear();
        answers_.messages.push_back(1);
        // The password has to fit the code page as well, and a refused one brings one message.
        EXPECT_FALSE(session_.setPassword("한"));
        EXPECT_EQ(answers_.questions.size(), 1u);
        session_.close();
        // Compared after the close, since unsaved changes reach the file when the engine is
        // released. Equal bytes show that the refused texts left nothing behind, and the next
        // language starts from the same file.
        EXPECT_EQ(pvtest::readFile(at("win.wp")), before);
    }
    pv::gOptions.namesCodePage.clear();
}

}  // namespace
