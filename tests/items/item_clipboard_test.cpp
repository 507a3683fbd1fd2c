// The item and folder clipboards, driven on a real container in a scratch
// folder through a host without a window, with the delivered English texts.

#include "items/item_clipboard.h"

#include "items/clip_state.h"
#include "items/item_export.h"
#include "items_fixture.h"
#include "workspace/form_messbox.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pvtest::writeFile;

// Runs pv::ItemClipboard through cutting, copying and pasting items and folders, then checks the
// container's directory for names, owners, notes and dates. A test stores its folders and pages,
// picks a source, cuts or copies, picks a target and pastes; items are picked with show and
// select, folders by setting folder_. Messages are collected in answers_, so a test can check what
// was told and also that nothing was. Positions in the directory can change when entries are
// deleted, so entries are looked up again by name with indexOf after such changes.
class ItemClipboardTest : public pvtest::ItemsFixture {
protected:
    void SetUp() override {
        ItemsFixture::SetUp();
        // Gives message boxes a default answer, so tests that provoke a message need not supply
        // one each time.
        answers_.messageFallback = Tform_messbox::kOk;
    }

    // Stores web/<own> with one companion file, web/<stem>.files/img/<stem>.gif.
    int page(int folderIndex, const std::string& own, const std::string& stored = "") {
        // The page goes to disk first, because storePage then stores it under the same name. Its
        // result is the new entry's position, which tests pass on to setNote.
        diskPage(own, "<p>" + own + "</p>");
        pvtest::PageFields fields;
        fields.storedName = stored;
        // Three different fixed dates, so a paste that stamped the current day or mixed them up
        // would show.
        fields.createdDate = "20200102";
        fields.modifiedDate = "20200304";
        fields.accessedDate = "20200506";
        return storePage(folderIndex, own, fields);
    }
    // This overload hides the one in ItemsFixture, so the call below has to name the base class to
    // reach it.
    void select(const std::vector<std::string>& captions) {
        std::vector<QString> shown;
        for (const std::string& caption : captions)
            shown.push_back(QString::fromStdString(caption));
        ItemsFixture::select(shown);
    }
    // name -> owner of every entry at or below path
    std::map<std::string, std::string> below(const std::string& path) {
        std::map<std::string, std::string> m;
        for (int i = 0; i < dv().directory().count(); ++i) {
            const std::string n = dv().directory().nameAt(i);
            // A folder may be stored with or without a leading "/", so both forms are tried. The
            // path itself matches too: an empty folder gives one entry, not none. Names are
            // returned as stored.
            if (pv::isAtOrBelow(n, path) || pv::isAtOrBelow(n, "/" + path)) {
                // Folders and main items have an empty owner, while a companion file carries the
                // full name of its page.
                m[n] = dv().directory().items(i).getOwner();
            }
        }
        return m;
    }
};

// ---------------------------------------------------------------- items

TEST_F(ItemClipboardTest, CutTwoPagesArePastedTogetherAndThePasteIsThenEmpty) {
    const int t = folder("T");
    const int u = folder("U");
    page(t, "a.htm");
    page(t, "b.htm");
    page(t, "c.htm");
    show(t);
    pv::ItemClipboard clip(host_);
    select({"a.htm", "c.htm"});
    clip.cutFiles();
    EXPECT_EQ(clip.itemClipState(), pv::kClipCut);
    // The list runs from the last selected row to the first, so c.htm comes before a.htm.
    EXPECT_EQ(clip.itemClipList(), (std::vector<std::string>{"T/c.htm", "T/a.htm"}));

    show(u);
    clip.pasteFiles();
    EXPECT_TRUE(answers_.messageTexts().empty());
    // Five entries: the folder, two pages and a picture for each. The pictures were never
    // selected; they follow their page, and their owner must change from "T/a.htm" to "U/a.htm"
    // along with it.
    EXPECT_EQ(below("U"), (std::map<std::string, std::string>{{"U", ""},
                                                              {"U/a.htm", ""},
                                                              {"U/a.gif", "U/a.htm"},
                                                              {"U/c.htm", ""},
                                                              {"U/c.gif", "U/c.htm"}}));
    // The three are T itself, T/b.htm and T/b.gif.
    EXPECT_EQ(below("T").size(), 3u) << "only b.htm and its picture stay";
    // The list now shows U, with a row for each page and none for the pictures.
    EXPECT_EQ(list_.rowCount(), 2);
    EXPECT_EQ(clip.itemClipState(), pv::kClipEmpty);
    expectSaved();
    // A second paste does nothing.
    clip.pasteFiles();
    // The first paste reloaded once. A count still at 1 shows that the second, on an empty
    // clipboard, did not touch the view.
    EXPECT_EQ(reloads_, 1);
}

