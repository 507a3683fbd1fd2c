// Editing a page in an external editor: real editor programs (shell scripts
// written by the tests, named through PAGEVAULT_HTML_EDITOR) run on a real
// container in a scratch folder; the editor whose window outlives its process
// opens that window on a private Xvfb server.

#include "items/page_editor.h"

#include "items_fixture.h"
#include "services/platform/scoped_env.h"
#include "services/platform/windows.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/container_path.h"
#include "store/dv.h"
#include "store/dv_pub.h"
#include "test_util.h"
#include "workspace/container_session.h"
#include "workspace/dialog_codes.h"
#include "workspace/form_messbox.h"
#include "workspace_env.h"
#include "xvfb_server.h"

#include <QItemSelectionModel>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pvtest::readFile;
using pvtest::writeFile;

// The page's dates before the edit, far from today.
constexpr const char* kCreated = "20010203";
constexpr const char* kModified = "20020304";

class PageEditorTest : public pvtest::ItemsFixture {
protected:
    void SetUp() override {
        ItemsFixture::SetUp();
        // The private temporary folder, the editor's config file and the X display
        // are the test's own.
        fs::create_directories(at("run"));
        fs::permissions(at("run"), fs::perms::owner_all, fs::perm_options::replace);
        env_.set("XDG_RUNTIME_DIR", at("run"));
        env_.set("XDG_CONFIG_HOME", at("config"));
        env_.set("DISPLAY", std::nullopt);
        env_.set("PAGEVAULT_HTML_EDITOR", std::nullopt);
        // The editor itself must show the page's folder again after the store-back
        // has shifted entry indexes: the reload keeps the index it had.
        host_.beforeReload = nullptr;
    }

    // A page web/<own> with one companion picture, stored in folder with the
    // old dates, a bookmark and a memo.
    int page(int folder, const std::string& own, const std::string& bytes) {
        diskPage(own, bytes);
        pvtest::PageFields fields;
        fields.createdDate = kCreated;
        fields.modifiedDate = kModified;
        fields.accessedDate = kModified;
        fields.extraCode = "0101";
        fields.bookmark = "mark " + own;
        fields.memo = "memo " + own;
        return storePage(folder, own, fields);
    }
    int folder(const std::string& name) { return ItemsFixture::folder(name); }
    void select(const std::string& own) { list_.selectRow(rowOf(QString::fromStdString(own))); }
    std::string selectedName() {
        const QList<int> rows = list_.selectedRows();
        return rows.isEmpty() ? std::string()
                              : dv().directory().nameAt(list_.entryIndexAt(rows.first()));
    }
    // The stored bytes of the main item called name.
    std::string stored(const std::string& name) {
        const int index = dv().directory().indexOfMainItem(name);
        if (index < 0) return "(none)";
        std::string bytes;
        EXPECT_TRUE(dv().readItem(index,
                                  [&](std::span<const char> piece) {
                                      bytes.append(piece.data(), piece.size());
                                      return pv::Status();
                                  })
                        .ok());
        return bytes;
    }
    const pv::TDVDirectoryItem& entry(const std::string& name) {
        return dv().directory().items(dv().directory().indexOfMainItem(name));
    }
    // The names and records of every entry, to see that nothing was stored.
    std::vector<std::string> snapshot() {
        std::vector<std::string> out;
        for (int i = 0; i < dv().directory().count(); ++i) {
            const auto r = dv().directory().items(i).record();
            out.emplace_back(reinterpret_cast<const char*>(r.data()), r.size());
        }
        return out;
    }
    // The edit folders left in the private temporary folder.
    int editFolders() {
        int n = 0;
        if (fs::exists(at("run/pagevault"))) {
            for (const auto& e : fs::directory_iterator(at("run/pagevault")))
                n += e.path().filename().string().starts_with("edit-");
        }
        return n;
    }
    // An editor script at path running body (with "$1" the page's file); it
    // writes the words it was started with into path + ".args".
    void script(const std::string& path, const std::string& body) {
        writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + path +
                            ".args'\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    void useEditor(const std::string& body) {
        script(at("ed.sh"), body);
        env_.set("PAGEVAULT_HTML_EDITOR", at("ed.sh"));
    }

    pvtest::ScopedEnv env_;
};

// ------------------------------------------------------------ stored back

