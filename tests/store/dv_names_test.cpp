// Renaming and moving folders and items, notes and search.

#include "store_fixture.h"

#include <filesystem>
#include <functional>
#include <map>

namespace pv {
namespace {

using pvtest::writeFile;

// These tests rename and move folders and items, set notes and search, and check that dependent
// entries follow. Names are stored as full paths and companions refer to their page by name, so
// one rename or move has to rewrite the entries below a folder and the owners of companions
// together. The fixture lays out three source pages and an empty container for each test; folder()
// builds paths in it, and entries() takes a picture of names and owners to compare before and
// after. Indexes are mostly looked up again by name after a change.
class NamesTest : public pvtest::StoreTest {
protected:
    void SetUp() override {
        writeFile(at("web/p.htm"), "p");
        writeFile(at("web/p.files/p.gif"), "gif");
        writeFile(at("web/x.htm"), "x");
        writeFile(at("web/x.files/x.gif"), "gif");
        writeFile(at("web/x.html"), "xl");
        writeFile(at("web/xl.files/xl.gif"), "gif");
        dv_ = create();
    }

    // Returns the index of the deepest folder of the path, making missing levels on the way.
    // EXPECT does not stop the test, so after a failure the caller may go on with -1.
    int folder(const std::string& path) {
        int i = -1;
        EXPECT_TRUE(dv_->ensureFolderPath(-1, path + "/", &i).ok());
        return i;
    }

    // name -> owner of every entry
    std::map<std::string, std::string> entries() const {
        // Folders and main items have an empty owner; companions carry their page's full name. Two
        // entries with the same name would fall together in this map, so it cannot show
        // duplicates.
        std::map<std::string, std::string> m;
        for (int i = 0; i < dv_->directory().count(); ++i) {
            m[dv_->directory().nameAt(i)] = dv_->directory().items(i).getOwner();
        }
        return m;
    }