// A cut is remembered by name, not by position. Whatever happens to the container before the
// paste, either the entry with the cut name moves or nothing does and the user is told.
TEST_F(ItemClipboardTest, ChangesBetweenCutAndPasteNeverMoveAnotherPage) {
    enum Change { deleteAbove, compactAndReopen, storeBack, deleteItself, renameItself };
    const struct {
        const char* what;
        Change change;      // made between the cut of T/b.htm and the paste into U
        const char* moved;  // what U holds afterwards, "" nothing
        bool toldGone;
    } cases[] = {
        {"a page above it deleted", deleteAbove, "U/b.htm", false},
        {"the container compacted and reopened", compactAndReopen, "U/b.htm", false},
        {"the cut page stored back after an edit", storeBack, "U/b.htm", false},
        {"the cut page itself deleted", deleteItself, "", true},
        {"the cut page renamed", renameItself, "", true},
    };
    auto remove = [this](const std::string& name) {
        // indexOf runs inside the change, so the position is current at the moment of deletion.
        session_.change([&] {
            dv().deleteEntry(indexOf(name));
            return pv::Status();
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // answers_ is shared by all cases, and a message left from the last one would be counted
        // again.
        answers_.questions.clear();
        const int t = folder("T");
        folder("U");
        page(t, "a.htm");
        page(t, "b.htm");
        show(t);
        pv::ItemClipboard clip(host_);
        select({"b.htm"});
        clip.cutFiles();
        switch (c.change) {
            case deleteAbove:
                // a.htm was stored before b.htm, so a remembered position would no longer point at
                // b.htm after this.
                remove("T/a.htm");
                break;
            case compactAndReopen:
                remove("T/a.htm");
                ASSERT_TRUE(session_.compact());
                // Closing and reopening must not cost the clipboard its contents, as it is the
                // same container afterwards.
                session_.close();
                ASSERT_TRUE(session_.reopen());
                break;
            case storeBack:
                // An edited page is deleted and stored again at the end.
                remove("T/b.htm");
                // T is looked up again instead of using t, which was taken before the deletion.
                page(indexOf("T"), "b.htm");
                break;
            case deleteItself:
                remove("T/b.htm");
                break;
            case renameItself:
                // No entry is called T/b.htm any more. The paste must report it as gone and not
                // move z.htm in its place.
                session_.change([&] { return dv().renameItem(indexOf("T/b.htm"), "z.htm"); });
                break;
        }
        show(indexOf("U"));
        clip.pasteFiles();

        std::vector<std::string> inU;
        for (const auto& [name, owner] : below("U")) {
            // Leaves out the folder itself and the companion files, so only pages are compared.
            if (owner.empty() && name != "U") inU.push_back(name);
        }
        // An empty moved stands for no page at all, so it is turned into an empty list, not a list
        // holding an empty name.
        EXPECT_EQ(inU, c.moved[0] ? std::vector<std::string>{c.moved} : std::vector<std::string>{});
        const auto told = answers_.messageTexts();
        EXPECT_EQ(told.size(), c.toldGone ? 1u : 0u);
        if (!told.empty()) {
            // Only the start is compared, which leaves room for details after the fixed text.
            EXPECT_TRUE(told[0].startsWith(text("form1_mess_pastegone")));
        }
        // A fresh container for the next case.
        session_.change([&] {
            dv().deleteEntry(indexOf("T"));
            // Looked up after T is gone, as that deletion may have changed U's position.
            dv().deleteEntry(indexOf("U"));
            return pv::Status();
        });
    }
}

TEST_F(ItemClipboardTest, ACopiedPageKeepsDatesNotesAndCompanionFiles) {
    const int t = folder("T");
    const int u = folder("U");
    const int p = page(t, "p.htm");
    session_.change([&] {
        // Note 0 is read back below as the bookmark and note 1 as the memo.
        dv().setNote(p, 0, "mark");
        dv().setNote(p, 1, "memo");
        return pv::Status();
    });
    // The program's temporary files would go here.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    fs::create_directories(at("tmp"));
    // TMPDIR now points at a new, empty folder, so anything the copy left behind there can be seen
    // afterwards.
    qputenv("TMPDIR", QByteArray::fromStdString(at("tmp")));
    show(t);
    pv::ItemClipboard clip(host_);
    select({"p.htm"});
    clip.copyFiles();
    show(u);
    clip.pasteFiles();
    // Restored before the first ASSERT, which could leave the test early with the changed value
    // still in force. A null oldTmp means the variable was not set, so it is removed, not set to
    // an empty text.
    oldTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTmp);

    const int copy = indexOf("U/p.htm");
    ASSERT_GE(copy, 0);
    const pv::TDVDirectoryItem& e = dv().directory().items(copy);
    EXPECT_EQ(e.getCreatedDate(), "20200102");
    EXPECT_EQ(e.getModifiedDate(), "20200304");
    EXPECT_EQ(e.getBookmark(), "mark");
    EXPECT_EQ(e.getMemo(), "memo");
    ASSERT_EQ(dv().directory().companionsOf("U/p.htm").size(), 1u);
    const pv::TDVDirectoryItem& gif = dv().directory().items(indexOf("U/p.gif"));
    // The entry's name changes with the folder, but the companion path must stay the one stored
    // with the source.
    EXPECT_EQ(gif.getCompanionPath(),
              dv().directory().items(indexOf("T/p.gif")).getCompanionPath());
    EXPECT_GE(indexOf("T/p.htm"), 0) << "the source stays";
    EXPECT_TRUE(fs::is_empty(at("tmp"))) << "a copy leaves nothing in the temporary folder";
    // A paste empties the clipboard after a copy as well as after a cut.
    EXPECT_EQ(clip.itemClipState(), pv::kClipEmpty);
    expectSaved();
}

TEST_F(ItemClipboardTest, APageAlreadyThereIsToldAndSkippedAndTheOthersGoOn) {
    const int t = folder("T");
    const int u = folder("U");
    page(t, "a.htm");
    page(t, "b.htm");
    page(u, "b.htm");
    // Both ways of filling the clipboard must treat the clash alike: b.htm is reported and stays
    // in T, and a.htm still arrives in U.
    for (const int state : {pv::kClipCut, pv::kClipCopied}) {
        SCOPED_TRACE(state);
        answers_.questions.clear();
        show(indexOf("T"));
        pv::ItemClipboard clip(host_);
        select({"a.htm", "b.htm"});
        state == pv::kClipCut ? clip.cutFiles() : clip.copyFiles();
        show(indexOf("U"));
        clip.pasteFiles();
        const auto told = answers_.messageTexts();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].startsWith(text("form1_mess_samefileexist")));
        EXPECT_TRUE(told[0].contains(QStringLiteral("T/b.htm")));
        EXPECT_GE(indexOf("U/a.htm"), 0);
        EXPECT_GE(indexOf("T/b.htm"), 0);
        // Back for the next round.
        session_.change([&] {
            // After a cut, a.htm has left T and is moved back. After a copy the original is still
            // there, so only the copy in U is deleted.
            if (state == pv::kClipCut) return dv().moveItem(indexOf("U/a.htm"), "T");
            dv().deleteEntry(indexOf("U/a.htm"));
            return pv::Status();
        });
    }
    // A cut page pasted back into its own folder: its own row shows the name.
    answers_.questions.clear();
    show(indexOf("T"));
    pv::ItemClipboard clip(host_);
    select({"b.htm"});
    clip.cutFiles();
    const auto before = below("T");
    clip.pasteFiles();
    EXPECT_EQ(answers_.messageTexts().size(), 1u);
    // The cut page clashes with its own entry in T. That counts as a name already taken: one
    // message, and the page is neither lost nor doubled.
    EXPECT_EQ(below("T"), before);
}