TEST_F(PageEditorTest, AChangedPageIsStoredBackWithItsDatesNotesAndCompanionFiles) {
    const int travel = folder("Travel");
    page(travel, "rome.htm", "<p>Rome</p>");
    page(travel, "oslo.htm", "<p>Oslo</p>");
    show(travel);
    select("rome.htm");
    // The editor saves at once, within the second the page was written.
    useEditor(
        "test -f \"$(dirname \"$1\")/rome.files/img/rome.gif\" || exit 1\n"
        "printf '<p>Roma</p>' > \"$1\"");
    pv::PageEditor editor(host_);
    editor.editFile();

    EXPECT_TRUE(answers_.questions.empty()) << answers_.messageTexts().front().toStdString();
    EXPECT_EQ(editor.editPending, 0);
    EXPECT_EQ(stored("Travel/rome.htm"), "<p>Roma</p>");
    const pv::TDVDirectoryItem& edited = entry("Travel/rome.htm");
    EXPECT_EQ(edited.getCreatedDate(), kCreated);
    EXPECT_EQ(edited.getModifiedDate(), pv::todayDate());
    EXPECT_EQ(edited.getAccessedDate(), pv::todayDate());
    EXPECT_EQ(edited.getExtraCode(), "0101");
    EXPECT_EQ(edited.getBookmark(), "mark rome.htm");
    EXPECT_EQ(edited.getMemo(), "memo rome.htm");
    EXPECT_EQ(dv().directory().companionsOf("Travel/rome.htm").size(), 1u);
    // A new entry at the end; the other page is untouched and the old one gone.
    EXPECT_EQ(list_.captions(),
              (QStringList{QStringLiteral("oslo.htm"), QStringLiteral("rome.htm")}));
    EXPECT_EQ(selectedName(), "Travel/rome.htm");
    EXPECT_EQ(stored("Travel/oslo.htm"), "<p>Oslo</p>");
    EXPECT_FALSE(dv().changed());
    EXPECT_FALSE(fs::exists(dv().backupPath()));
    // The editor got the page under its own name, as one word; the copy is gone.
    const std::string args = readFile(at("ed.sh.args"));
    EXPECT_TRUE(args.ends_with("/rome.htm\n")) << args;
    EXPECT_EQ(args.find('\n'), args.size() - 1) << args;
    EXPECT_EQ(editFolders(), 0);
}

TEST_F(PageEditorTest, AnEditThatChangesNothingStoresNothing) {
    const struct {
        const char* what;
        const char* editor;
    } cases[] = {
        {"reads only", "cat \"$1\" > /dev/null"},
        {"fails", "exit 1"},
        {"deletes the file", "rm \"$1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (dv().directory().count() == 0) page(-1, "a.htm", "<p>a</p>");
        show(-1);
        select("a.htm");
        const std::vector<std::string> before = snapshot();
        useEditor(c.editor);
        pv::PageEditor editor(host_);
        editor.editFile();
        EXPECT_TRUE(answers_.questions.empty());
        EXPECT_EQ(editor.editPending, 0);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(editFolders(), 0);
    }
}

// The edited file cannot be stored (here the editor left a folder in its
// place): the old page stays whole, with its companion files and notes, the
// container is saved as it was, and the user is told where the edit is kept.
TEST_F(PageEditorTest, AnEditThatCannotBeStoredLeavesTheOldPage) {
    const int travel = folder("Travel");
    page(travel, "rome.htm", "<p>Rome</p>");
    page(travel, "oslo.htm", "<p>Oslo</p>");
    show(travel);
    select("rome.htm");
    const std::vector<std::string> before = snapshot();
    useEditor("rm \"$1\" && mkdir \"$1\" && printf 'x' > \"$1/x\"");
    answers_.messageFallback = Tform_messbox::kOk;
    pv::PageEditor editor(host_);
    editor.editFile();

    EXPECT_EQ(editor.editPending, 0);
    const std::vector<QString> told = answers_.messageTexts();
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back().startsWith(text("form1_mess_editnotstored")))
        << told.back().toStdString();
    EXPECT_TRUE(told.back().contains(QStringLiteral("/rome.htm"))) << told.back().toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(stored("Travel/rome.htm"), "<p>Rome</p>");
    EXPECT_EQ(entry("Travel/rome.htm").getBookmark(), "mark rome.htm");
    EXPECT_EQ(dv().directory().companionsOf("Travel/rome.htm").size(), 1u);
    EXPECT_FALSE(dv().changed());
    EXPECT_FALSE(fs::exists(dv().backupPath()));
    // Reopened, the container still holds the old page.
    ASSERT_TRUE(session_.reopen());
    EXPECT_EQ(stored("Travel/rome.htm"), "<p>Rome</p>");
}

