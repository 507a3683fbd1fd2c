// Exporting, deleting and renaming the pages of the item list, driven through
// the answer seam on a real container in a scratch folder, with the delivered
// English texts as settings file.

#include "items/item_export.h"

#include "dv_test_access.h"
#include "items_fixture.h"
#include "workspace/dialog_codes.h"
#include "workspace/folder_tree.h"
#include "workspace/form_message.h"
#include "workspace/form_messbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pvtest::readFile;
using pvtest::snapshotTree;
using pvtest::writeFile;

// Answers for the scripted message boxes: kYes lets a replacement or a deletion go ahead, kNo
// leaves the disk and the container as they are.
constexpr int kYes = Tform_messbox::kYes;
constexpr int kNo = Tform_messbox::kNo;

// Adds a private data folder and shorter helpers to the shared fixture. A test lays pages on disk,
// stores them with folder() and page(), shows a folder, queues answers in answers_ and then runs
// the command. Afterwards answers_.questions holds what was asked, in order.
class ItemExportTest : public pvtest::ItemsFixture {
protected:
    // The variable is set before the base set-up runs, so whatever that starts already sees the
    // scratch data folder. With the order turned round, early readers could pick up the user's
    // real one.
    void SetUp() override {
        // The trash of a replaced export folder stays in the scratch folder.
        oldDataHome_ = qgetenv("XDG_DATA_HOME");
        // This changes the environment of the whole test process, hence the saved value. A
        // variable that was unset reads back as an empty string, which the XDG base directory
        // rules treat like an unset one.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(scratch_ / "data"));
        ItemsFixture::SetUp();
    }
    // Mirrors SetUp: the base is torn down while the variable still points into the scratch
    // folder, and the old value comes back last.
    void TearDown() override {
        ItemsFixture::TearDown();
        qputenv("XDG_DATA_HOME", oldDataHome_);
    }

    // Builds the full name from the parent's entry and stores the folder under it: with "Travel"
    // as parent, "Italy" becomes "Travel/Italy". A parent of -1 means the root. This declaration
    // hides the base class's folder(), so the call below must name the base. The index it gives
    // back serves as parent for deeper folders and for page().
    int folder(int parent, const std::string& name) {
        return ItemsFixture::folder(
            pv::folderNameIn(pv::withoutTrailingSlash(dv().directory().nameAt(parent)), name));
    }
    // Stores the disk page web/<own> (with web/<own without extension>.files
    // when it is there) in folder.
    int page(int folder, const std::string& own) { return storePage(folder, own); }

    // The value found before the test, put back by TearDown.
    QByteArray oldDataHome_;
};

// ---------------------------------------------------------------- one page

