// The main window driven through its commands, with the user's answers given by
// ScriptedAnswers and the delivered English texts as settings file.

#include "workspace/main_window.h"

#include "items/item_list_view.h"
#include "main_window_test_access.h"
#include "scripted_answers.h"
#include "services/ini_file.h"
#include "services/platform/association.h"
#include "services/settings.h"
#include "services/text_keys.h"
#include "services/texts.h"
#include "store/dv.h"
#include "test_util.h"
#include "workspace/band_picture.h"
#include "workspace/commands.h"
#include "workspace/form_about.h"
#include "workspace/form_editpass.h"
#include "workspace/form_messbox.h"
#include "workspace/form_option.h"
#include "workspace/globals.h"
#include "workspace/qt_translations.h"
#include "workspace_env.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using Access = TForm1TestAccess;

// A missing file reads as empty text, so a comparison fails with a plain difference instead of a
// read error. Where a test depends on the file being there, it checks that separately.
std::string read(const std::string& path) {
    return std::filesystem::exists(path) ? pvtest::readFile(path) : std::string();
}

// Gives each test a scratch folder with its own copy of the settings, and a queue of answers for
// the dialogs. The container path, the password and the options are globals of the program, so
// SetUp and TearDown reset them around the window's life.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = scratch_ / "Pagevault.ini";
        std::filesystem::copy_file(PAGEVAULT_DATA_DIR "/Pagevault.en.ini", settings_);
        // With this on, the quick-help window would open over the main window shortly after the
        // start; the test for it sets the option itself.
        setOption("quickhelp", "showhelp", "0");
        setOption("option", "option_skin_autoskin", "0");
        // The options above are written to the copy before the program is pointed at it, and both
        // come before a window is built from them.
        pv::setSettingsPath(settings_);
        pv::setAssociationHook(nullptr);
        // These globals outlive a test, so a path left by the previous one would still name a
        // container here.
        pv::gDVPath.clear();
        pv::gDVPassword.clear();
        answers_.messageFallback.reset();
    }
    void TearDown() override {
        // The window goes first because its shut-down writes the settings. After the next line
        // that would land in the settings file shared by the tests and not in the scratch copy.
        window_.reset();
        pv::setSettingsPath(wstest::settingsFile().toStdString());
        // Reads the options again from the shared file, which undoes what a test has put into
        // them.
        pv::readOption();
        // Choosing a language installs Qt's translation for the whole program;
        // the tests after this one expect Qt's own English.
        pv::loadQtTranslations(QStringLiteral("en"));
    }

    // Loads the whole file, changes one key and writes it back, so the other settings stay. Call
    // it before start, as the window reads its options then. The assertion ends only this helper,
    // not the test that called it.
    void setOption(const char* section, const char* key, const char* value) {
        pv::IniDocument doc;
        pv::IniDocument::load(settings_, &doc);
        doc.set(section, key, value);
        ASSERT_TRUE(doc.save(settings_).ok());
    }

    // A started window with no container, menus recorded instead of shown.
    TForm1& start(QStringList arguments = {QStringLiteral("pagevault")}) {
        // The new window is built before the old one is destroyed, so the old one's shut-down
        // writes the settings only afterwards. A test that needs those settings in the new window
        // calls window_.reset() first.
        window_ = std::make_unique<TForm1>();
        // A real popup would wait for the user; the record keeps which menu was asked for and
        // where on the screen.
        window_->seams.popupMenu = [this](QMenu* menu, QPoint at) {
            dropped_.push_back({menu, at});
        };
        // Reported as absent so that the result does not depend on the desktop. The tray tests
        // replace this after start.
        window_->seams.trayAvailable = [] { return false; };
        window_->show();
        window_->activateWindow();
        // Focus and key events need an active window, and activation comes from the window system
        // some time after the request.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // The arguments are handed over by hand as the program would do: the first is the
        // program's name and a container path, if there is one, follows it.
        window_->FormShow(arguments);
        return *window_;
    }

    // A new container at path with password pw, created through the window.
    void create(const std::string& path, const char* pw = "secret") {
        // The answers are queued before the command, as its dialogs take them while it runs. If
        // the container exists already, a notice comes between path and password, and the caller
        // has to queue the answer to that one.
        answers_.paths.push_back(QString::fromStdString(path));
        answers_.passwords.push_back(QString::fromLatin1(pw));
        window_->N_newClick();
    }

    // Opens path through the open dialog.
    void open(const std::string& path, const char* pw) {
        // Each entry is a list, as the dialog may return several files; here it holds the one
        // path.
        answers_.files.push_back({QString::fromStdString(path)});
        answers_.passwords.push_back(QString::fromLatin1(pw));
        window_->N_openClick();
    }

    // The open engine, null when no container is open.
    pv::TDV* dv() { return Access::dv(*window_); }
    bool enabled(const char* name) { return window_->action(QLatin1String(name))->isEnabled(); }
    QTreeWidget* tree() { return qobject_cast<QTreeWidget*>(window_->control("TreeDV")); }
    QString label(const char* name) {
        return qobject_cast<QLabel*>(window_->control(QLatin1String(name)))->text();
    }
    // Looks the text up at the time of the call, so an expectation follows the settings and the
    // language in force.
    QString text(const char* key) { return QString::fromStdString(pv::getText(key)); }
    // Lists the direct children only, in tree order; folders deeper down do not appear.
    QStringList captions(QTreeWidgetItem* node) {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i) out << node->child(i)->text(0);
        return out;
    }
    // Null while the tree is empty, so it can be used only once a container is open.
    QTreeWidgetItem* root() { return tree()->topLevelItem(0); }
    // Selects the child of root with that caption.
    QTreeWidgetItem* select(const QString& caption) {
        // Only direct children of the root are searched and the first match wins. Without a match
        // the test is marked as failed but goes on, with the selection unchanged.
        for (int i = 0; i < root()->childCount(); ++i) {
            if (root()->child(i)->text(0) == caption) {
                tree()->setCurrentItem(root()->child(i));
                return root()->child(i);
            }
        }
        ADD_FAILURE() << "no folder " << caption.toStdString();
        return nullptr;
    }
    // Opens the file with an engine of its own, so it shows what has reached the disk and not what
    // the window holds in memory. A wrong password gives a failure and an empty list.
    std::vector<std::string> folderNames(const std::string& path, const char* pw) {
        pv::Status status;
        auto dv = pv::TDV::openExisting(path, pw, &status);
        EXPECT_TRUE(status.ok()) << status.message();
        std::vector<std::string> names;
        if (!dv) return names;
        for (int i = 0; i < dv->directory().count(); ++i) {
            if (dv->directory().items(i).isFolder()) names.push_back(dv->directory().nameAt(i));
        }
        return names;
    }

    // Declared first and so destroyed last, after the objects that use files in this folder.
    pvtest::ScratchDir scratch_;
    std::string settings_;
    // The answers wait in queues by kind: paths, files, passwords and messages. The dialogs that
    // appeared are recorded in questions, and clearing that list also makes messageTexts start
    // again from nothing.
    ScriptedAnswers answers_;
    std::unique_ptr<TForm1> window_;
    // Each dropped menu with its position on the screen, in the order of the calls.
    std::vector<std::pair<QMenu*, QPoint>> dropped_;
};