TEST_F(ItemClipboardTest, TheClipboardCountsAsEmptyInAnotherContainer) {
    const int t = folder("T");
    page(t, "a.htm");
    show(t);
    pv::ItemClipboard clip(host_);
    select({"a.htm"});
    clip.copyFiles();
    clip.copyDirectory();  // T, the selected folder
    ASSERT_EQ(clip.itemClipState(), pv::kClipCopied);
    ASSERT_EQ(clip.directClipState(), pv::kClipCopied);

    // The clipboard is not wiped here. Its state depends on which container is open when it is
    // asked, which is why the contents count again once c.wp is back.
    session_.close();
    EXPECT_EQ(clip.itemClipState(), pv::kClipEmpty);
    EXPECT_EQ(clip.directClipState(), pv::kClipEmpty);
    ASSERT_TRUE(session_.open(at("other.wp"), "pw", pv::ContainerSession::Recovery::skip));
    EXPECT_EQ(clip.itemClipState(), pv::kClipEmpty);
    EXPECT_EQ(clip.directClipState(), pv::kClipEmpty);
    // The same container again: the names still mean the same entries.
    ASSERT_TRUE(session_.open(at("c.wp"), "pw", pv::ContainerSession::Recovery::skip));
    EXPECT_EQ(clip.itemClipState(), pv::kClipCopied);
}