TEST_F(ItemExportTest, ARenamedPageIsExportedWithItsCompanionFolderUnderTheStoredName) {
    // diskPage lays down more than the page: beside web/rome.htm stands a companion folder
    // web/rome.files, which page() stores along with it.
    diskPage("rome.htm", "<p>Rome</p>");
    const int travel = folder(-1, "Travel");
    page(travel, "rome.htm");
    show(travel);
    // One object serves the rename and the export, so the export below must work from the new name
    // and not from anything kept from before.
    pv::ItemExport items(host_);

    // The typed caption goes in by reference and doubles as the answer: a refused name is
    // overwritten with the old caption, an accepted one stays as typed.
    QString edited = QStringLiteral("roma.htm");
    items.ListViewDVEdited(rowOf(QStringLiteral("rome.htm")), edited);
    EXPECT_EQ(edited, QStringLiteral("roma.htm"));
    EXPECT_TRUE(answers_.questions.empty());
    EXPECT_FALSE(dv().changed()) << "a rename is saved at once";
    // A backup still on disk would mean that the change had not been saved.
    EXPECT_FALSE(fs::exists(dv().backupPath()));
    EXPECT_EQ(list_.caption(0), QStringLiteral("roma.htm"));
    EXPECT_EQ(listChanges_, 1);

    fs::create_directories(at("out"));
    select({QStringLiteral("roma.htm")});
    // Path answers are used up in the order the dialogs appear, so this one meets the save dialog
    // that outputFile opens.
    answers_.paths.push_back(path("out/roma.htm"));
    items.outputFile();
    // An assertion that stops the test, because the next line takes a reference to the first
    // question.
    ASSERT_EQ(answers_.questions.size(), 1u);
    const ScriptedAnswers::Question& save = answers_.questions[0];
    EXPECT_EQ(save.kind, "save");
    EXPECT_EQ(save.text, QStringLiteral("选择文件"));
    EXPECT_EQ(save.caption, QStringLiteral("html FILES (*.htm);;html FILES (*.html)"));
    EXPECT_EQ(save.preset, QStringLiteral("roma.htm"));
    EXPECT_EQ(readFile(at("out/roma.htm")), "<p>Rome</p>");
    // Renaming changes the page's own name and nothing else. Its bytes stay the same, so a link in
    // them to rome.files still needs the folder under that name; a roma.files would break it.
    EXPECT_EQ(snapshotTree(at("out/rome.files")), snapshotTree(at("web/rome.files")));
    EXPECT_FALSE(fs::exists(at("out/roma.files")));
}

// Combines the outcomes one row can have in a single run, to show that a cancel or a refusal ends
// that row and not the whole export.
TEST_F(ItemExportTest, EachSelectedRowGetsItsOwnDialogAndAnExistingFileIsReplacedOnlyOnYes) {
    // Each page's content is its own name, so reading a target file tells which page was written
    // there.
    for (const char* own : {"a.htm", "b.htm", "c.htm", "d.htm"}) diskPage(own, own);
    const int f = folder(-1, "F");
    for (const char* own : {"a.htm", "b.htm", "c.htm", "d.htm"}) page(f, own);
    show(f);
    writeFile(at("out/b.htm"), "old b");
    writeFile(at("out/c.htm"), "old c");
    // The selection is made in the order d, a, b, c on purpose: the dialogs must follow the rows
    // of the list, not the order of selecting.
    select({QStringLiteral("d.htm"), QStringLiteral("a.htm"), QStringLiteral("b.htm"),
            QStringLiteral("c.htm")});
    // One path for each dialog, in row order; the null string stands for a cancelled dialog. Just
    // b and c find a file in their way, so two message answers are enough: No for b, Yes for c.
    answers_.paths = {QString(), path("out/b.htm"), path("out/c.htm"), path("out/d.htm")};
    answers_.messages = {kNo, kYes};
    pv::ItemExport(host_).outputFile();

    // Rows from the first to the last: a cancelled, b kept, c replaced, d written.
    std::vector<QString> presets;
    // The log holds save dialogs and message boxes mixed in the order they appeared, so the kind
    // has to be picked out.
    for (const auto& q : answers_.questions) {
        if (q.kind == "save") presets.push_back(q.preset);
    }
    EXPECT_EQ(presets, (std::vector<QString>{QStringLiteral("a.htm"), QStringLiteral("b.htm"),
                                             QStringLiteral("c.htm"), QStringLiteral("d.htm")}));
    EXPECT_FALSE(fs::exists(at("out/a.htm")));
    EXPECT_EQ(readFile(at("out/b.htm")), "old b");
    EXPECT_EQ(readFile(at("out/c.htm")), "c.htm");
    EXPECT_EQ(readFile(at("out/d.htm")), "d.htm");
    // Two questions for four rows: a was cancelled before a target was known, and d's target was
    // free.
    ASSERT_EQ(answers_.messageTexts().size(), 2u);
    for (const auto& q : answers_.questions) {
        if (q.kind != "message") continue;
        EXPECT_EQ(q.text, text("form1_mess_outputcheck"));
        EXPECT_EQ(q.caption, text("mess_check"));
        EXPECT_EQ(q.number, pv::kMessQuestion);
    }
}