TEST_F(MainWindowTest, StartsWithoutContainerAndPutsTheTextsOnTheWindow) {
    TForm1& w = start();
    EXPECT_TRUE(enabled("N_new"));
    EXPECT_TRUE(enabled("N_open"));
    // These commands need an open container, so they have to be off before there is one.
    for (const char* name : {"N_save", "n_saveas", "N_close", "N_passward", "N_manage",
                             "N_bookmark", "N_find", "N_near", "N_new_direct", "N_input_file"}) {
        EXPECT_FALSE(enabled(name)) << name;
    }
    EXPECT_TRUE(enabled("N_option"));
    EXPECT_TRUE(enabled("N_exit"));
    // The key of a caption is "form1_" followed by the command's name, so N_new takes its text
    // from form1_N_new.
    EXPECT_EQ(w.action("N_new")->text(), text("form1_N_new"));
    EXPECT_EQ(w.action("N_new")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(w.action("traymenu3")->text(), text("form1_traymenu3"));
    EXPECT_EQ(w.toolButton("tb_open")->toolTip(), text("form1_tb_open"));
    EXPECT_TRUE(w.toolButton("tb_new")->isEnabled());
    EXPECT_FALSE(w.toolButton("tb_save")->isEnabled());
    EXPECT_TRUE(w.toolButton("tb_help")->isEnabled());
    EXPECT_EQ(label("Label1"), text("form1_Label1"));
    EXPECT_EQ(qobject_cast<QToolButton*>(w.control("sbmenu1"))->text(), text("form1_sbmenu1"));
    EXPECT_EQ(qobject_cast<pv::ItemListView*>(w.control("ListViewDV"))->columnCaption(2),
              text("form1_listviewDV_2"));
    EXPECT_EQ(label("L_path"), text("form1_L_path"));
    // A start without a path must not open any dialog.
    EXPECT_TRUE(answers_.questions.empty());
}

TEST_F(MainWindowTest, NewContainerBuildsTreeAndIsRememberedAtClose) {
    start();
    const std::string path = scratch_ / "Notes";
    create(path);
    ASSERT_TRUE(dv());
    // The typed path had no extension; the window adds .wp before it creates and remembers the
    // container.
    EXPECT_EQ(pv::gDVPath, path + ".wp");
    ASSERT_EQ(answers_.questions.size(), 2u);
    EXPECT_EQ(answers_.questions[0].kind, "new");
    EXPECT_EQ(answers_.questions[1].number, pv::kPasswordTwice);  // asked twice
    // New is off while a container is open: it has to be closed before another can be made.
    EXPECT_FALSE(enabled("N_new"));
    EXPECT_TRUE(enabled("N_save"));
    EXPECT_TRUE(window_->toolButton("tb_close")->isEnabled());
    EXPECT_EQ(label("L_path"), text("form1_l_path") + QString::fromStdString(path + ".wp"));
    const QString today = QString::fromStdString(pv::todayText());
    EXPECT_EQ(label("L_date"), text("form1_l_date") + today);
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), text("apptype"));
    // The new tree starts with the root selected, which is why a folder can be added but not
    // deleted.
    EXPECT_EQ(tree()->currentItem(), root());
    EXPECT_TRUE(enabled("N_new_direct"));
    EXPECT_FALSE(enabled("N_del_direct"));

    // The spy has to be attached before the close, as it records only signals sent after it was
    // made.
    QSignalSpy closed(window_.get(), &TForm1::closed);
    window_->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(pv::iniGet(settings_, "option", "file_1").value_or(""), path + ".wp")
        << read(settings_);
    EXPECT_TRUE(std::filesystem::exists(path + ".wp"));
}

TEST_F(MainWindowTest, NewContainerGetsTheExtensionUnlessItHasIt) {
    // Only the spellings .wp and .WP count as the extension. "Notes.Wp" has neither, so it becomes
    // "Notes.Wp.wp".
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"Notes", "Notes.wp"},
                 {"Notes.WP", "Notes.WP"},
                 {"Notes.Wp", "Notes.Wp.wp"},
                 {"Notes.wp", "Notes.wp"}};
    start();
    for (const auto& c : cases) {
        // An existing container is opened after a notice, not made anew.
        if (std::filesystem::exists(scratch_ / c.kept)) answers_.messages.push_back(1);
        create(scratch_ / c.typed);
        EXPECT_EQ(pv::gDVPath, scratch_ / c.kept) << c.typed;
        window_->N_closeClick();
    }
}

TEST_F(MainWindowTest, FailedOpensSayWhyAndLeaveTheFileAsItWas) {
    start();
    const std::string path = scratch_ / "a.wp";
    create(path, "right");
    window_->N_closeClick();
    const std::string other = scratch_ / "other.wp";
    // 4096 equal bytes are no container, so this file fails for its form, while the first case
    // fails only for its password.
    pvtest::writeFile(other, std::string(4096, 'x'));
    // Read after the container is closed, so that writes of the window are not mistaken for damage
    // done by a failed open.
    const std::string before = read(path);

    const struct {
        std::string path;
        const char* password;
        const char* messageKey;
    } cases[] = {{path, "wrong", "form1_mess_passwarderr"},
                 {other, "right", "form1_mess_openDVerr"}};
    for (const auto& c : cases) {
        // Cleared in each round, so that exactly one message has to come from this open.
        answers_.questions.clear();
        answers_.messages.push_back(1);
        open(c.path, c.password);
        EXPECT_FALSE(dv());
        EXPECT_TRUE(enabled("N_open"));
        EXPECT_FALSE(enabled("N_close"));
        ASSERT_EQ(answers_.messageTexts().size(), 1u);
        EXPECT_EQ(answers_.messageTexts()[0], text(c.messageKey));
        EXPECT_EQ(answers_.questions.back().number, pv::kMessError);
    }
    EXPECT_EQ(read(path), before);

    // Cancelled password: nothing happens.
    answers_.questions.clear();
    answers_.files.push_back({QString::fromStdString(path)});
    // An empty optional stands for the cancelled password dialog.
    answers_.passwords.push_back(std::nullopt);
    window_->N_openClick();
    EXPECT_FALSE(dv());
    EXPECT_TRUE(answers_.messageTexts().empty());

    // New container over an existing one says so, then compares the password.
    answers_.messages = {1, 1};
    // Two answers are needed, one for the notice that the container exists and one for the
    // password error, in this order.
    create(path, "other");
    EXPECT_FALSE(dv());
    ASSERT_GE(answers_.messageTexts().size(), 2u);
    EXPECT_EQ(answers_.messageTexts().end()[-2], text("form1_mess_containerexists"));
    EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_passwarderr"));
}

TEST_F(MainWindowTest, OpenDialogRecoversAnInterruptedChangeFirst) {
    const std::string path = scratch_ / "r.wp";
    {
        pv::Status status;
        // The engine lives only inside this block, so the file is closed before its bytes are
        // changed below and before the window opens it.
        auto dv = pv::TDV::createNew(path, "pw", &status);
        ASSERT_TRUE(dv) << status.message();
        ASSERT_TRUE(dv->addFolder(-1, "kept").ok());
        ASSERT_TRUE(dv->flush().ok());
        // A change under way: its backup is written, the change reaches the file,
        // and the program dies before the backup is removed.
        ASSERT_TRUE(dv->writeBackup().ok());
        ASSERT_TRUE(dv->addFolder(-1, "half").ok());
        ASSERT_TRUE(dv->flush().ok());
    }
    ASSERT_TRUE(std::filesystem::exists(pv::backupPathFor(path)));
    // ... before it wrote the header, which comes last: the header stands as
    // the backup holds it. (A change whose header was written is whole.)
    const std::string backup = pvtest::readFile(pv::backupPathFor(path));
    std::string container = pvtest::readFile(path);
    // The file now has the body of the later change under the header of the backup, which is the
    // state an interrupted write leaves.
    container.replace(0, 35, backup.substr(0, 35));
    pvtest::writeFile(path, container);
    start();
    answers_.messages.push_back(1);
    open(path, "pw");
    ASSERT_TRUE(dv());
    // The recovery is reported as the first message, before anything else can be said about the
    // container.
    EXPECT_EQ(answers_.messageTexts().at(0), text("form1_mess_recovered"));
    EXPECT_FALSE(std::filesystem::exists(pv::backupPathFor(path)));
    // "half" was written after the backup and is gone again, while "kept" was there before it and
    // stays.
    EXPECT_EQ(captions(root()), QStringList{QStringLiteral("kept")});
}

TEST_F(MainWindowTest, CommandLineOpensAWpPathAndIgnoresOthers) {
    const std::string path = scratch_ / "Mixed.WP";
    {
        pv::Status status;
        auto dv = pv::TDV::createNew(path, "pw", &status);
        ASSERT_TRUE(dv);
    }
    // The endings tried are a longer one, none at all, and an empty name, which leaves just the
    // folder's path.
    for (const char* ignored : {"notes.wp2", "notes", ""}) {
        start({QStringLiteral("pagevault"),
               scratch_.path().c_str() + QStringLiteral("/") + QLatin1String(ignored)});
        // Had the window accepted such a path, a password or a missing file would have been asked
        // about.
        EXPECT_TRUE(answers_.questions.empty()) << ignored;
        EXPECT_FALSE(dv());
    }
    answers_.passwords.push_back(QStringLiteral("pw"));
    start({QStringLiteral("pagevault"), QString::fromStdString(path)});
    ASSERT_EQ(answers_.questions.size(), 1u);
    EXPECT_EQ(answers_.questions[0].number, pv::kPasswordOnce);  // asked once
    ASSERT_TRUE(dv());
    // The path keeps its letter case: the file system tells them apart.
    EXPECT_EQ(pv::gDVPath, path);
}

TEST_F(MainWindowTest, RecentContainersAreOfferedAtTheNextStart) {
    const std::string a = scratch_ / "a.wp";
    const std::string b = scratch_ / "b.wp";
    start();
    create(a, "pa");
    window_->N_closeClick();
    create(b, "pb");
    window_->N_closeClick();
    // Opening a for the second time moves it before b. The list is then a, b and not a, b, a, so
    // there is no third entry.
    answers_.messages.push_back(1);  // a exists: it is opened, not replaced
    create(a, "pa");
    window_->N_closeClick();  // a second close of a adds nothing
    window_.reset();          // shut-down writes the settings

    // A second window reads the list from the settings that the first one wrote as it was
    // destroyed.
    start();
    QMenu* system = window_->menu("pm_system");
    QAction* first = system->findChild<QAction*>(QStringLiteral("history_1"));
    QAction* second = system->findChild<QAction*>(QStringLiteral("history_2"));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(system->findChild<QAction*>(QStringLiteral("history_3")));
    EXPECT_EQ(first->toolTip().toStdString(), a);
    EXPECT_EQ(second->toolTip().toStdString(), b);

    answers_.passwords.push_back(QStringLiteral("pb"));
    second->trigger();
    ASSERT_TRUE(dv());
    EXPECT_EQ(pv::gDVPath, b);
    // Choosing another recent entry closes this one first.
    answers_.passwords.push_back(std::nullopt);
    first->trigger();
    // The password was cancelled after b had been closed, and b is not brought back, so no
    // container is open now.
    EXPECT_FALSE(dv());
    EXPECT_TRUE(enabled("N_open"));
}