// ---------------------------------------------------------------- folders

TEST_F(ItemClipboardTest, AMovedFolderKeepsEverythingBelowIt) {
    const int b = folder("A/B");
    const int u = folder("U");
    page(b, "p.htm");
    page(b, "notes.txt");
    folder("A/B/C");
    session_.change([&] {
        // Renaming first makes the page's name differ from the file it came from, and its
        // picture's owner has to follow. The macro leaves the change early with the error if the
        // renaming fails.
        PV_RETURN_IF_ERROR(dv().renameItem(indexOf("A/B/p.htm"), "renamed.htm"));
        dv().setNote(indexOf("A/B/renamed.htm"), 0, "mark");
        dv().setNote(indexOf("A/B/renamed.htm"), 1, "memo");
        return pv::Status();
    });
    // Taken before the move, for comparison afterwards: an equal offset shows that the data stayed
    // where it was and only names changed.
    const std::uint32_t offset = dv().directory().items(indexOf("A/B/renamed.htm")).offset();
    // Every entry below A, with "A" put under "U/" in names and owners.
    std::map<std::string, std::string> expected;
    for (const auto& [name, owner] : below("A")) {
        // For example "A/B/p.gif", owned by "A/B/renamed.htm", is expected as "U/A/B/p.gif", owned
        // by "U/A/B/renamed.htm". An empty owner stays empty.
        expected["U/" + name] = owner.empty() ? "" : "U/" + owner;
    }
    // Makes sure the expectation really holds a companion file and a plain text file, so the
    // comparison below cannot succeed on a map that lacks them.
    ASSERT_EQ(expected.count("U/A/B/p.gif"), 1u);
    ASSERT_EQ(expected.count("U/A/B/notes.txt"), 1u);

    pv::ItemClipboard clip(host_);
    // folder_ stands for the folder selected in the tree: it is the source when cutting and the
    // target when pasting.
    folder_ = indexOf("A");
    clip.cutDirectory();
    EXPECT_EQ(clip.directClipList(), std::vector<std::string>{"A"});
    folder_ = u;
    clip.pasteDirectory();
    EXPECT_TRUE(answers_.messageTexts().empty());
    EXPECT_EQ(below("A"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(below("U/A"), expected);
    EXPECT_EQ(expected.at("U/A/B/p.gif"), "U/A/B/renamed.htm");
    const pv::TDVDirectoryItem& moved = dv().directory().items(indexOf("U/A/B/renamed.htm"));
    EXPECT_EQ(moved.getBookmark(), "mark");
    EXPECT_EQ(moved.getMemo(), "memo");
    EXPECT_EQ(moved.getCreatedDate(), "20200102");
    EXPECT_EQ(moved.offset(), offset) << "moved by name, not stored again";
    EXPECT_EQ(clip.directClipState(), pv::kClipEmpty);
    expectSaved();
    // The tree's selection is found again after the reload.
    EXPECT_EQ(folder_, indexOf("U"));
}

TEST_F(ItemClipboardTest, FolderPastesThatWouldLoseOrClashAreRefusedWithTheirMessage) {
    folder("A/B/C");
    folder("U/B");
    page(indexOf("A/B"), "p.htm");
    // There are two reasons to refuse. A target that is the source or lies below it gives
    // pasteintoitself, as with A into A/B/C. A target that already has a folder of that name gives
    // samenodeexist: A/B into A meets itself there, and A/B into U meets U/B.
    const struct {
        const char* what;
        const char* source;
        const char* target;
        bool cut;
        const char* message;
    } cases[] = {
        {"a cut folder into itself", "A", "A", true, "form1_mess_pasteintoitself"},
        {"a cut folder below itself", "A", "A/B/C", true, "form1_mess_pasteintoitself"},
        {"a copied folder below itself", "A/B", "A/B/C", false, "form1_mess_pasteintoitself"},
        {"a copied folder into its own parent", "A/B", "A", false, "form1_mess_samenodeexist"},
        {"a cut folder into its own parent", "A/B", "A", true, "form1_mess_samenodeexist"},
        {"a folder whose name is taken", "A/B", "U", false, "form1_mess_samenodeexist"},
    };
    const auto before = below("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers_.questions.clear();
        pv::ItemClipboard clip(host_);
        folder_ = indexOf(c.source);
        c.cut ? clip.cutDirectory() : clip.copyDirectory();
        folder_ = indexOf(c.target);
        clip.pasteDirectory();
        // Compares the whole list, so a second message or a different one fails too.
        EXPECT_EQ(answers_.messageTexts(), std::vector<QString>{text(c.message)});
        EXPECT_EQ(below("A"), before) << "nothing lost";
        // The two are U and U/B, which were there from the start.
        EXPECT_EQ(below("U").size(), 2u) << "nothing added";
        EXPECT_EQ(clip.directClipState(), pv::kClipEmpty) << "emptied whatever the outcome";
    }
}

TEST_F(ItemClipboardTest, AFolderCopiedTwiceIntoTwoFoldersGivesTwoWholeCopies) {
    const int a = folder("A");
    folder("A/Sub");
    const int u = folder("U");
    const int v = folder("V");
    const int p = page(a, "p.htm");
    session_.change([&] {
        dv().setNote(p, 1, "memo");
        return pv::Status();
    });
    // a, u and v were taken before the first paste, so the second round relies on a copy leaving
    // the earlier entries in their places. Each round needs a new cut or copy, since pasting
    // empties the clipboard.
    for (const int target : {u, v}) {
        pv::ItemClipboard clip(host_);
        folder_ = a;
        clip.copyDirectory();
        folder_ = target;
        clip.pasteDirectory();
    }
    EXPECT_TRUE(answers_.messageTexts().empty());
    // The list holds plain literals, so top is a std::string built from each one, which the
    // concatenations below need.
    for (const std::string top : {"U/A", "V/A"}) {
        SCOPED_TRACE(top);
        EXPECT_GE(indexOf(top + "/Sub"), 0);
        const int copy = indexOf(top + "/p.htm");
        ASSERT_GE(copy, 0);
        EXPECT_EQ(dv().directory().items(copy).getMemo(), "memo");
        // Exactly one picture for each copy: none was lost, and the second copy did not attach its
        // picture to the first.
        EXPECT_EQ(dv().directory().companionsOf(top + "/p.htm").size(), 1u);
    }
    EXPECT_GE(indexOf("A/p.htm"), 0) << "the source stays";
    expectSaved();
}

}  // namespace