TEST_F(PageEditorTest, APageWithoutExtensionOrWithoutAnEditorIsNotEdited) {
    const struct {
        const char* what;
        const char* own;
        std::optional<std::string> command;  // nullopt: none configured
        const char* detail;                  // in the message after the key's text
    } cases[] = {
        {"no extension", "readme", "/bin/true", ""},
        {"no editor", "a.htm", std::nullopt, ""},
        {"blank command", "a.htm", "  ", ""},
        {"missing program", "a.htm", "/no/such/editor --x", "Error Code 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (dv().directory().indexOfMainItem(std::string("/") + c.own) < 0) page(-1, c.own, "x");
        show(-1);
        select(c.own);
        env_.set("PAGEVAULT_HTML_EDITOR", c.command);
        const std::vector<std::string> before = snapshot();
        answers_.questions.clear();
        answers_.messages = {Tform_messbox::kOk};
        pv::PageEditor editor(host_);
        editor.editFile();
        ASSERT_EQ(answers_.questions.size(), 1u);
        const ScriptedAnswers::Question& q = answers_.questions[0];
        EXPECT_TRUE(q.text.startsWith(text("form1_mess_openfileerr"))) << q.text.toStdString();
        EXPECT_TRUE(q.text.contains(QString::fromUtf8(c.detail))) << q.text.toStdString();
        EXPECT_EQ(q.caption, text("mess_err"));
        EXPECT_EQ(q.number, pv::kMessError);
        EXPECT_EQ(editor.editPending, 0);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(editFolders(), 0);
    }
}

TEST_F(PageEditorTest, AQuotedEditorPathKeepsItsBlanksAndItsArguments) {
    fs::create_directories(at("my editor"));
    const std::string ed = at("my editor/ed.sh");
    script(ed, "exit 0");
    page(-1, "a.htm", "x");
    show(-1);
    select("a.htm");
    const struct {
        std::string command;
        std::vector<std::string> words;  // before the page's path
    } cases[] = {
        {"\"" + ed + "\"", {}},
        {"\"" + ed + "\" --new 'two words' \"x y\"", {"--new", "two words", "x y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        env_.set("PAGEVAULT_HTML_EDITOR", c.command);
        pv::PageEditor(host_).editFile();
        EXPECT_TRUE(answers_.questions.empty());
        std::string expected;
        for (const std::string& w : c.words) expected += w + "\n";
        const std::string args = readFile(ed + ".args");
        EXPECT_EQ(args.substr(0, expected.size()), expected);
        EXPECT_TRUE(args.ends_with("/a.htm\n")) << args;
    }
}

// ------------------------------------------------- an editor window stays open

// An editor that exits at once and leaves a window titled with the page's file
// name open until the test releases it.
class WindowedEditTest : public PageEditorTest {
protected:
    static void SetUpTestSuite() { server_ = new pvtest::XvfbServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        PageEditorTest::SetUp();
        ASSERT_TRUE(server_->running());
        env_.set("DISPLAY", server_->display());
        fs::remove(at("up"));
        fs::remove(at("release"));
        useEditor(std::string("'") + TITLED_WINDOW + "' \"$(basename \"$1\") - Editor\" '" +
                  at("up") + "' '" + at("release") +
                  "' &\n"
                  "while [ ! -e '" +
                  at("up") + "' ]; do sleep 0.02; done");
    }
    void TearDown() override {
        release();
        PageEditorTest::TearDown();
    }
    // Closes the editor's window and waits until the display no longer lists it.
    void release() {
        if (!fs::exists(at("up")) || fs::exists(at("release"))) return;
        writeFile(at("release"), "");
        for (int i = 0; i < 500 && windowOpen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(windowOpen());
    }
    bool windowOpen() {
        for (const std::string& title : pv::platform::topLevelWindowTitles()) {
            if (title.ends_with(" - Editor")) return true;
        }
        return false;
    }
    // The editor saving the page while its window is open.
    void save(const pv::PageEditor& editor, const std::string& bytes) {
        writeFile(editor.editTempPath, bytes);
    }

    static pvtest::XvfbServer* server_;
};

pvtest::XvfbServer* WindowedEditTest::server_ = nullptr;

TEST_F(WindowedEditTest, TheEditStaysPendingWhileTheWindowIsOpenAndIsStoredAtTheNextMove) {
    const int travel = folder("Travel");
    page(travel, "rome.htm", "<p>Rome</p>");
    show(travel);
    select("rome.htm");
    pv::PageEditor editor(host_);
    editor.editFile();
    ASSERT_EQ(editor.editPending, 1);
    EXPECT_EQ(editor.editFolder, "Travel");
    EXPECT_EQ(editor.editPageName, "rome.htm");

    save(editor, "<p>Roma</p>");
    editor.ListViewDVMouseMove();
    EXPECT_EQ(editor.editPending, 1) << "the window is still open";
    EXPECT_EQ(stored("Travel/rome.htm"), "<p>Rome</p>");

    release();
    editor.ListViewDVMouseMove();
    EXPECT_EQ(editor.editPending, 0);
    EXPECT_TRUE(answers_.questions.empty());
    EXPECT_EQ(stored("Travel/rome.htm"), "<p>Roma</p>");
    EXPECT_EQ(entry("Travel/rome.htm").getCreatedDate(), kCreated);
    EXPECT_EQ(entry("Travel/rome.htm").getModifiedDate(), pv::todayDate());
    EXPECT_EQ(entry("Travel/rome.htm").getMemo(), "memo rome.htm");
    EXPECT_EQ(editFolders(), 0);
    // A later move finds nothing pending.
    const std::vector<std::string> after = snapshot();
    editor.ListViewDVMouseMove();
    EXPECT_EQ(snapshot(), after);
}

TEST_F(WindowedEditTest, TheEditedPageIsFoundByNameAfterOtherEntriesShifted) {
    page(-1, "x.htm", "<p>x</p>");
    const int travel = folder("Travel");
    page(travel, "a.htm", "<p>a</p>");
    page(travel, "b.htm", "<p>b</p>");
    page(travel, "c.htm", "<p>c</p>");
    show(travel);
    select("b.htm");
    pv::PageEditor editor(host_);
    editor.editFile();
    ASSERT_EQ(editor.editPending, 1);
    save(editor, "<p>b edited</p>");
    // Meanwhile a page stored before the folder is deleted: the remembered
    // index now names the next page, c, and the folder's index has moved too.
    ASSERT_TRUE(session_.change([&] {
        dv().deleteEntry(dv().directory().indexOfMainItem("/x.htm"));
        return pv::Status();
    }));
    show(dv().directory().indexOfFolder("Travel"));
    release();
    editor.ListViewDVMouseMove();
    EXPECT_TRUE(answers_.questions.empty());
    EXPECT_EQ(stored("Travel/c.htm"), "<p>c</p>");
    EXPECT_EQ(entry("Travel/c.htm").getMemo(), "memo c.htm");
    EXPECT_EQ(stored("Travel/b.htm"), "<p>b edited</p>");
    EXPECT_EQ(entry("Travel/b.htm").getBookmark(), "mark b.htm");
    EXPECT_EQ(selectedName(), "Travel/b.htm");
}

TEST_F(WindowedEditTest, AnEditedPageThatWasDeletedMeanwhileIsKeptOnDiskAndTold) {
    page(-1, "a.htm", "<p>a</p>");
    page(-1, "b.htm", "<p>b</p>");
    show(-1);
    select("a.htm");
    pv::PageEditor editor(host_);
    editor.editFile();
    ASSERT_EQ(editor.editPending, 1);
    const std::string file = editor.editTempPath;
    save(editor, "<p>a edited</p>");
    ASSERT_TRUE(session_.change([&] {
        dv().deleteEntry(dv().directory().indexOfMainItem("/a.htm"));
        return pv::Status();
    }));
    const std::vector<std::string> before = snapshot();
    release();
    answers_.messages = {Tform_messbox::kOk};
    editor.ListViewDVMouseMove();
    ASSERT_EQ(answers_.questions.size(), 1u);
    EXPECT_EQ(answers_.questions[0].text,
              text("form1_mess_editgone") + QLatin1Char('\n') + QString::fromStdString(file));
    EXPECT_EQ(snapshot(), before) << "b.htm must not be taken for it";
    EXPECT_EQ(readFile(file), "<p>a edited</p>");
}

TEST_F(WindowedEditTest, ClosingStoresWhatTheOpenEditorSavedAndSaysLaterSavesAreNotStored) {
    page(-1, "a.htm", "<p>a</p>");
    show(-1);
    select("a.htm");
    pv::PageEditor editor(host_);
    editor.editFile();
    ASSERT_EQ(editor.editPending, 1);
    save(editor, "<p>a saved</p>");
    answers_.messages = {Tform_messbox::kOk};
    editor.finishPendingEdit();
    EXPECT_EQ(editor.editPending, 0);
    EXPECT_EQ(stored("/a.htm"), "<p>a saved</p>");
    ASSERT_EQ(answers_.questions.size(), 1u);
    EXPECT_TRUE(answers_.questions[0].text.startsWith(text("form1_mess_editstillopen")));
    EXPECT_EQ(answers_.questions[0].number, pv::kMessInformation);
}

TEST_F(WindowedEditTest, ACancelledEditStoresNothing) {
    page(-1, "a.htm", "<p>a</p>");
    show(-1);
    select("a.htm");
    pv::PageEditor editor(host_);
    editor.editFile();
    ASSERT_EQ(editor.editPending, 1);
    save(editor, "<p>a saved</p>");
    editor.cancelPendingEdit();
    const std::vector<std::string> before = snapshot();
    release();
    editor.ListViewDVMouseMove();
    editor.finishPendingEdit();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(answers_.questions.empty());
}

}  // namespace