TEST_F(MainWindowTest, FolderCommandsFollowTheNameRules) {
    start();
    const std::string path = scratch_ / "f.wp";
    create(path);
    const QString fresh = text("form1_newdirectname");

    window_->N_new_directClick();
    EXPECT_EQ(captions(root()), QStringList{fresh});
    answers_.messages.push_back(1);
    // A new folder becomes the selected one, so the root has to be selected again; otherwise the
    // second would be made inside the first and would not clash.
    tree()->setCurrentItem(root());
    window_->N_new_directClick();  // a second new folder under the same parent
    EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_directexist"));

    select(fresh);
    EXPECT_TRUE(enabled("N_del_direct"));
    EXPECT_TRUE(enabled("N_input_file"));
    // A refused name leaves the folder as it was, so each case starts from the same caption. The
    // accepted name comes last for that reason.
    const struct {
        QString name;
        const char* refusal;  // null: accepted
    } cases[] = {
        {fresh, "form1_mess_samedirectexist"},
        {QStringLiteral("a/b"), "form1_mess_directnameerr"},
        {QStringLiteral("   "), "form1_mess_directnameerr"},
        {QString(), "form1_mess_directnameerr"},
        {QStringLiteral(" Travel"), "form1_mess_directnameerr"},
        {QStringLiteral("Travel"), nullptr},
    };
    for (const auto& c : cases) {
        answers_.questions.clear();
        // An answer is queued only where a message is due; a leftover one would be taken by a
        // later dialog.
        if (c.refusal) answers_.messages.push_back(1);
        EXPECT_EQ(Access::renameDirect(*window_, c.name), c.refusal == nullptr)
            << c.name.toStdString();
        if (c.refusal) {
            EXPECT_EQ(answers_.messageTexts().at(0), text(c.refusal));
        }
    }
    EXPECT_EQ(captions(root()), QStringList{QStringLiteral("Travel")});

    // The root can be neither renamed nor deleted.
    tree()->setCurrentItem(root());
    // One answer is for the refused rename and the other for the refused deletion, whose texts are
    // then the last two recorded.
    answers_.messages = {1, 1};
    EXPECT_FALSE(Access::renameDirect(*window_, QStringLiteral("x")));
    window_->N_del_directClick();
    EXPECT_EQ(answers_.messageTexts().at(answers_.messageTexts().size() - 2),
              text("form1_mess_renamerooterr"));
    EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_delrooterr"));

    // Renames reach the file at the next save; the store keeps names without
    // blanks at their ends.
    window_->N_saveClick();
    window_->N_closeClick();
    EXPECT_EQ(folderNames(path, "secret"), std::vector<std::string>{"Travel"});
}

TEST_F(MainWindowTest, DeletingAFolderSelectsItsPreviousSiblingAfterTheReload) {
    start();
    const std::string path = scratch_ / "d.wp";
    create(path);
    // Each new folder starts with the same default caption, so it has to be renamed before the
    // next one is made under the root.
    for (const char* name : {"one", "two", "three"}) {
        tree()->setCurrentItem(root());
        window_->N_new_directClick();
        select(text("form1_newdirectname"));
        ASSERT_TRUE(Access::renameDirect(*window_, QLatin1String(name)));
    }
    select(QStringLiteral("two"));
    // The answers are the numbers of the message box buttons: 7 is No and 6 is Yes.
    answers_.messages.push_back(7);  // No: nothing is deleted
    window_->N_del_directClick();
    EXPECT_EQ(captions(root()).size(), 3);

    answers_.messages.push_back(6);
    window_->N_del_directClick();
    EXPECT_EQ(answers_.questions.back().caption, text("mess_err"));
    EXPECT_EQ(answers_.questions.back().number, pv::kMessQuestion);
    EXPECT_EQ(captions(root()), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    // "two" stood between the others; after its deletion the selection goes to the one before it.
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("one"));

    select(QStringLiteral("one"));
    answers_.messages.push_back(6);
    window_->N_del_directClick();
    EXPECT_EQ(tree()->currentItem(), root());  // the first child has no previous sibling
    // The reloads wrote the deletions; closing without a change writes nothing more.
    const std::string written = read(path);
    window_->N_closeClick();
    EXPECT_EQ(read(path), written);
    EXPECT_EQ(folderNames(path, "secret"), std::vector<std::string>{"three"});
}

TEST_F(MainWindowTest, InPlaceEditAsksBeforeRenaming) {
    start();
    create(scratch_ / "e.wp");
    window_->N_new_directClick();
    QTreeWidgetItem* node = select(text("form1_newdirectname"));
    std::size_t asked = 0;
    // No comes first because it leaves the old caption, and the second round starts from that.
    for (const int answer : {7, 6}) {
        answers_.messages.push_back(answer);
        window_->N_rename_directClick();
        // The tree makes its line edit only for the time of editing, so it has to be looked up
        // anew in each round.
        QWidget* editor = tree()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        // Selects the old caption, so that the typed name replaces it instead of being added to
        // it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        wstest::type(editor, QStringLiteral("Rome"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The question comes once the editor has closed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers_.messageTexts().size() == asked + 1; }));
        ++asked;
        EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_checkrenamefile"));
        EXPECT_EQ(node->text(0),
                  answer == 6 ? QStringLiteral("Rome") : text("form1_newdirectname"));
    }
    EXPECT_EQ(answers_.messageTexts().size(), 2u);
}

TEST_F(MainWindowTest, RootIsKnownByItsIndexInEveryLanguage) {
    // A caption that no delivered text uses. If the root were known by its caption, the commands
    // to delete and rename a folder would be enabled for it here.
    setOption("interface", "apptype", "Sammlung");
    setOption("option", "option_view_treeexpand", "two");
    start();
    create(scratch_ / "g.wp");
    ASSERT_TRUE(dv());
    EXPECT_EQ(root()->text(0), QStringLiteral("Sammlung"));
    EXPECT_FALSE(enabled("N_del_direct"));
    EXPECT_FALSE(enabled("N_rename_direct"));
    // A tree depth that is no number expands like the default 2.
    window_->N_new_directClick();
    select(text("form1_newdirectname"));
    window_->N_new_directClick();
    Access::reload(*window_);
    EXPECT_TRUE(root()->isExpanded());
    EXPECT_TRUE(root()->child(0)->isExpanded());
    EXPECT_TRUE(enabled("N_close"));
}

TEST_F(MainWindowTest, TreeExpansionFollowsTheSetting) {
    for (const char* depth : {"0", "1", "2"}) {
        setOption("option", "option_view_treeexpand", depth);
        start();
        // Each round needs a file name of its own, or New would find the container of the round
        // before.
        create(scratch_ / (std::string("x") + depth + ".wp"));
        window_->N_new_directClick();
        select(text("form1_newdirectname"));
        window_->N_new_directClick();
        // Adding a folder expands its parent by itself. The reload builds the tree again, so that
        // what is seen comes from the setting.
        Access::reload(*window_);
        // Depth 0 leaves the root closed, 1 opens the root, and 2 opens its child as well;
        // comparing the digit characters gives the same order.
        EXPECT_EQ(root()->isExpanded(), depth[0] >= '1') << depth;
        EXPECT_EQ(root()->child(0)->isExpanded(), depth[0] >= '2') << depth;
        // The shut-down writes the settings, so it has to be over before the next round changes
        // the option in the same file.
        window_.reset();
    }
}

TEST_F(MainWindowTest, SaveCopyRefusesTheContainerItselfAndAsksBeforeReplacing) {
    start();
    const std::string path = scratch_ / "s.wp";
    create(path);
    window_->N_new_directClick();
    // Read before the refused copy, to prove that the container was not overwritten by itself.
    const std::string container = read(path);

    answers_.paths.push_back(QString::fromStdString(scratch_ / "s"));  // becomes s.wp
    answers_.messages.push_back(1);
    window_->n_saveasClick();
    EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_saveasself"));
    EXPECT_EQ(read(path), container);

    const std::string copy = scratch_ / "copy.wp";
    pvtest::writeFile(copy, "old");
    answers_.paths.push_back(QString::fromStdString(copy));
    answers_.messages.push_back(7);
    window_->n_saveasClick();
    EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_outputcheck"));
    EXPECT_EQ(read(copy), "old");

    answers_.paths.push_back(QString::fromStdString(copy));
    answers_.messages.push_back(6);
    window_->n_saveasClick();
    // The folder was added without a save command, and the copy holds it all the same.
    EXPECT_EQ(folderNames(copy, "secret").size(), 1u);
    // The window goes on with the container it had; the copy does not become the open one.
    EXPECT_EQ(pv::gDVPath, path);
    EXPECT_EQ(label("L_path"), text("form1_l_path") + QString::fromStdString(path));
}