// The failure is provoked at the companion folder and not at the page itself: out/a.htm can be
// written, but a folder a.files cannot be made where a file has that name.
TEST_F(ItemExportTest, APageTheDiskRefusesIsNamedAndTheNextOneIsStillWritten) {
    diskPage("a.htm", "a");
    diskPage("b.htm", "b");
    const int f = folder(-1, "F");
    page(f, "a.htm");
    page(f, "b.htm");
    show(f);
    // A plain file stands where a.htm's companion folder would go.
    writeFile(at("out/a.files"), "in the way");
    select({QStringLiteral("a.htm"), QStringLiteral("b.htm")});
    answers_.paths = {path("out/a.htm"), path("out/b.htm")};
    // The fallback answers message boxes for which no queued answer is left. That way an
    // unexpected second message would show in the count below.
    answers_.messageFallback = pv::kMessError;
    pv::ItemExport(host_).outputFile();

    const std::vector<QString> messages = answers_.messageTexts();
    ASSERT_EQ(messages.size(), 1u);
    // The message begins with the delivered text and goes on with details, so its start and the
    // stored name F/a.htm are checked apart. The full name tells the user which container entry
    // failed, not merely which disk path.
    EXPECT_TRUE(messages[0].startsWith(text("form1_mess_outputfileerr")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("F/a.htm"))) << messages[0].toStdString();
    for (const auto& q : answers_.questions) {
        if (q.kind == "message") {
            EXPECT_EQ(q.caption, text("mess_err"));
        }
    }
    EXPECT_EQ(readFile(at("out/b.htm")), "b");
    // The companion files of b arrive too, so the failure of a has not cut short the work on the
    // next row.
    EXPECT_EQ(readFile(at("out/b.files/img/b.gif")), "b picture");
}

