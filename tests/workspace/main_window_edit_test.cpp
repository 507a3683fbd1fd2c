// Editing a page from the main window: the page menu's command, the watch on
// mouse moves over the list and the toolbar, and a pending edit finished when
// the container is closed. The editor is a shell script; the one whose window
// outlives it opens that window on a private Xvfb server.

#include "items/item_list_view.h"
#include "main_window_test_access.h"
#include "scripted_answers.h"
#include "services/platform/scoped_env.h"
#include "services/platform/windows.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/dv.h"
#include "store/dv_pub.h"
#include "test_util.h"
#include "workspace/commands.h"
#include "workspace/main_window.h"
#include "workspace_env.h"
#include "xvfb_server.h"

#include <QAbstractItemView>
#include <QAction>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using pvtest::readFile;
using pvtest::writeFile;

// Every test starts with a window open on a fresh container whose only page, Travel/rome.htm, is
// selected. The tests differ in the script editor() installs and in the event that ends the edit:
// the script's own exit, a mouse move, or closing the container.
class MainWindowEditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new pvtest::XvfbServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(server_->running());
        const std::string settings = scratch_ / "Pagevault.ini";
        fs::copy_file(PAGEVAULT_DATA_DIR "/Pagevault.en.ini", settings);
        pv::setSettingsPath(settings);
        ASSERT_TRUE(pv::writeIni(settings, "quickhelp", "showhelp", "0").ok());
        ASSERT_TRUE(pv::writeIni(settings, "option", "option_skin_autoskin", "0").ok());
        fs::create_directories(scratch_ / "run");
        // The replace option sets the mode to exactly rwx for the owner, which is what the XDG
        // convention asks of a runtime directory.
        fs::permissions(scratch_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        env_.set("XDG_RUNTIME_DIR", scratch_ / "run");
        env_.set("DISPLAY", server_->display());
        // Only the path is set here. The script does not exist until a test calls editor() or
        // windowedEditor(), so that call must come before the edit command.
        env_.set("PAGEVAULT_HTML_EDITOR", scratch_ / "ed.sh");

        // Travel holds one page with a bookmark and a memo.
        container_ = scratch_ / "c.wp";
        writeFile(scratch_ / "web/rome.htm", "<p>Rome</p>");
        pv::Status status;
        auto dv = pv::TDV::createNew(container_, "pw", &status);
        ASSERT_TRUE(dv) << status.message();
        int travel = -1;
        ASSERT_TRUE(dv->addFolder(-1, "Travel", &travel).ok());
        pv::TDV::AddFileArgs args;
        args.folder = travel;
        args.sourcePath = scratch_ / "web/rome.htm";
        // A fixed past date, so that expectStored() can tell a kept creation date from one reset
        // to today when the edit is stored.
        args.createdDate = "20010203";
        int page = -1;
        ASSERT_TRUE(dv->addFile(args, &page).ok());
        dv->setNote(page, 0, "mark");
        dv->setNote(page, 1, "memo");
        ASSERT_TRUE(dv->flush().ok());
        // The store's own object lets go of the file before the window opens the same container
        // below.
        dv.reset();

        window_ = std::make_unique<TForm1>();
        window_->seams.popupMenu = [](QMenu*, QPoint) {};
        window_->seams.trayAvailable = [] { return false; };
        window_->show();
        window_->FormShow({QStringLiteral("pagevault")});
        // Both answers are queued before N_openClick(), because the file and the password are
        // asked for while that call runs.
        answers_.files.push_back({QString::fromStdString(container_)});
        answers_.passwords.push_back(QStringLiteral("pw"));
        window_->N_openClick();
        auto* tree = qobject_cast<QTreeWidget*>(window_->control("TreeDV"));
        tree->setCurrentItem(tree->findItems("Travel", Qt::MatchExactly | Qt::MatchRecursive)[0]);
        ASSERT_EQ(list()->rowCount(), 1);
        list()->selectRow(0);
    }
    void TearDown() override {
        // Comes first so that a test that stopped halfway, or never released its editor, leaves no
        // window on the server shared by the suite.
        release();
        window_.reset();
        pv::setSettingsPath(wstest::settingsFile().toStdString());
        pv::readOption();
    }

    pv::ItemListView* list() {
        return qobject_cast<pv::ItemListView*>(window_->control("ListViewDV"));
    }
    // The body sees the path of the page to edit as $1. The owner's execute bit is needed, since
    // the file is run as a program.
    void editor(const std::string& body) {
        writeFile(scratch_ / "ed.sh", "#!/bin/sh\n" + body + "\n");
        fs::permissions(scratch_ / "ed.sh", fs::perms::owner_all);
    }
    // An editor that saves the page, then leaves a window titled with it open
    // until release().
    void windowedEditor() {
        // The helper program runs in the background with the title and the paths "up" and
        // "release" as arguments. The script exits only once "up" exists, so the window is already
        // open when the script ends.
        editor("printf '<p>Roma</p>' > \"$1\"\n'" + std::string(TITLED_WINDOW) +
               "' \"$(basename \"$1\") - Editor\" '" + scratch_ / "up" + "' '" +
               scratch_ / "release" + "' &\nwhile [ ! -e '" + scratch_ / "up" +
               "' ]; do sleep 0.02; done");
    }
    void release() {
        // Does nothing when no windowed editor was started or when it was already released, so a
        // test and TearDown() can both call it.
        if (!fs::exists(scratch_ / "up") || fs::exists(scratch_ / "release")) return;
        writeFile(scratch_ / "release", "");
        // Waits for at most 500 sleeps of 20 ms, about 10 seconds, and leaves the loop as soon as
        // the window is gone.
        for (int i = 0; i < 500 && windowOpen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(windowOpen());
    }
    static bool windowOpen() {
        for (const std::string& title : pv::platform::topLevelWindowTitles()) {
            if (title.ends_with(" - Editor")) return true;
        }
        return false;
    }
    // The page as the window's container holds it (the file on disk once the
    // window has closed it).
    void expectStored(const std::string& bytes) {
        pv::Status status;
        std::unique_ptr<pv::TDV> own;
        // Null once the window has closed its container. The file is then opened again from disk,
        // and own keeps that object alive until the checks are done.
        pv::TDV* dv = TForm1TestAccess::dv(*window_);
        if (!dv) {
            own = pv::TDV::openExisting(container_, "pw", &status);
            dv = own.get();
        } else {
            EXPECT_FALSE(dv->changed()) << "stored, not only in memory";
        }
        ASSERT_TRUE(dv) << status.message();
        const int index = dv->directory().indexOfMainItem("Travel/rome.htm");
        ASSERT_GE(index, 0);
        std::string stored;
        ASSERT_TRUE(dv->readItem(index, [&](std::span<const char> piece) {
                          stored.append(piece.data(), piece.size());
                          return pv::Status();
                      }).ok());
        EXPECT_EQ(stored, bytes);
        const pv::TDVDirectoryItem& item = dv->directory().items(index);
        EXPECT_EQ(item.getCreatedDate(), "20010203");
        // Also holds for a page not edited yet, because SetUp() added it on the same day.
        EXPECT_EQ(item.getModifiedDate(), pv::todayDate());
        EXPECT_EQ(item.getBookmark(), "mark");
        EXPECT_EQ(item.getMemo(), "memo");
    }

    static pvtest::XvfbServer* server_;
    pvtest::ScratchDir scratch_;
    pvtest::ScopedEnv env_;
    std::string container_;
    ScriptedAnswers answers_;
    // Declared last, so it would be destroyed before the answers, the environment and the scratch
    // folder it uses, even without the reset in TearDown().
    std::unique_ptr<TForm1> window_;
};