TEST_F(MainWindowTest, NewPasswordHoldsAcrossReloadAndReopen) {
    start();
    const std::string path = scratch_ / "p.wp";
    create(path, "old");
    window_->N_new_directClick();
    answers_.passwords.push_back(QStringLiteral("new"));
    window_->N_passwardClick();
    select(text("form1_newdirectname"));
    answers_.messages.push_back(6);
    // The deletion reloads the container, which works only if the reload uses the new password.
    // The compacting after it then rewrites the whole file.
    window_->N_del_directClick();  // deletes and reloads
    ASSERT_TRUE(dv());
    window_->N_manageClick();
    window_->N_closeClick();

    // One answer, for the error about the old password; opening with the new one must not need
    // any.
    answers_.messages.push_back(1);
    open(path, "old");
    EXPECT_FALSE(dv());
    open(path, "new");
    EXPECT_TRUE(dv());
}

TEST_F(MainWindowTest, MenuBarFollowsThePointer) {
    TForm1& w = start();
    QWidget* folderButton = w.control("sbmenu2");
    QWidget* pageButton = w.control("sbmenu3");
    QPoint pointer = folderButton->mapToGlobal(QPoint(10, 8));
    // The pointer is captured by reference, so changing the variable moves the mouse as the window
    // sees it.
    w.seams.cursorPos = [&pointer] { return pointer; };

    Access::sbmenuClick(w, 1);
    ASSERT_EQ(dropped_.size(), 1u);
    EXPECT_EQ(dropped_[0].first, w.menu("pm_system"));
    // The menu drops at a fixed place in the window, turned here into screen coordinates.
    EXPECT_EQ(dropped_[0].second, w.mapToGlobal(QPoint(80, 45)));
    EXPECT_TRUE(w.control("Image_menu1")->isVisibleTo(&w));

    // The first timer only notes which button the pointer is on; the second one opens the menu for
    // it, so calling them one by one shows both steps.
    Access::Timer1Timer(w);  // the pointer rests on the folder button
    EXPECT_EQ(Access::menuHover(w), 2);
    Access::Timer2Timer(w);
    ASSERT_EQ(dropped_.size(), 2u);
    EXPECT_EQ(dropped_[1].first, w.menu("pm_direct"));
    EXPECT_TRUE(w.control("Image_menu2")->isVisibleTo(&w));
    EXPECT_FALSE(w.control("Image_menu1")->isVisibleTo(&w));

    // The very edge of a button does not count as on it.
    pointer = pageButton->mapToGlobal(QPoint(0, 8));
    Access::Timer1Timer(w);
    EXPECT_EQ(Access::menuHover(w), 2);
    pointer = pageButton->mapToGlobal(QPoint(1, 8));
    Access::Timer1Timer(w);
    EXPECT_EQ(Access::menuHover(w), 3);

    // Ends the menu tracking and takes the highlight off the button.
    Access::clearmenu(w);
    EXPECT_FALSE(w.control("Image_menu2")->isVisibleTo(&w));
}

TEST_F(MainWindowTest, TrayRestoreAsksForThePasswordWhileAContainerIsOpen) {
    TForm1& w = start();
    create(scratch_ / "t.wp", "pw");
    // Set after start, which reports the tray as absent. Without a tray the window would only be
    // minimised and no password asked.
    w.seams.trayAvailable = [] { return true; };
    Access::minimizeToTray(w);
    EXPECT_FALSE(w.isVisible());

    // Three tries follow: a wrong password, a cancelled dialog and the right one. Only the last
    // may bring the window back.
    answers_.passwords.push_back(QStringLiteral("nope"));
    answers_.messages.push_back(1);
    Access::traymenu1Click(w);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_passwarderr"));
    // The wrong entry is only compared; it must not replace the password that the container was
    // opened with.
    EXPECT_EQ(pv::gDVPassword, "pw");

    answers_.passwords.push_back(std::nullopt);
    Access::traymenu1Click(w);
    EXPECT_FALSE(w.isVisible());

    answers_.passwords.push_back(QStringLiteral("pw"));
    Access::traymenu1Click(w);
    EXPECT_TRUE(w.isVisible());

    // Without a container, or with the lock off, nobody is asked.
    w.N_closeClick();
    Access::minimizeToTray(w);
    // Counted while the window is hidden and without a container, so that a question during the
    // restore would show as a difference.
    const auto asked = answers_.questions.size();
    Access::traymenu1Click(w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(answers_.questions.size(), asked);
}

TEST_F(MainWindowTest, WithoutATrayMinimisingKeepsTheWindowReachable) {
    TForm1& w = start();
    Access::minimizeToTray(w);
    // Hidden without a tray icon, the window would leave the user nothing to bring it back with,
    // so it is minimised in the ordinary way.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
}

TEST_F(MainWindowTest, TrayTipIsCutTo63Characters) {
    // The tip is made from this text; 70 characters go in and the first 63 must come out.
    setOption("interface", "form1_Label1", std::string(70, 'x').c_str());
    TForm1& w = start();
    EXPECT_EQ(Access::trayTip(w), QString(63, QLatin1Char('x')));
}

TEST_F(MainWindowTest, WindowButtonsSwapTheirPictures) {
    TForm1& w = start();
    Access::Image_normalClick(w);
    // Just one of the two pictures is visible at a time, and a click on it shows the other.
    EXPECT_FALSE(w.control("Image_normal")->isVisibleTo(&w));
    EXPECT_TRUE(w.control("Image_max")->isVisibleTo(&w));
    Access::Image_maxClick(w);
    EXPECT_TRUE(w.control("Image_normal")->isVisibleTo(&w));
    EXPECT_FALSE(w.control("Image_max")->isVisibleTo(&w));
}

TEST_F(MainWindowTest, ExitAsksAndNoKeepsTheWindow) {
    TForm1& w = start();
    QSignalSpy closed(&w, &TForm1::closed);
    answers_.messages.push_back(7);
    wstest::click(w.control("Image_exit"));  // the close picture asks too
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_checkexit"));
    // Ctrl+X outside the item list is Exit.
    answers_.messages.push_back(6);
    // The key goes to the tree because in the item list the same keys do not mean Exit.
    w.control("TreeDV")->setFocus();
    QTest::keyClick(w.control("TreeDV"), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, ViewOptionsAndSkinReachTheRunningWindow) {
    TForm1& w = start();
    EXPECT_TRUE(w.control("P_bar")->isVisibleTo(&w));
    EXPECT_TRUE(w.control("Panel_status")->isVisibleTo(&w));
    pv::gOptions.viewButton = "0";
    pv::gOptions.viewStatus = "0";
    pv::gOptions.viewButtonHint = "0";
    pv::gOptions.viewListView = "2";
    pv::gOptions.skinDefault = "1";
    // applyOption puts the global options into force, and optionsApplied then makes the running
    // window take them over. Both are needed before the checks.
    ASSERT_TRUE(pv::applyOption().ok());
    w.optionsApplied();
    EXPECT_FALSE(w.control("P_bar")->isVisibleTo(&w));
    EXPECT_FALSE(w.control("Panel_status")->isVisibleTo(&w));
    EXPECT_TRUE(w.toolButton("tb_open")->toolTip().isEmpty());
    EXPECT_FALSE(w.control("Panel14")->isVisibleTo(&w));
    EXPECT_EQ(qobject_cast<pv::ItemListView*>(w.control("ListViewDV"))->viewStyle(), 2);
    // The picture is compared as an image in the same pixel format, since equal pictures in
    // different formats do not count as equal.
    const QImage shown = static_cast<pv::BandPicture*>(qobject_cast<QLabel*>(w.control("Image1")))
                             ->picture()
                             .toImage();
    EXPECT_EQ(shown,
              QImage(QStringLiteral(":/skins/1/Image_1_1.png")).convertToFormat(shown.format()));

    pv::gOptions.viewListView = "4";  // no such style: list and header stay
    pv::applyOption();
    EXPECT_EQ(qobject_cast<pv::ItemListView*>(w.control("ListViewDV"))->viewStyle(), 2);
}

TEST_F(MainWindowTest, HiddenFolderPanelStaysNarrow) {
    TForm1& w = start();
    auto* box = qobject_cast<QCheckBox*>(w.control("CheckBox1"));
    box->click();
    // The panel may keep one pixel of width, so the check does not ask for exactly 0.
    EXPECT_LE(w.control("Panel10")->width(), 1);
    EXPECT_TRUE(label("Panel14").isEmpty());
    box->click();
    EXPECT_EQ(label("Panel14"), text("form1_panel14"));
}

TEST_F(MainWindowTest, TheHelpFileBesideTheProgramIsOpenedAndAMissingOneReported) {
    TForm1& w = start();
    std::vector<QUrl> opened;
    bool opens = true;
    // Takes the place of the desktop: the addresses are collected, and the variable captured by
    // reference decides whether opening succeeds.
    w.seams.openUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return opens;
    };
    const QString help = pv::gAppDir + pv::gAppName + QStringLiteral(".chm");
    // The help file lies beside the program and not in the scratch folder, so a file from an
    // earlier run is removed here and this test's own at the end.
    QFile::remove(help);
    answers_.messages.push_back(1);
    w.N_helpClick();
    EXPECT_EQ(answers_.messageTexts(), std::vector<QString>{text("form1_mess_helperr")});
    EXPECT_TRUE(opened.empty());

    pvtest::writeFile(help.toStdString(), "help");
    w.N_helpClick();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(help)});
    // Still the one message from the missing file: opening the existing one was silent.
    EXPECT_EQ(answers_.messageTexts().size(), 1u);
    // Nothing on the desktop opens it: said, not silently dropped.
    opens = false;
    answers_.messages.push_back(1);
    w.N_helpClick();
    EXPECT_EQ(answers_.messageTexts().size(), 2u);
    QFile::remove(help);
}