    std::unique_ptr<TDV> dv_;
};

TEST_F(NamesTest, RenameFolderRePrefixesEverythingBelowItOnly) {
    add(*dv_, folder("A/B/C"), at("web/p.htm"));
    add(*dv_, folder("A/BC"), at("web/x.htm"));
    // Only names that are A/B or begin with A/B/ may change. A/BC shares the letters but not the
    // slash, so it and its page must stay as they are.
    ASSERT_TRUE(dv_->renameFolder(dv_->directory().indexOfName("A/B"), "X").ok());
    EXPECT_EQ(entries(), (std::map<std::string, std::string>{
                             {"A", ""},
                             {"A/X", ""},
                             {"A/X/C", ""},
                             {"A/X/C/p.htm", ""},
                             {"A/X/C/p.gif", "A/X/C/p.htm"},
                             {"A/BC", ""},
                             {"A/BC/x.htm", ""},
                             {"A/BC/x.gif", "A/BC/x.htm"},
                         }));
    // A top-level folder keeps no leading slash.
    ASSERT_TRUE(dv_->renameFolder(dv_->directory().indexOfName("A"), "Z").ok());
    EXPECT_EQ(dv_->directory().indexOfName("/Z"), -1);
    EXPECT_GE(dv_->directory().indexOfName("Z/X/C/p.htm"), 0);
    // Companion folder names never change: the page's links use them.
    EXPECT_EQ(
        dv_->directory().items(dv_->directory().indexOfName("Z/X/C/p.htm")).getCompanionFolder(),
        "p.files");
}

TEST_F(NamesTest, RenameItemRePointsOnlyItsOwnCompanions) {
    const int t = folder("T");
    add(*dv_, t, at("web/x.htm"));
    add(*dv_, t, at("web/x.html"), "", "xl.files");  // x.files is taken by x.htm
    // T/x.htm is also the beginning of T/x.html, so companions have to be matched by their exact
    // owner. A prefix match would take xl.gif away from its page.
    ASSERT_TRUE(dv_->renameItem(dv_->directory().indexOfName("T/x.htm"), "y.htm").ok());
    const auto e = entries();
    EXPECT_TRUE(e.count("T/y.htm"));
    EXPECT_EQ(dv_->directory().companionsOf("T/y.htm").size(), 1u);
    EXPECT_EQ(dv_->directory().companionsOf("T/x.html").size(), 1u);
    EXPECT_EQ(dv_->directory().items(dv_->directory().indexOfName("T/y.htm")).getCompanionFolder(),
              "x.files");
    // An item at the root stays at the root.
    add(*dv_, -1, at("web/p.htm"));
    ASSERT_TRUE(dv_->renameItem(dv_->directory().indexOfName("/p.htm"), "q.htm").ok());
    EXPECT_GE(dv_->directory().indexOfName("/q.htm"), 0);
}

TEST_F(NamesTest, MoveItemTakesItsCompanionFilesAlong) {
    add(*dv_, folder("T"), at("web/p.htm"));
    folder("U");
    // moveItem takes the target folder as a path, with the empty string for the root, whereas
    // moveFolder takes an index, with -1 for the root.
    ASSERT_TRUE(dv_->moveItem(dv_->directory().indexOfName("T/p.htm"), "U").ok());
    EXPECT_EQ(entries(), (std::map<std::string, std::string>{
                             {"T", ""}, {"U", ""}, {"U/p.htm", ""}, {"U/p.gif", "U/p.htm"}}));
    // Deleting the old folder no longer touches the moved page's files.
    dv_->deleteEntry(dv_->directory().indexOfName("T"));
    EXPECT_EQ(dv_->directory().companionsOf("U/p.htm").size(), 1u);
    ASSERT_TRUE(dv_->moveItem(dv_->directory().indexOfName("U/p.htm"), "").ok());
    EXPECT_GE(dv_->directory().indexOfName("/p.htm"), 0);
    EXPECT_GE(dv_->directory().indexOfName("/p.gif"), 0);
}

TEST_F(NamesTest, MoveFolderKeepsAllDataAndRefusesItsOwnSubtree) {
    const int ab = folder("A/B");
    add(*dv_, ab, at("web/p.htm"));
    const int page = dv_->directory().indexOfName("A/B/p.htm");
    dv_->setNote(page, 0, "mark");
    dv_->setNote(page, 1, "memo");
    // An unchanged offset after the move shows that only names were rewritten and the payload
    // stayed where it was.
    const std::uint32_t offset = dv_->directory().items(page).offset();
    const int u = folder("U");
    const int a = dv_->directory().indexOfName("A");

    EXPECT_EQ(dv_->moveFolder(a, ab).code(), Code::refused);  // into its own subtree
    EXPECT_EQ(dv_->moveFolder(a, a).code(), Code::refused);
    EXPECT_EQ(dv_->moveFolder(ab, a).code(), Code::refused);  // B is already in A
    // The refused moves above left the entries in place, so the indexes a and u still hold here.
    // After this move the page is looked up by its new name.
    ASSERT_TRUE(dv_->moveFolder(a, u).ok());
    const int moved = dv_->directory().indexOfName("U/A/B/p.htm");
    ASSERT_GE(moved, 0);
    EXPECT_EQ(dv_->directory().items(moved).getBookmark(), "mark");
    EXPECT_EQ(dv_->directory().items(moved).getMemo(), "memo");
    EXPECT_EQ(dv_->directory().items(moved).offset(), offset);
    EXPECT_EQ(dv_->directory().companionsOf("U/A/B/p.htm").size(), 1u);
    // And back to the root.
    ASSERT_TRUE(dv_->moveFolder(dv_->directory().indexOfName("U/A"), -1).ok());
    EXPECT_GE(dv_->directory().indexOfName("A/B/p.gif"), 0);
}

TEST_F(NamesTest, RenamesThatWouldCutANameAreRefusedWhole) {
    add(*dv_, folder("A/B"), at("web/p.htm"));
    const auto before = entries();
    // The new name is 250 letters long, but the page below it would become 250 + 8 = 258 with
    // /B/p.htm added. The longest resulting name decides, and it has to be checked before any
    // entry is changed.
    EXPECT_EQ(dv_->renameFolder(dv_->directory().indexOfName("A"), std::string(250, 'n')).code(),
              Code::refused);
    EXPECT_EQ(entries(), before);
}

TEST_F(NamesTest, FindMatchesFoldersByPathAndItemsByOwnName) {
    add(*dv_, folder("Travel"), at("web/p.htm"));
    writeFile(at("web/rome.htm"), "r");
    writeFile(at("web/rome.files/rome.gif"), "g");
    add(*dv_, dv_->directory().indexOfName("Travel"), at("web/rome.htm"));
    folder("Rome");
    folder("Travel/Sub");
    auto names = [&](std::string_view text, FindScope scope) {
        std::vector<std::string> out;
        for (const auto& row : dv_->findByName(text, scope)) out.push_back(row.name);
        return out;
    };
    // Matching ignores case. The companion rome.gif contains the text too but is not listed, and
    // in the wider scope the rows follow the order in which the entries were added.
    EXPECT_EQ(names("ROME", FindScope::items), (std::vector<std::string>{"Travel/rome.htm"}));
    EXPECT_EQ(names("ROME", FindScope::all), (std::vector<std::string>{"Travel/rome.htm", "Rome"}));
    EXPECT_EQ(names("ROME", FindScope::folders), (std::vector<std::string>{"Rome"}));
    // Folders match on the full path, items on their own name only.
    EXPECT_EQ(names("travel", FindScope::all), (std::vector<std::string>{"Travel", "Travel/Sub"}));
}

TEST_F(NamesTest, BookmarksListFoldersAndItemsWithNonBlankMarks) {
    add(*dv_, folder("T"), at("web/p.htm"));
    const int t = dv_->directory().indexOfName("T");
    const int p = dv_->directory().indexOfName("T/p.htm");
    const int gif = dv_->directory().indexOfName("T/p.gif");
    // editNote hands the callback the stored text and the note's number, and stores what it
    // returns.
    dv_->editNote(t, 0, [](const std::string& old, int which) {
        EXPECT_EQ(old, "");
        EXPECT_EQ(which, 0);
        return std::string("folder mark");
    });
    dv_->setNote(p, 0, "   ");
    dv_->setNote(gif, 0, "companions never show");
    auto rows = dv_->listBookmarks();
    // Only the folder is listed: a mark made of spaces counts as blank, and a companion's mark is
    // passed over.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].bookmark, "folder mark");
    EXPECT_EQ(rows[0].name, "T");
    dv_->setNote(p, 0, "page mark");
    EXPECT_EQ(dv_->listBookmarks().size(), 2u);
    dv_->clearBookmark(t);
    EXPECT_EQ(dv_->listBookmarks().size(), 1u);
    dv_->clearAllBookmarks();
    EXPECT_TRUE(dv_->listBookmarks().empty());
    EXPECT_TRUE(dv_->changed());
}

// A cancelled note dialog hands the old text back; neither that nor any other
// note that leaves the entry as it was may make the engine write.
TEST_F(NamesTest, ANoteThatChangesNothingLeavesTheContainerUnwritten) {
    add(*dv_, folder("T"), at("web/p.htm"));
    const int t = dv_->directory().indexOfName("T");
    const int p = dv_->directory().indexOfName("T/p.htm");
    dv_->setNote(p, 0, "mark");
    dv_->setNote(p, 1, std::string(300, 'm'));  // kept as its first 256 bytes
    ASSERT_TRUE(dv_->flush().ok());
    const auto written = [&] { return std::filesystem::last_write_time(at("c.wp")); };
    const auto before = written();
    // Stands for the cancelled dialog: the callback returns the old text, which editNote must
    // recognise as no change.
    const auto same = [](const std::string& text, int) { return text; };
    // The memo case passes 400 letters where 256 are stored. The comparison has to come after the
    // cut, or the same text would count as a change each time.
    const struct {
        const char* what;
        std::function<void()> run;
    } unchanged[] = {
        {"a cancelled bookmark", [&] { dv_->editNote(p, 0, same); }},
        {"a cancelled memo of a folder", [&] { dv_->editNote(t, 1, same); }},
        {"the same bookmark", [&] { dv_->setNote(p, 0, "mark"); }},
        {"the same memo, cut again", [&] { dv_->setNote(p, 1, std::string(400, 'm')); }},
        {"an empty note emptied", [&] { dv_->setNote(t, 0, ""); }},
        {"a clear without a bookmark", [&] { dv_->clearBookmark(t); }},
    };
    for (const auto& c : unchanged) {
        c.run();
        EXPECT_FALSE(dv_->changed()) << c.what;
    }
    dv_.reset();  // the release writes only what changed
    EXPECT_EQ(written(), before);
    // The indexes p and t from before are used again below, so the order of the entries has to
    // survive the reopening.
    dv_ = open();
    EXPECT_EQ(dv_->directory().items(p).getBookmark(), "mark");

    // Only a note that differs counts as a change.
    dv_->clearAllBookmarks();
    EXPECT_TRUE(dv_->changed());
    ASSERT_TRUE(dv_->flush().ok());
    // The first call removed the mark of the page, so this one finds nothing to clear and must
    // leave the container unchanged.
    dv_->clearAllBookmarks();
    EXPECT_FALSE(dv_->changed());
    dv_->editNote(t, 1, [](const std::string&, int) { return std::string("new"); });
    EXPECT_TRUE(dv_->changed());
}

TEST_F(NamesTest, AnOverlongNoteIsCutToTheFieldBetweenCharacters) {
    add(*dv_, folder("T"), at("web/p.htm"));
    const int p = dv_->directory().indexOfName("T/p.htm");
    auto repeat = [](std::string_view piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    // The field holds 256 bytes and a character is kept whole or dropped. Of the three-byte
    // characters 85 fit, 255 bytes, as another would need 258. With x in front, 127 two-byte
    // characters also give 255. The four-byte ones fill it exactly: 64 * 4 = 256.
    struct Case {
        const char* name;
        std::string text;
        std::string stored;
    } cases[] = {
        {"ascii", repeat("a", 300), repeat("a", 256)},
        {"fits", repeat("a", 256), repeat("a", 256)},
        {"three-byte characters", repeat("\u7f57", 100), repeat("\u7f57", 85)},
        {"two-byte characters", "x" + repeat("\u00e9", 200), "x" + repeat("\u00e9", 127)},
        {"four-byte characters", repeat("\U0001F600", 70), repeat("\U0001F600", 64)},
        // Bytes that are no UTF-8 are kept to the field's width as they come.
        {"not utf-8", repeat("\xb5", 300), repeat("\xb5", 256)},
    };
    for (const Case& c : cases) {
        // 0 is the bookmark and 1 the memo; both are cut at the same width by the same rule.
        for (int which : {0, 1}) {
            dv_->setNote(p, which, c.text);
            const TDVDirectoryItem& e = dv_->directory().items(p);
            EXPECT_EQ(which == 0 ? e.getBookmark() : e.getMemo(), c.stored) << c.name << which;
        }
    }
}

}  // namespace
}  // namespace pv