pvtest::XvfbServer* MainWindowEditTest::server_ = nullptr;

TEST_F(MainWindowEditTest, TheEditCommandStoresThePageBackAndKeepsItSelected) {
    // This editor opens no window, so the edit is over when the script exits and the page is
    // already stored when trigger() returns.
    editor("printf '<p>Roma</p>' > \"$1\"");
    window_->action(pv::Command::N_edit_files)->trigger();
    EXPECT_TRUE(answers_.messageTexts().empty());
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_EQ(list()->selectedRows(), QList<int>{0});
    expectStored("<p>Roma</p>");
}

TEST_F(MainWindowEditTest, AMoveOverTheListStoresThePageOnceTheEditorWindowHasClosed) {
    windowedEditor();
    window_->action(pv::Command::N_edit_files)->trigger();
    // A move over a tool button while the window is open stores nothing yet.
    wstest::hover(window_->toolButton(QStringLiteral("tb_open_files")));
    // The script has already written Roma to the file it was given. The old text here shows that
    // the store waits for the editor's window, not for the script's exit.
    expectStored("<p>Rome</p>");
    release();
    // The move must follow release(): it is the event that makes the window notice the closed
    // editor and store the page.
    wstest::hover(list()->currentView()->viewport());
    expectStored("<p>Roma</p>");
    EXPECT_EQ(list()->selectedRows(), QList<int>{0});
}

TEST_F(MainWindowEditTest, ClosingTheContainerStoresAPendingEditFirst) {
    windowedEditor();
    window_->action(pv::Command::N_edit_files)->trigger();
    // Set before the trigger, because the message comes up while the close command runs.
    answers_.messageFallback = 1;  // the note that later saves are not stored
    window_->action(pv::Command::N_close)->trigger();
    // The editor's window is still open at this point. A disabled close command means the
    // container is closed, so expectStored() reads the file on disk.
    ASSERT_FALSE(window_->action(pv::Command::N_close)->isEnabled());
    expectStored("<p>Roma</p>");
}

}  // namespace