// Closes every quick-help window that shows up while it lives, counting them.
class QuickHelpWatch {
public:
    // A timer is used because it also fires inside the event loop of a modal dialog, when the
    // test's own code cannot go on until that dialog closes.
    QuickHelpWatch() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Other modal dialogs are left alone, so they can neither be closed by mistake nor
            // counted.
            if (!dialog || !dialog->inherits("Tform_quickhelp")) return;
            ++shown;
            dialog->reject();
        });
        poll_.start(10);
    }
    int shown = 0;

private:
    // As a member the timer ends with the object, so its function is not called once the counter
    // is gone.
    QTimer poll_;
};

TEST_F(MainWindowTest, QuickHelpOpensByItselfOnlyWhenAskedToAndAlwaysFromTheMenu) {
    for (const char* show : {"0", "1", ""}) {
        setOption("quickhelp", "showhelp", show);
        // Made before the window, so that it is already watching when the start-up timer opens the
        // help.
        QuickHelpWatch watch;
        start();
        QTest::qWait(600);  // the start-up timer runs after 200 ms
        // Only "1" opens the help by itself; an empty value counts as off, just like "0".
        EXPECT_EQ(watch.shown, std::string(show) == "1" ? 1 : 0) << show;
        window_->N_quickhelpClick();
        // The menu adds one showing whatever the setting: from 1 to 2 when it was on, and from 0
        // to 1 otherwise.
        EXPECT_EQ(watch.shown, std::string(show) == "1" ? 2 : 1) << show;
        window_.reset();
    }
}

TEST_F(MainWindowTest, ARenameEndedByClickingAnotherFolderIsJudgedForTheEditedFolder) {
    start();
    const std::string path = scratch_ / "r2.wp";
    create(path);
    for (const char* name : {"one", "two"}) {
        tree()->setCurrentItem(root());
        window_->N_new_directClick();
        ASSERT_TRUE(Access::renameDirect(*window_, QLatin1String(name)));
    }
    const struct {
        int answer;
        const char* after;                  // caption of the edited folder afterwards
    } cases[] = {{7, "one"}, {6, "Rome"}};  // No first: the folder is still "one" for Yes
    for (const auto& c : cases) {
        QTreeWidgetItem* edited = select(QStringLiteral("one"));
        QTreeWidgetItem* other = select(QStringLiteral("two"));
        ASSERT_TRUE(edited && other);
        // Looking up the second folder has selected it, so the first is made current again before
        // its edit starts.
        tree()->setCurrentItem(edited);
        tree()->setFocus();
        answers_.messages.push_back(c.answer);
        // The messages add up over both rounds, so the wait below looks for one more than there
        // were.
        const std::size_t asked = answers_.messageTexts().size();
        window_->N_rename_directClick();
        auto* editor = tree()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        editor->selectAll();
        wstest::type(editor, QStringLiteral("Rome"));
        // The edit ends by a click on the other folder: the selection moves first.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          tree()->visualItemRect(other).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers_.messageTexts().size() == asked + 1; }))
            << c.answer;
        EXPECT_EQ(answers_.messageTexts().back(), text("form1_mess_checkrenamefile"));
        // Gives later events time to arrive, so that a rename reaching the wrong folder after the
        // question would still be seen.
        QTest::qWait(50);
        EXPECT_EQ(edited->text(0), QLatin1String(c.after)) << c.answer;
        EXPECT_EQ(other->text(0), QStringLiteral("two")) << c.answer;
        // The click that ended the edit keeps its effect, and the question does not bring the
        // selection back to the edited folder.
        EXPECT_EQ(tree()->currentItem(), other) << c.answer;
    }
    // The accepted rename reached the container, the other folder kept its name.
    window_->N_saveClick();
    window_->N_closeClick();
    EXPECT_EQ(folderNames(path, "secret"), (std::vector<std::string>{"Rome", "two"}));
}

TEST_F(MainWindowTest, F2InTheTreeRenamesAFolderButNeverStartsOnTheRoot) {
    start();
    create(scratch_ / "k.wp");
    window_->N_new_directClick();
    // Drops the question asked while the container was made, so the check after the key on the
    // root starts from an empty record.
    answers_.questions.clear();
    tree()->setFocus();
    tree()->setCurrentItem(root());
    QTest::keyClick(tree(), Qt::Key_F2);
    EXPECT_FALSE(tree()->findChild<QLineEdit*>());
    EXPECT_TRUE(answers_.questions.empty());

    select(text("form1_newdirectname"));
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_F2);
    // The same key on an ordinary folder opens the editor, which shows that the root was refused
    // and the key was not simply ignored.
    EXPECT_TRUE(tree()->findChild<QLineEdit*>());
}

TEST_F(MainWindowTest, ANewFolderUnderACollapsedParentIsShownAndSelected) {
    start();
    create(scratch_ / "c.wp");
    window_->N_new_directClick();
    QTreeWidgetItem* parent = select(text("form1_newdirectname"));
    ASSERT_TRUE(Access::renameDirect(*window_, QStringLiteral("parent")));
    // Closed explicitly, so that the expansion checked below can only come from adding the folder.
    parent->setExpanded(false);
    window_->N_new_directClick();
    ASSERT_EQ(parent->childCount(), 1);
    EXPECT_TRUE(parent->isExpanded());
    EXPECT_EQ(tree()->currentItem(), parent->child(0));
    EXPECT_TRUE(enabled("N_rename_direct"));  // the menus follow the new selection
}