// Both commands share the rule that an empty selection means silence: no dialog, no message, no
// opened editor.
TEST_F(ItemExportTest, WithNothingSelectedExportAndRenameAskNothing) {
    diskPage("a.htm", "a");
    page(-1, "a.htm");
    show(-1);
    // The page stays in the list and merely loses its selection, so the silence comes from the
    // empty selection and not from an empty list.
    list_.selectionModel()->clearSelection();
    pv::ItemExport items(host_);
    items.outputFile();
    items.startRename();
    EXPECT_TRUE(answers_.questions.empty());
    // startRename would open an editor in the list rather than a dialog, which the question log
    // cannot show; the focus is looked at instead.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// ---------------------------------------------------------------- folders

class FolderExportTest : public ItemExportTest {
protected:
    // The base set-up comes first because storing folders and pages needs the open container.
    // Folders are added from the outside in, since each one needs its parent's index.
    void SetUp() override {
        ItemExportTest::SetUp();
        // Travel/rome.htm, Travel/Italy/venice.html and deep.htm, top.htm at the root.
        diskPage("rome.htm", std::string(5000, 'r'));
        diskPage("venice.html", "venice");
        diskPage("deep.htm", "deep");
        diskPage("top.htm", "top");
        travel_ = folder(-1, "Travel");
        const int italy = folder(travel_, "Italy");
        const int deep = folder(italy, "Deep");
        page(travel_, "rome.htm");
        page(italy, "venice.html");
        page(deep, "deep.htm");
        page(-1, "top.htm");
        // The target exists but is empty, so whatever a test finds in it came from that test or
        // from the export.
        fs::create_directories(at("out"));
    }
    // What an export of Travel must write.
    void expectTravelIn(const std::string& dir) {
        // Long enough content to notice a page that was cut short, compared byte for byte.
        EXPECT_EQ(readFile(dir + "/rome.htm"), std::string(5000, 'r'));
        EXPECT_EQ(snapshotTree(dir + "/rome.files"), snapshotTree(at("web/rome.files")));
        EXPECT_EQ(readFile(dir + "/Italy/venice.html"), "venice");
        // The companion folder of a .html page drops that whole extension as well: venice.html
        // goes with venice.files.
        EXPECT_EQ(snapshotTree(dir + "/Italy/venice.files"), snapshotTree(at("web/venice.files")));
        EXPECT_EQ(readFile(dir + "/Italy/Deep/deep.htm"), "deep");
        // top.htm lies beside Travel at the root and must not slip into an export of Travel.
        EXPECT_FALSE(fs::exists(dir + "/top.htm"));
    }
    int travel_ = -1;
};

TEST_F(FolderExportTest, TheFolderCommandWritesTheSelectedFolderWithItsSubFolders) {
    // The command takes no argument; folder_ plays the part of the folder selected in the window.
    folder_ = travel_;
    // The trailing slash imitates a folder dialog that returns one; the result must still be
    // out/Travel.
    answers_.paths.push_back(path("out") + QLatin1Char('/'));
    pv::ItemExport(host_).outputSelectedDirectory();
    ASSERT_EQ(answers_.questions.size(), 1u);
    EXPECT_EQ(answers_.questions[0].kind, "folder");
    EXPECT_EQ(answers_.questions[0].text, text("form1_caption_outputdirectory"));
    expectTravelIn(at("out/Travel"));
    EXPECT_FALSE(dv().changed()) << "an export leaves the container as it was";
}

TEST_F(FolderExportTest, TheRootIsWrittenIntoAFolderNamedAfterTheProgram) {
    // An index of -1 exports the root, which has no name of its own to call the disk folder by.
    // The last argument permits a question before an existing folder is replaced; as out/Pagevault
    // does not exist yet, none comes.
    ASSERT_TRUE(pv::ItemExport(host_).outputDirectory(path("out"), -1, true));
    EXPECT_EQ(readFile(at("out/Pagevault/top.htm")), "top");
    expectTravelIn(at("out/Pagevault/Travel"));
    EXPECT_TRUE(answers_.questions.empty());
}

TEST_F(FolderExportTest, ACancelledOrBlankFolderChoiceDoesNothing) {
    folder_ = travel_;
    // One answer for each of the two calls below: a null string for a cancel, then a path of
    // blanks, which must not be taken for a folder of that name.
    answers_.paths = {QString(), QStringLiteral("   ")};
    pv::ItemExport items(host_);
    items.outputSelectedDirectory();
    items.outputSelectedDirectory();
    EXPECT_TRUE(fs::is_empty(at("out")));
    EXPECT_EQ(answers_.messageTexts().size(), 0u);
}

// One way to meet an existing target folder. ask is handed to outputDirectory; answers are the
// queued replies and, by their number, also the count of questions expected; replaced says which
// outcome to check.
struct ReplaceCase {
    const char* name;
    bool ask;
    std::vector<int> answers;
    bool replaced;
};

class FolderReplace : public FolderExportTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(FolderReplace, AnExistingFolderIsReplacedOnlyWhenAllowedAndGoesToTheTrash) {
    const ReplaceCase c = GetParam();
    // A file that the export itself does not write, so its fate tells a replaced folder from one
    // that was merely written into.
    writeFile(at("out/Travel/stale.txt"), "old");
    answers_.messages = {c.answers.begin(), c.answers.end()};
    pv::ItemExport(host_).outputDirectory(path("out"), travel_, c.ask);
    EXPECT_EQ(pv::currentMessageWindow(), nullptr) << "the wait note is closed on every way out";
    // An empty answer list thus also proves that nothing was asked when ask is false.
    EXPECT_EQ(answers_.messageTexts().size(), c.answers.size());
    if (!c.answers.empty()) {
        EXPECT_EQ(answers_.questions[0].text, text("form1_mess_outputdirectorycheck"));
        EXPECT_EQ(answers_.questions[0].number, pv::kMessQuestion);
    }
    // The desktop trash keeps its files in Trash/files below the data folder, which SetUp moved
    // into the scratch folder. The old folder is expected there as a whole, under its own name.
    const std::string trashed = at("data/Trash/files/Travel/stale.txt");
    if (c.replaced) {
        expectTravelIn(at("out/Travel"));
        // The new export must not be mixed with the old content: without the move to the trash,
        // stale.txt would survive next to the fresh pages.
        EXPECT_FALSE(fs::exists(at("out/Travel/stale.txt")));
        EXPECT_EQ(readFile(trashed), "old");
    } else {
        const std::vector<std::string> left = snapshotTree(at("out"));
        ASSERT_EQ(left.size(), 1u) << "nothing written";
        // Searching backwards from position 0 is a test for a prefix. The 3 bytes are the word
        // "old", so the file is untouched; the rest of the snapshot line does not matter here.
        EXPECT_EQ(left[0].rfind("Travel/stale.txt: 3 bytes", 0), 0u) << left[0];
        EXPECT_FALSE(fs::exists(trashed));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FolderReplace,
                         ::testing::Values(ReplaceCase{"AnsweredYes", true, {kYes}, true},
                                           ReplaceCase{"AnsweredNo", true, {kNo}, false},
                                           ReplaceCase{"NotAsked", false, {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page that cannot be written is reported in one closing message, while the rest of the tree is
// still exported.
TEST_F(FolderExportTest, ItemsThatCannotBeWrittenAreToldWithHowManyWereWritten) {
    // A name from outside that would lead out of the export folder.
    const int rome = dv().directory().indexOfMainItem("Travel/rome.htm");
    // The name is set straight on the directory entry, the way a container from elsewhere could
    // carry it. Joined to out, it climbs from out/Travel to out, then to the scratch folder, and
    // would land as escaped.htm there.
    pv::TDVTestAccess::directory(dv()).mutableItem(rome).setName("Travel/../../escaped.htm");
    answers_.messageFallback = pv::kMessError;
    // True although a page was left out: skipped items do not make the export as a whole a
    // failure.
    ASSERT_TRUE(pv::ItemExport(host_).outputDirectory(path("out"), travel_, true));
    const std::vector<QString> messages = answers_.messageTexts();
    ASSERT_EQ(messages.size(), 1u);
    const QString& told = messages[0];
    // Three pages belong to Travel: rome, venice and deep. One is skipped, so the message says 2 /
    // 3; companion files are not part of the count.
    EXPECT_TRUE(told.startsWith(text("form1_mess_outputskipped") + QStringLiteral(" 2 / 3")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Travel/../../escaped.htm"))) << told.toStdString();
    EXPECT_EQ(readFile(at("out/Travel/Italy/venice.html")), "venice");
    EXPECT_FALSE(fs::exists(at("escaped.htm")));
}

TEST_F(FolderExportTest, AFolderThatHoldsTheOpenContainerIsNeverReplaced) {
    // The container lies in the scratch folder: export a folder of that name
    // into the scratch folder's parent and answer Yes.
    const std::string own = fs::path(scratch_.path()).filename().string();
    // Target folder and scratch folder coincide: if the scratch folder were /tmp/x, exporting a
    // container folder "x" into /tmp would aim at /tmp/x itself, where c.wp lies.
    const int holder = folder(-1, own);
    // The queued Yes answers the question about replacing; the refusal that follows then takes the
    // fallback. That makes the two messages counted below, and shows that even a Yes does not get
    // past the check.
    answers_.messages = {kYes};
    answers_.messageFallback = pv::kMessError;
    EXPECT_FALSE(pv::ItemExport(host_).outputDirectory(
        QString::fromStdString(fs::path(scratch_.path()).parent_path().string()), holder, true));
    EXPECT_TRUE(fs::exists(at("c.wp")));
    EXPECT_FALSE(fs::exists(at("data/Trash/files/" + own)));
    EXPECT_EQ(pv::currentMessageWindow(), nullptr);
    ASSERT_EQ(answers_.messageTexts().size(), 2u);
    EXPECT_EQ(answers_.questions.back().caption, text("mess_err"));
}

// ---------------------------------------------------------------- delete

TEST_F(ItemExportTest, DeletingASortedSelectionDeletesExactlyThosePagesAndTheirCompanions) {
    const int f = folder(-1, "F");
    // Stored in the order e, b, d, a, c, so that sorting by name changes nearly every position.
    for (const char* own : {"e.htm", "b.htm", "d.htm", "a.htm", "c.htm"}) {
        diskPage(own, own);
        page(f, own);
    }
    show(f);
    list_.model()->sort(0, Qt::AscendingOrder);  // rows no longer in entry order
    // After the sort these are rows 0, 2 and 4. Counted in the order of storing, the same
    // positions hold e, d and c, so code that took a row for an entry would delete d and keep a.
    select({QStringLiteral("a.htm"), QStringLiteral("c.htm"), QStringLiteral("e.htm")});
    answers_.messages = {kYes};
    pv::ItemExport(host_).delFile();
    ASSERT_EQ(answers_.questions.size(), 1u);
    EXPECT_EQ(answers_.questions[0].text, text("form1_mess_checkdelfile"));
    EXPECT_EQ(answers_.questions[0].number, pv::kMessQuestion);
    // Companion entries sit flat in their page's folder: b.files/img/b.gif on disk is F/b.gif
    // here. Had a companion stayed behind after its page was deleted, it would show up in this
    // set.
    EXPECT_EQ(names(), (std::set<std::string>{"F", "F/b.htm", "F/b.gif", "F/d.htm", "F/d.gif"}));
    EXPECT_EQ(reloads_, 1);
    // The reload and the deletions may shift indexes, so the folder is looked up again by name.
    EXPECT_EQ(folder_, dv().directory().indexOfFolder("F")) << "the folder is shown again";
    EXPECT_EQ(list_.rowCount(), 2);
    EXPECT_FALSE(dv().changed());
}

TEST_F(ItemExportTest, APageIsDeletedEvenWhenAnotherPageKeepsACompanionEntryBeforeIt) {
    // Entry order from outside: b's companion file stands before a, which stands
    // before b; deleting b first must not make the deletion of a miss.
    diskPage("a.htm", "a");
    diskPage("b.htm", "b");
    page(-1, "a.htm");
    page(-1, "b.htm");
    pv::TDVDirectory& dir = pv::TDVTestAccess::directory(dv());
    // Pages at the root carry a leading slash in their full name, hence "/b.htm".
    const int companion = dir.companionsOf("/b.htm").front();
    const pv::TDVDirectoryItem moved = dir.items(companion);
    dir.remove(companion);
    std::vector<pv::TDVDirectoryItem> rest;
    // Taking entry 0 until none is left empties the directory while rest keeps the order. Added
    // back behind the moved entry, the order is b.gif, a.htm, a.gif, b.htm. Deleting b takes out
    // entries 0 and 3, so a moves from 1 to 0, and an index noted earlier for a would then hit
    // a.gif.
    while (dir.count() > 0) {
        rest.push_back(dir.items(0));
        dir.remove(0);
    }
    dir.add(moved);
    for (const auto& e : rest) dir.add(e);
    ASSERT_TRUE(session_.save());
    // Written without a companion folder, so that c adds a single entry and the final set can be
    // just that page.
    writeFile(at("web/c.htm"), "c");
    page(-1, "c.htm");
    show(-1);
    select({QStringLiteral("a.htm"), QStringLiteral("b.htm")});
    answers_.messages = {kYes};
    pv::ItemExport(host_).delFile();
    EXPECT_EQ(names(), (std::set<std::string>{"/c.htm"}));
}

TEST_F(ItemExportTest, DeleteAnsweredNoChangesNothingAndWithoutSelectionOnlyReloads) {
    diskPage("a.htm", "a");
    page(-1, "a.htm");
    show(-1);
    const std::set<std::string> before = names();
    select({QStringLiteral("a.htm")});
    answers_.messages = {kNo};
    pv::ItemExport items(host_);
    items.delFile();
    EXPECT_EQ(names(), before);
    // A No leaves even the display alone, unlike the call without a selection further down, which
    // still reloads.
    EXPECT_EQ(reloads_, 0);

    list_.selectionModel()->clearSelection();
    items.delFile();
    // The log runs on through the test, so the one message counted here is the question from the
    // first call.
    EXPECT_EQ(answers_.messageTexts().size(), 1u) << "no question without a selection";
    EXPECT_EQ(reloads_, 1);
    EXPECT_EQ(names(), before);
}

// ---------------------------------------------------------------- rename

struct RenameCase {
    // typed is what the user enters for a.htm, in UTF-8; messageKey names the settings text
    // expected in reply.
    const char* name;
    const char* typed;
    const char* messageKey;  // null: renamed without a message
};

class RenameRules : public ItemExportTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameRules, ARefusedNameIsToldAndTheOldCaptionStays) {
    const RenameCase c = GetParam();
    diskPage("a.htm", "a");
    diskPage("b.htm", "b");
    const int f = folder(-1, "F");
    page(f, "a.htm");
    page(f, "b.htm");
    show(f);
    const std::set<std::string> before = names();
    answers_.messageFallback = pv::kMessError;
    // A copy of the typed text, since the handler may write into it.
    QString edited = QString::fromUtf8(c.typed);
    pv::ItemExport(host_).ListViewDVEdited(rowOf(QStringLiteral("a.htm")), edited);
    if (c.messageKey == nullptr) {
        EXPECT_TRUE(answers_.questions.empty());
        EXPECT_EQ(edited, QString::fromUtf8(c.typed));
        // The look-up by name tells case apart: after a rename to A.htm the old a.htm must be
        // gone, which also rules out that a second entry was made.
        EXPECT_EQ(dv().directory().indexOfMainItem("F/a.htm"), -1);
        EXPECT_NE(dv().directory().indexOfMainItem("F/" + std::string(c.typed)), -1);
        return;
    }
    ASSERT_EQ(answers_.messageTexts().size(), 1u);
    EXPECT_EQ(answers_.questions[0].text, text(c.messageKey));
    EXPECT_EQ(answers_.questions[0].caption, text("mess_err"));
    EXPECT_EQ(answers_.questions[0].number, pv::kMessError);
    // The old caption comes back through the reference as well as in the list, so the caller
    // cannot go on with the refused text.
    EXPECT_EQ(edited, QStringLiteral("a.htm"));
    EXPECT_EQ(list_.caption(rowOf(QStringLiteral("a.htm"))), QStringLiteral("a.htm"));
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(fs::exists(dv().backupPath()));
}

// 252 characters and ".htm" make 256, one more than the 255 bytes that common file systems allow
// for a name. It is an object of its own because the table keeps a bare pointer into it, so it
// must live as long as the cases do.
const std::string kLongName = std::string(252, 'x') + ".htm";

// An unchanged name counts as taken, because the page itself holds it; a name that differs merely
// in case is free.
INSTANTIATE_TEST_SUITE_P(
    Table, RenameRules,
    ::testing::Values(
        RenameCase{"OwnUnchangedName", "a.htm", "form1_mess_samefileexist"},
        RenameCase{"AnotherRowsCaption", "b.htm", "form1_mess_samefileexist"},
        // Another page keeps its companion files under that name.
        RenameCase{"AnotherPagesCompanionFolder", "b.files", "form1_mess_samefileexist"},
        RenameCase{"Blank", "   ", "form1_mess_filenameerr"},
        RenameCase{"Empty", "", "form1_mess_filenameerr"},
        RenameCase{"Slash", "x/y.htm", "form1_mess_filenameerr"},
        RenameCase{"Backslash", "x\\y.htm", "form1_mess_filenameerr"},
        RenameCase{"Dots", "..", "form1_mess_filenameerr"},
        // Not the caption b.htm: checkname compares exactly, the store refuses the blank.
        RenameCase{"OuterBlank", " b.htm", "form1_mess_filenameerr"},
        RenameCase{"TooLongForADisk", kLongName.c_str(), "form1_mess_filenametoolong"},
        RenameCase{"CaseOnlyDiffers", "A.htm", nullptr}, RenameCase{"Free", "c.html", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemExportTest, TheRenameMessagesAreDeliveredInBothLanguages) {
    for (const char* language : {"en", "zh"}) {
        const std::string settings = at(std::string("Pagevault.") + language + ".ini");
        fs::copy_file(std::string(PAGEVAULT_DATA_DIR) + "/Pagevault." + language + ".ini",
                      settings);
        // From here on getText reads the copied file, so the loop below checks one language at a
        // time.
        pv::setSettingsPath(settings);
        for (pv::NameProblem problem :
             {pv::NameProblem::blank, pv::NameProblem::slash, pv::NameProblem::backslash,
              pv::NameProblem::componentTooLong, pv::NameProblem::taken}) {
            const char* key = pv::itemNameProblemKey(problem);
            // An empty result would leave the user with a blank message box when that name problem
            // occurs.
            EXPECT_FALSE(pv::getText(key).empty()) << language << " " << key;
        }
    }
}

TEST_F(ItemExportTest, AnInPlaceEditIsReportedOnceTheEditorHasClosed) {
    diskPage("a.htm", "a");
    page(-1, "a.htm");
    show(-1);
    // Size, visibility and a current row are needed for the list to open an editor in place.
    list_.resize(400, 200);
    list_.show();
    list_.selectRow(0);
    QSignalSpy edits(&list_, &pv::ItemListView::captionEdited);
    std::vector<QString> shownWhenTold;
    // Starts as true so that the check below fails if the handler is not reached at all.
    bool editingWhenTold = true;
    // A guarded pointer that turns null when Qt deletes the editor, so the handler can ask whether
    // it is still open without touching a dead object.
    QPointer<QLineEdit> editor;
    QObject::connect(&list_, &pv::ItemListView::captionEdited, [&] {
        shownWhenTold.push_back(list_.caption(0));
        editingWhenTold = editor && editor->isVisible();
    });
    pv::ItemExport items(host_);
    items.startRename();
    // Found after startRename, as the editor is created when editing begins; the handler above
    // reads this variable by reference and sees the value set here.
    editor = list_.currentView()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the caption is open for editing";
    editor->setText(QStringLiteral("z.htm"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The signal may come from a later turn of the event loop. Twenty rounds at most, so a missing
    // signal fails the next check instead of hanging the test.
    for (int i = 0; i < 20 && edits.isEmpty(); ++i) QApplication::processEvents();
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].toInt(), 0);
    EXPECT_EQ(edits[0][1].toString(), QStringLiteral("z.htm"));
    // Put back until judged, and judged once the editor has closed.
    EXPECT_EQ(shownWhenTold, std::vector<QString>{QStringLiteral("a.htm")});
    EXPECT_FALSE(editingWhenTold);
    // Other changes of a caption are no edits.
    list_.setCaption(0, QStringLiteral("shown.htm"));
    list_.model()->item(0, 0)->setText(QStringLiteral("again.htm"));
    // Events run once more, because a report that was merely put off would otherwise escape the
    // count.
    QApplication::processEvents();
    EXPECT_EQ(edits.count(), 1);
    EXPECT_FALSE(list_.model()->item(0, 0)->isEditable()) << "captions are edited on request only";
}

}  // namespace