TEST_F(MainWindowTest, APressOnEmptySpaceOfTheTreeOrListEndsTheMenuTracking) {
    TForm1& w = start();
    create(scratch_ / "m.wp");
    auto* list = qobject_cast<pv::ItemListView*>(w.control("ListViewDV"));
    // The mouse events go to the viewports, as these are the widgets that receive them inside a
    // scrolling view.
    QWidget* places[] = {tree()->viewport(), list->currentView()->viewport()};
    for (QWidget* place : places) {
        // Starts the tracking anew for each place; the picture behind the button shows that it is
        // running.
        Access::sbmenuClick(w, 2);
        ASSERT_TRUE(w.control("Image_menu2")->isVisible());
        // Bottom right corner: no node and no row there.
        QTest::mousePress(place, Qt::LeftButton, {},
                          QPoint(place->width() - 3, place->height() - 3));
        QTest::mouseRelease(place, Qt::LeftButton, {},
                            QPoint(place->width() - 3, place->height() - 3));
        EXPECT_FALSE(w.control("Image_menu2")->isVisible())
            << place->parent()->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, FeedbackAndWebPageSayWhenNoProgramTakesThem) {
    TForm1& w = start();
    // The commands are held as pointers to members, so both run through the same checks with their
    // own address scheme and message.
    const struct {
        void (TForm1::*command)();
        const char* scheme;
        const char* message;
    } cases[] = {{&TForm1::N_mailClick, "mailto", "form1_mess_mailerr"},
                 {&TForm1::N_httpClick, "https", "form1_mess_httperr"}};
    for (const auto& c : cases) {
        for (const bool handled : {true, false}) {
            std::vector<QUrl> asked;
            // Set again in each round, as it refers to the variables of that round.
            w.seams.openUrl = [&](const QUrl& url) {
                asked.push_back(url);
                return handled;
            };
            answers_.questions.clear();
            // An answer is queued only when the desktop refuses the address, since a handled one
            // must not lead to a message.
            if (!handled) answers_.messages.push_back(1);
            (w.*c.command)();
            ASSERT_EQ(asked.size(), 1u) << c.scheme;
            EXPECT_EQ(asked[0].scheme(), QLatin1String(c.scheme));
            if (handled) {
                EXPECT_TRUE(answers_.questions.empty()) << c.scheme;
            } else {
                ASSERT_EQ(answers_.messageTexts().size(), 1u) << c.scheme;
                // Only the start is compared, because the message may go on after the delivered
                // text.
                EXPECT_TRUE(answers_.messageTexts()[0].startsWith(text(c.message))) << c.scheme;
                EXPECT_EQ(answers_.questions[0].number, pv::kMessError);
            }
        }
    }
}

TEST_F(MainWindowTest, DialogsAppearOverTheMainWindowWhereverItIs) {
    TForm1& w = start();
    // A maximised window would not follow the resize and move below.
    w.showNormal();
    w.resize(700, 500);
    w.move(120, 90);
    QTest::qWait(20);
    // The corner of the frame, title bar included, is the point that the dialogs' positions are
    // measured from.
    const QPoint corner = w.frameGeometry().topLeft();
    const struct {
        std::function<std::unique_ptr<QDialog>()> make;
        // The distance from the main window's corner. With that corner at 120, 90 the message box
        // opens at 379, 234, while the about window opens at the corner itself.
        QPoint offset;
    } cases[] = {
        {[] { return std::make_unique<Tform_about>(); }, {0, 0}},
        {[] { return std::make_unique<Tform_option>(); }, {0, 0}},
        {[] { return std::make_unique<Tform_editpass>(); }, {259, 144}},
        {[] { return std::make_unique<Tform_messbox>(); }, {259, 144}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        EXPECT_EQ(dialog->pos(), corner + c.offset) << dialog->metaObject()->className();
    }
    // Near the screen's edge the dialog stays whole on the screen.
    const QRect area = w.screen()->availableGeometry();
    // Only 100 pixels remain to the right and below, so a dialog placed at the window's corner
    // would reach beyond the screen.
    w.move(area.right() - 100, area.bottom() - 100);
    QTest::qWait(20);
    Tform_about about;
    about.show();
    EXPECT_TRUE(area.contains(about.frameGeometry())) << about.pos().x() << "," << about.pos().y();
}

TEST_F(MainWindowTest, TheProgramIconComesInEverySizeAsPng) {
    const std::vector<pv::platform::IconImage> icons = pv::platform::programIcons();
    ASSERT_EQ(icons.size(), 4u);
    for (const auto& icon : icons) {
        // The format is named, so data of another image type would not load, and the size check
        // would fail.
        const QImage image = QImage::fromData(QByteArray::fromStdString(icon.png), "PNG");
        EXPECT_EQ(image.size(), QSize(icon.size, icon.size)) << icon.size;
    }
}

TEST_F(MainWindowTest, ARecentContainerThatHasGoneIsNotSilentlyMadeAnew) {
    const std::string gone = scratch_ / "gone.wp";
    const std::string kept = scratch_ / "kept.wp";
    start();
    create(gone, "pg");
    window_->N_closeClick();
    create(kept, "pk");
    window_->N_closeClick();
    // The recent list is written at shut-down, so the window goes before the file does; the next
    // one then finds an entry without a file.
    window_.reset();
    std::filesystem::remove(gone);

    start();
    QMenu* system = window_->menu("pm_system");
    // The full path is in the tool tip, so entries are found by that. They are looked up anew each
    // time, as the list may change with every answer.
    auto entry = [&](const std::string& path) -> QAction* {
        for (QAction* a : system->actions()) {
            if (a->toolTip().toStdString() == path) return a;
        }
        return nullptr;
    };
    ASSERT_TRUE(entry(gone) && entry(kept));
    // An open container stays open while the user decides.
    answers_.passwords.push_back(QStringLiteral("pk"));
    entry(kept)->trigger();
    ASSERT_TRUE(dv());

    const struct {
        // Refusing both keeps the entry, so the second round can choose it again; refusing to
        // create but agreeing to forget takes it off the list.
        int create, forget;  // answers: 6 Yes, 7 No
        bool listed;         // still on the recent list afterwards
    } cases[] = {{7, 7, true}, {7, 6, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(entry(gone));
        answers_.questions.clear();
        answers_.messages = {c.create, c.forget};
        entry(gone)->trigger();
        ASSERT_EQ(answers_.messageTexts().size(), 2u);
        EXPECT_TRUE(answers_.messageTexts()[0].contains(text("form1_mess_filemissing")));
        EXPECT_TRUE(answers_.messageTexts()[0].contains(QString::fromStdString(gone)));
        EXPECT_EQ(answers_.questions[0].number, pv::kMessQuestion);
        EXPECT_EQ(answers_.messageTexts()[1], text("form1_mess_forgetrecent"));
        EXPECT_FALSE(std::filesystem::exists(gone));
        // The missing file is noticed before the open container is closed, so kept.wp is still in
        // use after either answer.
        EXPECT_EQ(pv::gDVPath, kept);
        EXPECT_TRUE(dv());
        EXPECT_EQ(entry(gone) != nullptr, c.listed);
        EXPECT_EQ(std::count(pv::gRecentFiles.begin(), pv::gRecentFiles.end(), gone),
                  c.listed ? 1 : 0);
    }
    // The shut-down writes the list once more; the forgotten path must not come back in any of the
    // three keys, while the other container stays listed.
    window_.reset();
    EXPECT_FALSE(pv::iniGet(settings_, "option", "file_1").value_or("").empty());
    for (const char* key : {"file_1", "file_2", "file_3"}) {
        EXPECT_NE(pv::iniGet(settings_, "option", key).value_or(""), gone) << key;
    }
}

TEST_F(MainWindowTest, AMissingFileFromTheCommandLineIsCreatedOnlyWhenConfirmed) {
    const std::string path = scratch_ / "asked.wp";
    // No to the question whether the missing file should be created.
    answers_.messages.push_back(7);
    start({QStringLiteral("pagevault"), QString::fromStdString(path)});
    ASSERT_EQ(answers_.questions.size(), 1u);  // no password, no second question
    EXPECT_EQ(answers_.questions[0].kind, "message");
    EXPECT_FALSE(dv());
    EXPECT_FALSE(std::filesystem::exists(path));

    answers_.questions.clear();
    answers_.messages.push_back(6);
    answers_.passwords.push_back(QStringLiteral("new"));
    start({QStringLiteral("pagevault"), QString::fromStdString(path)});
    ASSERT_EQ(answers_.questions.size(), 2u);
    EXPECT_EQ(answers_.questions[1].kind, "password");
    EXPECT_EQ(answers_.questions[1].number, pv::kPasswordTwice);  // a new password is typed twice
    ASSERT_TRUE(dv());
    window_->N_closeClick();
    // The typed password opens the file, and the container is new and holds no folder.
    EXPECT_EQ(folderNames(path, "new").size(), 0u);
}

TEST_F(MainWindowTest, NewContainerOverAnExistingOneSaysSoAndAsksItsPassword) {
    const std::string path = scratch_ / "there.wp";
    {
        pv::Status status;
        auto dv = pv::TDV::createNew(path, "old", &status);
        ASSERT_TRUE(dv);
        ASSERT_TRUE(dv->addFolder(-1, "inside").ok());
        ASSERT_TRUE(dv->flush().ok());
    }
    start();
    // Answers the notice that the container exists, which comes between the path and the password.
    answers_.messages.push_back(1);
    create(scratch_ / "there", "old");
    // The path, the notice and the password are the three questions, in this order. The typed name
    // gets its extension before the file is looked for, or the existing one would be missed.
    ASSERT_EQ(answers_.questions.size(), 3u);
    EXPECT_EQ(answers_.questions[1].text, text("form1_mess_containerexists"));
    EXPECT_EQ(answers_.questions[1].number, pv::kMessInformation);
    EXPECT_EQ(answers_.questions[2].kind, "password");
    EXPECT_EQ(answers_.questions[2].number, pv::kPasswordOnce);  // the open mode: asked once
    ASSERT_TRUE(dv());
    EXPECT_EQ(captions(root()), QStringList{QStringLiteral("inside")});
}

TEST_F(MainWindowTest, CompactRewritesTheFileWithoutItsGaps) {
    start();
    const std::string path = scratch_ / "gaps.wp";
    create(path);
    const std::string page = scratch_ / "page.htm";
    // Large enough for its gap to stand out clearly from the small changes in the rest of the
    // file.
    pvtest::writeFile(page, std::string(64 * 1024, 'x'));
    pv::TDV::AddFileArgs args;
    args.sourcePath = page;
    int index = -1;
    ASSERT_TRUE(dv()->addFile(args, &index).ok());
    // Deleting only frees the space inside the file: after the save the gap is counted by gapBytes
    // but the file has not shrunk.
    dv()->deleteEntry(index);
    window_->N_saveClick();
    answers_.questions.clear();
    const auto before = std::filesystem::file_size(path);
    ASSERT_GT(dv()->gapBytes(), 0u);

    window_->N_manageClick();
    EXPECT_TRUE(answers_.questions.empty());
    // The page was 65536 bytes long, and the file has to lose more than 61440, which leaves 4096
    // bytes of play for other parts of the file.
    EXPECT_LT(std::filesystem::file_size(path), before - 60 * 1024);
    EXPECT_EQ(dv()->gapBytes(), 0u);
    window_->N_closeClick();
    // The compacted file still opens with its password, and it never had a folder.
    EXPECT_TRUE(folderNames(path, "secret").empty());
}

TEST_F(MainWindowTest, PageCommandsExportRenameAndDeleteTheListedPages) {
    start();
    const std::string path = scratch_ / "pages.wp";
    create(path);
    int travel = -1;
    ASSERT_TRUE(dv()->addFolder(-1, "Travel", &travel).ok());
    // Two pages, each with a folder of files beside it, so that the exports can show whether these
    // come along.
    for (const char* own : {"a", "b"}) {
        pvtest::writeFile(scratch_ / (std::string("web/") + own + ".htm"), own);
        pvtest::writeFile(scratch_ / (std::string("web/") + own + ".files/x.css"), "css");
        pv::TDV::AddFileArgs args;
        args.folder = travel;
        args.sourcePath = scratch_ / (std::string("web/") + own + ".htm");
        ASSERT_TRUE(dv()->addFile(args).ok());
    }
    window_->N_saveClick();
    // The pages went straight into the engine, so the window shows them only after a reload.
    Access::reload(*window_);
    select(QStringLiteral("Travel"));
    auto* list = qobject_cast<pv::ItemListView*>(window_->control("ListViewDV"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 2);
    answers_.questions.clear();

    // Rename in place: the command opens the caption's editor, its end renames.
    list->selectRow(0);
    window_->action(pv::Command::N_rename_file)->trigger();
    auto* editor = list->currentView()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("z.htm"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The rename may follow only after the editor has closed, so up to 20 rounds of events are
    // handled while waiting for the new caption.
    for (int i = 0; i < 20 && list->caption(0) != QStringLiteral("z.htm"); ++i) {
        QApplication::processEvents();
    }
    EXPECT_EQ(list->caption(0), QStringLiteral("z.htm"));
    // The new name has to be in the container's directory as well, not just in the list.
    EXPECT_NE(dv()->directory().indexOfMainItem("Travel/z.htm"), -1);
    EXPECT_FALSE(dv()->changed()) << "saved at once";

    // Export of the selected page, and of the selected folder.
    std::filesystem::create_directories(scratch_ / "out");
    list->selectRow(0);
    answers_.paths.push_back(QString::fromStdString(scratch_ / "out/z.htm"));
    window_->action(pv::Command::N_output_file)->trigger();
    // The content is still that of page a, which tells that the renamed page was exported and not
    // the other one.
    EXPECT_EQ(read(scratch_ / "out/z.htm"), "a");
    // Renaming the page does not rename the folder of its files; the export writes it under its
    // old name.
    EXPECT_EQ(read(scratch_ / "out/a.files/x.css"), "css");
    answers_.paths.push_back(QString::fromStdString(scratch_ / "out"));
    window_->action(pv::Command::N_output_direct)->trigger();
    // The folder's own name becomes a folder under the chosen one.
    EXPECT_EQ(read(scratch_ / "out/Travel/b.htm"), "b");
    EXPECT_EQ(read(scratch_ / "out/Travel/a.files/x.css"), "css");
    EXPECT_TRUE(answers_.messageTexts().empty());

    // Delete after the question; the folder is shown again after the reload.
    list->selectRow(1);
    answers_.messages.push_back(Tform_messbox::kYes);
    window_->action(pv::Command::N_del_file)->trigger();
    EXPECT_EQ(answers_.messageTexts(), std::vector<QString>{text("form1_mess_checkdelfile")});
    ASSERT_NE(tree()->currentItem(), nullptr);
    // The deletion reloads the container, so this shows that the window finds the same folder
    // again and does not fall back to the root.
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Travel"));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->caption(0), QStringLiteral("z.htm"));
    window_->N_closeClick();
}

TEST_F(MainWindowTest, ARenameEndedByAClickOnAnotherFolderKeepsTheTypedName) {
    start();
    const std::string path = scratch_ / "pages.wp";
    create(path);
    int travel = -1;
    ASSERT_TRUE(dv()->addFolder(-1, "Travel", &travel).ok());
    ASSERT_TRUE(dv()->addFolder(-1, "Home").ok());
    pvtest::writeFile(scratch_ / "web/a.htm", "a");
    pv::TDV::AddFileArgs args;
    args.folder = travel;
    args.sourcePath = scratch_ / "web/a.htm";
    ASSERT_TRUE(dv()->addFile(args).ok());
    window_->N_saveClick();
    Access::reload(*window_);
    select(QStringLiteral("Travel"));
    auto* list = qobject_cast<pv::ItemListView*>(window_->control("ListViewDV"));
    ASSERT_EQ(list->rowCount(), 1);
    list->selectRow(0);
    window_->action(pv::Command::N_rename_file)->trigger();
    auto* editor = list->currentView()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The focus can move from the editor to the tree only in an active window, and that move is
    // what ends the edit.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    editor->setFocus();
    editor->setText(QStringLiteral("z.htm"));

    // The click moves the focus, which ends the edit, and lists another folder.
    QTreeWidgetItem* home = nullptr;
    // Looked up without select, since selecting the folder here would already end the edit before
    // the click.
    for (int i = 0; i < root()->childCount(); ++i) {
        if (root()->child(i)->text(0) == QStringLiteral("Home")) home = root()->child(i);
    }
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                      tree()->visualItemRect(home).center());
    // As the list shows another folder by now, the wait looks for the new name in the container
    // itself.
    for (int i = 0; i < 20 && dv()->directory().indexOfMainItem("Travel/z.htm") == -1; ++i) {
        QApplication::processEvents();
    }

    EXPECT_EQ(tree()->currentItem(), home);
    // The name goes to the page in Travel, where the edit began, although Home is the selected
    // folder when it ends.
    EXPECT_NE(dv()->directory().indexOfMainItem("Travel/z.htm"), -1);
    EXPECT_EQ(dv()->directory().indexOfMainItem("Travel/a.htm"), -1);
    EXPECT_FALSE(dv()->changed()) << "saved at once";
    EXPECT_TRUE(answers_.messageTexts().empty());
}

TEST_F(MainWindowTest, SaveWritesTheChangeWhileTheContainerStaysOpen) {
    start();
    const std::string path = scratch_ / "saved.wp";
    create(path);
    window_->N_new_directClick();
    // Read with the new folder still unsaved, so the later comparison shows that the save wrote
    // something.
    const std::string before = read(path);
    window_->N_saveClick();
    ASSERT_TRUE(dv());
    EXPECT_FALSE(dv()->changed());
    EXPECT_NE(read(path), before);
    // A copy of the file as it is now, while the window keeps it open, holds the folder.
    const std::string copy = scratch_ / "copy-of-saved.wp";
    // The copy is opened instead of the file itself, which the window still holds open.
    std::filesystem::copy_file(path, copy);
    EXPECT_EQ(folderNames(copy, "secret").size(), 1u);
    // A finished save leaves no backup; one that stayed would be taken for an interrupted change
    // at the next open.
    EXPECT_FALSE(std::filesystem::exists(pv::backupPathFor(path)));
}

TEST_F(MainWindowTest, AFailedRecoveryKeepsTheContainerClosedAndItsBackup) {
    const std::string path = scratch_ / "stuck.wp";
    {
        pv::Status status;
        auto dv = pv::TDV::createNew(path, "pw", &status);
        ASSERT_TRUE(dv);
        ASSERT_TRUE(dv->flush().ok());
    }
    // A backup that cannot be put back: a folder where the file should be.
    std::filesystem::create_directory(pv::backupPathFor(path));
    const std::string before = read(path);
    start();
    answers_.messages.push_back(1);
    // The queued password is of no use here, as the open has to stop at the recovery.
    open(path, "pw");
    EXPECT_FALSE(dv());
    EXPECT_TRUE(enabled("N_open"));
    EXPECT_FALSE(enabled("N_save"));
    ASSERT_EQ(answers_.messageTexts().size(), 1u);
    EXPECT_EQ(answers_.questions.back().number, pv::kMessError);
    EXPECT_TRUE(std::filesystem::is_directory(pv::backupPathFor(path)));
    // Neither the container nor what lies in the backup's place may be touched by the failed
    // attempt.
    EXPECT_EQ(read(path), before);
}

TEST_F(MainWindowTest, ARefusedPasswordChangeKeepsThePreviousPassword) {
    start();
    const std::string path = scratch_ / "refused.wp";
    create(path, "old");
    window_->N_new_directClick();
    // With 19 characters this is more than a password may have, so the change is refused with one
    // message.
    answers_.passwords.push_back(QStringLiteral("far too long for it"));
    answers_.messages.push_back(1);
    window_->N_passwardClick();
    ASSERT_EQ(answers_.messageTexts().size(), 1u);
    // The password in memory must still be the one the file was written with, or the reload below
    // could not open it.
    EXPECT_EQ(pv::gDVPassword, "old");
    // A reload opens with the password the file holds.
    Access::reload(*window_);
    ASSERT_TRUE(dv());
    window_->N_closeClick();
    EXPECT_EQ(folderNames(path, "old").size(), 1u);
}

TEST_F(MainWindowTest, TrayRestoreWithTheLockOffAsksNothingWhileAContainerIsOpen) {
    // Set before start, as the window takes its options from the settings at that time.
    setOption("option", "option_safe_hidelock", "0");
    TForm1& w = start();
    create(scratch_ / "unlocked.wp", "pw");
    w.seams.trayAvailable = [] { return true; };
    Access::minimizeToTray(w);
    ASSERT_FALSE(w.isVisible());
    // The password was already asked for once when the container was made, so the count is
    // compared and not expected to be zero.
    const auto asked = answers_.questions.size();
    Access::traymenu1Click(w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(answers_.questions.size(), asked);
    EXPECT_TRUE(dv());
}

TEST_F(MainWindowTest, ChoosingTheLanguageReplacesOnlyTheTextsAndTheWindowFollows) {
    // Two settings that are not texts of the interface get values of their own here, to show that
    // the change of language leaves them alone.
    setOption("option", "option_view_treeexpand", "3");
    setOption("quickhelp", "help_1", "my own page");
    TForm1& w = start();
    const QString englishNew = w.action("N_new")->text();
    Tform_option dialog;
    // The dialog looks for the language files in this folder.
    dialog.setProgramFolder(QStringLiteral(PAGEVAULT_DATA_DIR));
    // As the listener the window is told when the settings are applied, which is how its menus get
    // the new texts.
    dialog.setListener(&w);
    dialog.FormShow();
    auto* languages = qobject_cast<QComboBox*>(dialog.control("ComboBox3"));
    ASSERT_TRUE(languages);
    EXPECT_EQ(languages->currentData().toString(), QStringLiteral("en"));
    // Chosen by the stored code and not by position, so the order of the languages in the box does
    // not matter.
    languages->setCurrentIndex(languages->findData(QStringLiteral("zh")));
    wstest::click(dialog.control("Label_b2"));  // Apply

    pv::IniDocument chinese;
    ASSERT_TRUE(pv::IniDocument::load(PAGEVAULT_DATA_DIR "/Pagevault.zh.ini", &chinese).ok());
    // The fallback differs from an empty text, so a key missing from both sides would not pass as
    // equal.
    EXPECT_EQ(pv::getText("form1_N_new"), chinese.get("interface", "form1_N_new").value_or("?"));
    EXPECT_EQ(w.action("N_new")->text().toStdString(), pv::getText("form1_N_new"));
    // Makes sure that the two languages really differ for this key; otherwise the checks above
    // could pass without a change.
    EXPECT_NE(w.action("N_new")->text(), englishNew);
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.control("language"))->text().toStdString(),
              pv::getText("form_option_language"));
    EXPECT_EQ(pv::iniGet(settings_, "option", "option_view_treeexpand").value_or(""), "3");
    EXPECT_EQ(pv::iniGet(settings_, "quickhelp", "help_1").value_or(""), "my own page");

    // Shown again, the dialog finds the language the texts are in.
    Tform_option again;
    again.setProgramFolder(QStringLiteral(PAGEVAULT_DATA_DIR));
    again.FormShow();
    EXPECT_EQ(qobject_cast<QComboBox*>(again.control("ComboBox3"))->currentData().toString(),
              QStringLiteral("zh"));
}

TEST_F(MainWindowTest, EveryMenuItemIsOneCommandAndEveryCommandHasItsItem) {
    TForm1& w = start();
    // Collects the menu items in the first loop; the second one then checks that no command is
    // missing from them.
    std::set<QAction*> items;
    for (const char* name : {"pm_system", "pm_direct", "PM_file", "pm_help", "TrayPopMenu"}) {
        for (QAction* a : w.menu(QLatin1String(name))->actions()) {
            // Separators and the entries for recent containers are not commands, so they have none
            // to be looked up.
            if (a->isSeparator() || a->objectName().startsWith(QLatin1String("history_"))) continue;
            const auto command = pv::commandNamed(a->objectName().toStdString());
            ASSERT_TRUE(command.has_value()) << a->objectName().toStdString();
            // The way goes from the item's name to the command and back to the action, and it has
            // to end at the same object; a second item with that name would fail here.
            EXPECT_EQ(w.action(*command), a) << a->objectName().toStdString();
            items.insert(a);
        }
    }
    const std::vector<std::string>& keys = pv::interfaceTextKeys();
    for (pv::Command command : pv::allCommands()) {
        EXPECT_TRUE(items.count(w.action(command))) << pv::commandName(command);
        // Its caption is a text, delivered in every language.
        const std::string key = std::string("form1_") + pv::commandName(command);
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    }
}

// Every menu item and tool button shows what enabledCommands gives for the
// window's state, whichever change brought the window into it.
TEST_F(MainWindowTest, CommandsFollowTheRuleThroughEveryChangeOfState) {
    TForm1& w = start();
    // Compares each command with the rule for the given state, and then ten tool buttons with the
    // command of the same name. The step's text tells in a failure which change was not followed.
    auto expectState = [&](const char* step, const pv::CommandState& state) {
        const pv::CommandSet enabled = pv::enabledCommands(state);
        for (pv::Command command : pv::allCommands()) {
            EXPECT_EQ(w.action(command)->isEnabled(), enabled.contains(command))
                << step << ": " << pv::commandName(command);
        }
        for (const char* button : {"new", "open", "save", "close", "new_direct", "del_direct",
                                   "open_files", "input_file", "del_file", "output_file"}) {
            EXPECT_EQ(w.toolButton(QStringLiteral("tb_") + QLatin1String(button))->isEnabled(),
                      w.action(QStringLiteral("N_") + QLatin1String(button))->isEnabled())
                << step << ": tb_" << button;
        }
    };
    using pv::TreeSelection;
    // The default state: no container, nothing selected in the tree and no page selected.
    expectState("start", {});
    const std::string path = scratch_ / "states.wp";
    create(path);
    expectState("new container", {true, TreeSelection::root, false});

    const std::string page = scratch_ / "page.htm";
    pvtest::writeFile(page, "<html></html>");
    pv::TDV::AddFileArgs args;
    args.sourcePath = page;
    // Added without a folder, so the page lies at the root.
    ASSERT_TRUE(dv()->addFile(args, nullptr).ok());
    Access::reload(w);
    // No row was selected by the test, yet the page commands are on: showing a folder that holds
    // pages selects one.
    expectState("a page at the root", {true, TreeSelection::root, true});
    auto* list = qobject_cast<pv::ItemListView*>(w.control("ListViewDV"));
    // Takes away the row's selection while the tree stays at the root, so that only the last part
    // of the state changes.
    list->findChild<QAbstractItemView*>()->clearSelection();
    expectState("no row selected", {true, TreeSelection::root, false});
    list->selectRow(0);
    expectState("the row selected again", {true, TreeSelection::root, true});

    w.N_new_directClick();
    select(text("form1_newdirectname"));
    expectState("an empty folder", {true, TreeSelection::folder, false});
    tree()->setCurrentItem(root());
    // The root lists its page again, and with it comes a selected row.
    expectState("back at the root", {true, TreeSelection::root, true});

    w.N_closeClick();
    expectState("closed", {});
    open(path, "secret");
    expectState("opened again", {true, TreeSelection::root, true});
}

TEST_F(MainWindowTest, SettingsThatCannotBeKeptAreNotReportedAgainAtShutDown) {
    for (const bool kept : {true, false}) {
        // The folder does not exist, so writing the settings at shut-down has to fail in both
        // rounds.
        pv::setSettingsPath(scratch_ / "no-such-folder/Pagevault.ini");
        pv::setSettingsKept(kept);
        start();
        answers_.questions.clear();
        // A message is due only while the settings still count as kept; in the other round a
        // queued answer would stay unused.
        if (kept) answers_.messages.push_back(1);
        window_.reset();  // shut-down writes the settings, which fails
        // The flag is global, so it is put back once the window is gone; before that it would
        // change the shut-down under test.
        pv::setSettingsKept(true);
        EXPECT_EQ(answers_.messageTexts().size(), kept ? 1u : 0u) << kept;
    }
}

}  // namespace
