// Storing, extracting and deleting folders and items.

#include "delegating_fs.h"
#include "dv_test_access.h"
#include "store/format.h"
#include "store_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <span>

namespace pv {
namespace {

using pvtest::pattern;
using pvtest::readFile;
using pvtest::snapshotTree;
using pvtest::writeFile;

// These tests put pages and their companion files into a container, take them out again, replace
// them and delete them, checking both the directory in memory and the files on disk. Sources are
// laid out in a scratch folder, added through the container object and then examined through its
// directory entries. A page's companions are separate entries that name the page as their owner,
// so tests find them by owner or by their place right after the page. Damaged entries are made by
// changing the directory through TDVTestAccess. Deleting and replacing shift entry indexes, so
// later look-ups go by name.
class ItemsTest : public pvtest::StoreTest {};

TEST_F(ItemsTest, PageIsStoredWithEveryCompanionFile) {
    writeFile(at("web/rome.HTML"), pattern(500, 1));
    writeFile(at("web/rome.files/a.css"), pattern(40, 2));
    writeFile(at("web/rome.files/img/logo.gif"), pattern(60, 3));
    writeFile(at("web/rome.files/img/empty.gif"), "");
    auto dv = create();
    int travel = -1;
    ASSERT_TRUE(dv->addFolder(-1, "Travel", &travel).ok());
    const int page = add(*dv, travel, at("web/rome.HTML"));
    const TDVDirectory& d = dv->directory();
    ASSERT_EQ(d.count(), 4);  // the folder, the page, two companions (the empty one is passed over)
    EXPECT_EQ(page, 1);
    EXPECT_EQ(d.items(1).getName(), "Travel/rome.HTML");
    EXPECT_EQ(d.items(1).getCompanionFolder(), "rome.files");
    EXPECT_EQ(d.items(1).fileSize(), 500);
    EXPECT_EQ(d.items(1).getCreatedDate(), "20250110");
    EXPECT_EQ(d.items(1).getModifiedDate(), "20250111");
    // The companions are compared as a set because nothing here fixes which is stored first. Each
    // takes the page's folder in front of its name, while its own sub-folder moves to the
    // companion path with a closing backslash: img/logo.gif becomes Travel/logo.gif with the path
    // img\.
    std::set<std::pair<std::string, std::string>> companions;
    for (int i : {2, 3}) {
        EXPECT_EQ(d.items(i).getOwner(), "Travel/rome.HTML");
        EXPECT_EQ(d.items(i).getCompanionFolder(), "rome.files");
        EXPECT_EQ(d.items(i).getModifiedDate(), "20250111");  // the page's dates
        companions.insert({d.items(i).getName(), d.items(i).getCompanionPath()});
    }
    EXPECT_EQ(companions, (std::set<std::pair<std::string, std::string>>{
                              {"Travel/a.css", ""}, {"Travel/logo.gif", "img\\"}}));
    // Payload back to back at the end of the data area.
    EXPECT_EQ(d.items(1).offset(), 35u);
    EXPECT_EQ(d.items(2).offset(), 535u);
    // The header takes 35 bytes, the page 500 and the two companions 40 + 60 = 100, so the
    // directory begins at 635.
    EXPECT_EQ(dv->header().directoryOffset, 35u + 500 + 100);
}

TEST_F(ItemsTest, RefusalsLeaveTheContainerUnchanged) {
    writeFile(at("empty.htm"), "");
    writeFile(at("dir.htm/x"), "folder, not a file");
    auto dv = create();
    struct Case {
        std::string source;
        Code code;
    } cases[] = {
        {at("missing.htm"), Code::notFound},
        {at("empty.htm"), Code::emptyFile},
        {at("dir.htm"), Code::refused},
    };
    for (const auto& c : cases) {
        TDV::AddFileArgs a;
        a.sourcePath = c.source;
        EXPECT_EQ(dv->addFile(a).code(), c.code) << c.source;
    }
    EXPECT_EQ(dv->directory().count(), 0);
    // 35 is where the directory of an empty container starts, so no refused file left payload in
    // front of it.
    EXPECT_EQ(dv->header().directoryOffset, 35u);
}

// The folder's 250 letters are accepted on their own. What is refused is the joined name: 250 + 1
// + 15 = 266 for the page and 250 + 1 + 10 = 261 for the sub-folder.
TEST_F(ItemsTest, TooLongNamesAreRefusedNotCut) {
    auto dv = create();
    int folder = -1;
    ASSERT_TRUE(dv->addFolder(-1, std::string(250, 'f'), &folder).ok());
    writeFile(at("longer-name.htm"), "x");
    TDV::AddFileArgs a;
    a.folder = folder;
    a.sourcePath = at("longer-name.htm");
    EXPECT_EQ(dv->addFile(a).code(), Code::refused);
    EXPECT_EQ(dv->addFolder(folder, "sub-folder").code(), Code::refused);
    EXPECT_EQ(dv->directory().count(), 1);
}

TEST_F(ItemsTest, OtherFilesGetACompanionFolderThatExportCreates) {
    writeFile(at("notes.txt"), "text");
    auto dv = create();
    const int i = add(*dv, -1, at("notes.txt"));
    std::filesystem::create_directories(at("out"));
    // A page swaps its ending for .files, as rome.HTML gives rome.files, while this file keeps its
    // whole name and gets .files appended.
    EXPECT_EQ(dv->directory().items(i).getCompanionFolder(), "notes.txt.files");
    // An item at the root is stored with a leading slash, unlike a top-level folder, whose name
    // has none.
    EXPECT_EQ(dv->directory().items(i).getName(), "/notes.txt");
    ASSERT_TRUE(dv->extractItem(i, at("out/n.txt")).ok());
    EXPECT_EQ(readFile(at("out/n.txt")), "text");
    EXPECT_TRUE(std::filesystem::is_directory(at("out/notes.txt.files")));
}

TEST_F(ItemsTest, ExtractRecreatesThePageAndItsCompanionFolderExactly) {
    writeFile(at("web/rome.htm"), pattern(5000, 1));
    writeFile(at("web/rome.files/a.css"), pattern(40, 2));
    writeFile(at("web/rome.files/img/logo.gif"), pattern(60, 3));
    writeFile(at("web/rome.files/img/deep/x.js"), pattern(70, 4));
    auto dv = create();
    const int i = add(*dv, -1, at("web/rome.htm"));
    std::filesystem::create_directories(at("out"));
    // Under another name the page still finds its companion folder by its stored name.
    ASSERT_TRUE(dv->extractItem(i, at("out/renamed.htm")).ok());
    EXPECT_EQ(readFile(at("out/renamed.htm")), pattern(5000, 1));
    EXPECT_EQ(snapshotTree(at("out/rome.files")), snapshotTree(at("web/rome.files")));
    // Extracting again overwrites without complaint.
    ASSERT_TRUE(dv->extractItem(i, at("out/renamed.htm")).ok());
}

TEST_F(ItemsTest, CompanionFolderCanBeKeptForARenamedPage) {
    writeFile(at("web/rome.htm"), "page");
    writeFile(at("web/rome.files/a.css"), "css");
    auto dv = create();
    // The page is stored as roma.htm while its links still name rome.files. Passing the folder
    // explicitly makes addFile take the companions from there and record that name, and a.css ends
    // up owned by /roma.htm.
    TDV::AddFileArgs a;
    a.sourcePath = at("web/rome.htm");
    a.storedName = "roma.htm";
    a.companionFolder = "rome.files";
    int i = -1;
    ASSERT_TRUE(dv->addFile(a, &i).ok());
    EXPECT_EQ(dv->directory().items(i).getName(), "/roma.htm");
    EXPECT_EQ(dv->directory().items(i).getCompanionFolder(), "rome.files");
    EXPECT_EQ(dv->directory().companionsOf("/roma.htm").size(), 1u);
}

// An edited page comes back as the same item with new contents: what the
// item was told about itself stays, its companion files are the new ones, and
// every other entry stays as it was.
TEST_F(ItemsTest, ReplaceFileKeepsTheItemAndTakesTheNewContents) {
    writeFile(at("web/rome.htm"), "old page");
    writeFile(at("web/rome.files/a.css"), "old css");
    writeFile(at("web/rome.files/img/gone.gif"), "old gif");
    writeFile(at("web/oslo.htm"), "oslo");
    writeFile(at("web/oslo.files/o.gif"), "oslo gif");
    // The edit, of a page renamed after its import: its companion folder keeps
    // the name its links use.
    writeFile(at("edit/roma.htm"), "new page");
    writeFile(at("edit/rome.files/a.css"), "new css");
    writeFile(at("edit/rome.files/img/new.gif"), "new gif");
    // One round runs at the root and one inside a folder, because names are formed differently
    // there: /roma.htm against Travel/roma.htm.
    for (const std::string folderName : {"", "Travel"}) {
        SCOPED_TRACE("folder \"" + folderName + "\"");
        std::filesystem::remove(at("c.wp"));
        auto dv = create();
        int folder = -1;
        if (!folderName.empty()) {
            ASSERT_TRUE(dv->addFolder(-1, folderName, &folder).ok());
        }
        TDV::AddFileArgs a;
        a.folder = folder;
        a.sourcePath = at("web/rome.htm");
        a.createdDate = "20010203";
        a.modifiedDate = "20020304";
        a.accessedDate = "20020305";
        a.extraCode = "0101";
        int page = -1;
        ASSERT_TRUE(dv->addFile(a, &page).ok());
        const int oslo = add(*dv, folder, at("web/oslo.htm"));
        // After the rename the page's name and its companion folder no longer match, so
        // replaceFile must look beside the new source for the stored rome.files, not for a folder
        // named after roma.htm.
        ASSERT_TRUE(dv->renameItem(page, "roma.htm").ok());
        dv->setNote(page, 0, "mark");
        dv->setNote(page, 1, "memo");
        const std::string name = dv->directory().nameAt(page);
        // This is a copy because the replacement changes the directory and can move the entry to
        // another index.
        const TDVDirectoryItem osloBefore = dv->directory().items(oslo);

        // Neither a creation date nor an extra code is passed, so finding them afterwards shows
        // that they were carried over from the old entry.
        TDV::ReplaceFileArgs r;
        r.modifiedDate = "20260101";
        r.accessedDate = "20260102";
        int now = -1;
        ASSERT_TRUE(dv->replaceFile(page, at("edit/roma.htm"), r, &now).ok());

        const TDVDirectory& d = dv->directory();
        ASSERT_EQ(d.indexOfMainItem(name), now);
        // The folder counts 0 or 1, then come two pages and three companions: a.css and new.gif of
        // the edit and o.gif of the other page. That makes 5 entries at the root and 6 in Travel,
        // with the replaced page at index 2 or 3.
        EXPECT_EQ(d.count(), (folder < 0 ? 0 : 1) + 2 + 3);
        EXPECT_EQ(now, d.count() - 3) << "a new entry at the end, before its companions";
        const TDVDirectoryItem& e = d.items(now);
        EXPECT_EQ(e.getCreatedDate(), "20010203");
        EXPECT_EQ(e.getModifiedDate(), "20260101");
        EXPECT_EQ(e.getAccessedDate(), "20260102");
        EXPECT_EQ(e.getExtraCode(), "0101");
        EXPECT_EQ(e.getBookmark(), "mark");
        EXPECT_EQ(e.getMemo(), "memo");
        EXPECT_EQ(e.getCompanionFolder(), "rome.files");
        EXPECT_EQ(d.companionsOf(name).size(), 2u);
        const int osloNow = d.indexOfMainItem(osloBefore.getName());
        ASSERT_GE(osloNow, 0);
        EXPECT_EQ(d.items(osloNow).record(), osloBefore.record());
        EXPECT_EQ(d.companionsOf(osloBefore.getName()).size(), 1u);

        // What comes out, also after a reopen, is the edit and nothing of the old page.
        ASSERT_TRUE(dv->flush().ok());
        // The container object is released before the file is opened again, so what follows is
        // read from disk and not from the directory in memory.
        dv.reset();
        dv = open();
        const std::string out = at("out" + folderName);
        std::filesystem::create_directories(out);
        ASSERT_TRUE(dv->extractItem(dv->directory().indexOfMainItem(name), out + "/p.htm").ok());
        EXPECT_EQ(readFile(out + "/p.htm"), "new page");
        EXPECT_EQ(snapshotTree(out + "/rome.files"), snapshotTree(at("edit/rome.files")));
    }
}

TEST_F(ItemsTest, AReplacementThatCannotBeStoredLeavesTheOldItem) {
    writeFile(at("web/rome.htm"), "old page");
    writeFile(at("web/rome.files/a.css"), "old css");
    writeFile(at("edit/empty.htm"), "");
    writeFile(at("edit/dir.htm/x"), "folder, not a file");
    writeFile(at("edit/rome.htm"), "new page");
    auto dv = create();
    int travel = -1;
    ASSERT_TRUE(dv->addFolder(-1, "Travel", &travel).ok());
    const int page = add(*dv, travel, at("web/rome.htm"));
    dv->setNote(page, 1, "memo");
    const int companion = page + 1;
    // Flushing first makes changed() false, so the loop can tell that a refused call did not mark
    // the container for writing.
    ASSERT_TRUE(dv->flush().ok());
    auto records = [&] {
        std::vector<std::uint8_t> bytes;
        dv->directory().writeTo(&bytes);
        return bytes;
    };
    const std::vector<std::uint8_t> before = records();
    const std::uint32_t offsetBefore = dv->header().directoryOffset;
    // Four cases vary the source for a valid page and four vary the index for a usable source. An
    // index that exists but belongs to a folder or a companion gives notFound, just like one past
    // the end.
    const struct {
        const char* what;
        int index;
        std::string source;
        Code code;
    } cases[] = {
        {"missing source", page, at("edit/missing.htm"), Code::notFound},
        {"empty source", page, at("edit/empty.htm"), Code::emptyFile},
        {"a folder as source", page, at("edit/dir.htm"), Code::refused},
        {"the container as source", page, at("c.wp"), Code::refused},
        {"a folder entry", travel, at("edit/rome.htm"), Code::notFound},
        {"a companion file", companion, at("edit/rome.htm"), Code::notFound},
        {"no entry", 99, at("edit/rome.htm"), Code::notFound},
        {"the root", -1, at("edit/rome.htm"), Code::notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dv->replaceFile(c.index, c.source, {}).code(), c.code);
        EXPECT_EQ(records(), before);
        EXPECT_EQ(dv->header().directoryOffset, offsetBefore);
        EXPECT_FALSE(dv->changed());
    }
}

// Builds a container whose page entry has hostile stored names.
TEST_F(ItemsTest, ExtractionNeverWritesOutsideItsTarget) {
    writeFile(at("web/p.htm"), "page");
    writeFile(at("web/p.files/img/a.gif"), "gif");
    struct Case {
        std::string what, companionFolder, companionPath, companionName;
    } cases[] = {
        {"parent folder", "..", "img\\", "/a.gif"},
        {"absolute folder", "/tmp/evil", "img\\", "/a.gif"},
        {"dot folder", ".", "img\\", "/a.gif"},
        {"climbing path", "p.files", "..\\..\\", "/a.gif"},
        {"rooted path", "p.files", "\\", "/a.gif"},
        {"empty component", "p.files", "img\\\\x\\", "/a.gif"},
        {"climbing name", "p.files", "", "/.."},
        {"empty name", "p.files", "", "/"},
    };
    for (const auto& c : cases) {
        pvtest::ScratchDir out;
        // The pointer distance gives the case number, so the containers are h0.wp to h7.wp. It
        // depends on c being a reference into the array; a copy would make the subtraction
        // meaningless.
        auto dv = create("h" + std::to_string(&c - cases) + ".wp");
        const int i = add(*dv, -1, at("web/p.htm"));
        TDVDirectory& d = TDVTestAccess::directory(*dv);
        d.mutableItem(i).setCompanionFolder(c.companionFolder);
        d.mutableItem(i + 1).setCompanionPath(c.companionPath);
        d.mutableItem(i + 1).setName(c.companionName);
        // The target sits one level down, so a write into its parent would still land inside out,
        // where the last check looks.
        std::filesystem::create_directories(out / "sub");
        Status st = dv->extractItem(i, out / "sub/p.htm");
        EXPECT_EQ(st.code(), Code::refused) << c.what;
        // The page is absent as well, so its companions' names have to be checked before the page
        // is written.
        EXPECT_TRUE(std::filesystem::is_empty(out / "sub")) << c.what << ": something was written";
        EXPECT_EQ(pvtest::snapshotTree(out.path()).size(), 0u) << c.what;
    }
}

TEST_F(ItemsTest, ExtractRefusesBytesOutsideTheDataArea) {
    writeFile(at("p.htm"), "page");
    auto dv = create();
    const int i = add(*dv, -1, at("p.htm"));
    // The data area ends where the directory starts, so a payload said to begin there would hand
    // out directory bytes as page contents.
    TDVTestAccess::directory(*dv).mutableItem(i).setOffset(dv->header().directoryOffset);
    EXPECT_EQ(dv->extractItem(i, at("out.htm")).code(), Code::damaged);
    EXPECT_FALSE(std::filesystem::exists(at("out.htm")));
}

TEST_F(ItemsTest, ReadItemHandsOverTheStoredBytesInOrder) {
    // Over two chunks, so the pieces must be joined in order.
    const std::string pageBytes = pattern(2 * TDV::kReadChunk + 123, 4);
    writeFile(at("web/big.htm"), pageBytes);
    writeFile(at("web/big.files/a.css"), pattern(70, 5));
    auto dv = create();
    const int page = add(*dv, -1, at("web/big.htm"));
    // The companion sits right after the page, so page + 1 reads an entry of 70 bytes, next to a
    // page that needs at least three pieces.
    for (const auto& [index, expected] :
         {std::pair{page, pageBytes}, std::pair{page + 1, pattern(70, 5)}}) {
        std::string got;
        std::size_t largest = 0;
        const Status st = dv->readItem(index, [&](std::span<const char> bytes) {
            got.append(bytes.data(), bytes.size());
            largest = std::max(largest, bytes.size());
            return Status();
        });
        ASSERT_TRUE(st.ok()) << st.message();
        EXPECT_EQ(got, expected) << "entry " << index;
        // The bound shows that the entry is streamed: one call with all 2 * kReadChunk + 123 bytes
        // would pass the content check and fail here.
        EXPECT_LE(largest, TDV::kReadChunk);
    }
}

TEST_F(ItemsTest, ReadItemStopsAtTheSinksError) {
    writeFile(at("big.htm"), pattern(3 * TDV::kReadChunk, 6));
    auto dv = create();
    const int page = add(*dv, -1, at("big.htm"));
    int calls = 0;
    // The entry needs at least three pieces, so a single call shows that the first error ends the
    // reading. The sink's own code and message come back unchanged, which lets a caller report the
    // real cause.
    const Status st = dv->readItem(page, [&](std::span<const char>) {
        ++calls;
        return Status::error(Code::ioError, "disk full");
    });
    EXPECT_EQ(st.code(), Code::ioError);
    EXPECT_EQ(st.message(), "disk full");
    EXPECT_EQ(calls, 1);
}

TEST_F(ItemsTest, ReadItemRefusesFoldersAndBytesOutsideTheData) {
    writeFile(at("p.htm"), "page");
    // The page is entry 1, with four bytes at offset 35, so the directory starts at 39. Added to
    // 35 in 32 bits, the length 0xFFFFFFF0 wraps round to 19, which is below 39, so the bounds
    // check must not rely on that sum. Index 2 is free because p.htm has no companions.
    struct Case {
        std::string what;
        int index;  // relative to the page; the folder is the page's index - 1
        std::function<void(TDVDirectoryItem&, std::uint32_t directoryOffset)> damage;
        Code code;
    } cases[] = {
        {"folder", -1, nullptr, Code::notFound},
        {"no entry", 1, nullptr, Code::notFound},
        {"offset at the directory", 0, [](TDVDirectoryItem& e, std::uint32_t d) { e.setOffset(d); },
         Code::damaged},
        {"offset inside the header", 0, [](TDVDirectoryItem& e, std::uint32_t) { e.setOffset(3); },
         Code::damaged},
        {"length past the directory", 0,
         [](TDVDirectoryItem& e, std::uint32_t) { e.setDataLength(0xFFFFFFF0u); }, Code::damaged},
    };
    for (const auto& c : cases) {
        auto dv = create("r" + std::to_string(&c - cases) + ".wp");
        int folder = -1;
        ASSERT_TRUE(dv->addFolder(-1, "F", &folder).ok());
        const int page = add(*dv, folder, at("p.htm"));
        if (c.damage) {
            c.damage(TDVTestAccess::directory(*dv).mutableItem(page), dv->header().directoryOffset);
        }
        // The refusal has to come before the first piece, since a sink that has already passed
        // bytes on cannot take them back.
        bool called = false;
        const Status st = dv->readItem(page + c.index, [&](std::span<const char>) {
            called = true;
            return Status();
        });
        EXPECT_EQ(st.code(), c.code) << c.what;
        EXPECT_FALSE(called) << c.what;
    }
}

TEST_F(ItemsTest, FolderPathsAreCreatedOnceAndOnlyFoldersCount) {
    auto dv = create();
    int xy = -1, again = -1;
    // Both missing levels are made in one call, and xy receives the index of the deepest one.
    // Repeating the call must give the same index without adding an entry.
    ASSERT_TRUE(dv->ensureFolderPath(-1, "x/y/", &xy).ok());
    EXPECT_EQ(dv->directory().count(), 2);
    EXPECT_EQ(dv->directory().nameAt(0), "x");
    EXPECT_EQ(dv->directory().nameAt(xy), "x/y");
    ASSERT_TRUE(dv->ensureFolderPath(-1, "x/y/", &again).ok());
    EXPECT_EQ(again, xy);
    EXPECT_EQ(dv->directory().count(), 2);
    // A stored file named like a folder is not taken for it, and no folder of
    // its name is made beside it: on disk the two would be one name.
    writeFile(at("z"), "file");
    add(*dv, xy, at("z"));
    int z = -1;
    // Nothing is added for the rest of the path either: the count stays at three, for x, x/y and
    // the file x/y/z.
    const Status st = dv->ensureFolderPath(xy, "z/w", &z);
    EXPECT_EQ(st.nameProblem(), NameProblem::taken);
    EXPECT_EQ(dv->directory().count(), 3);
}

TEST_F(ItemsTest, NameChecksSeeCompanionFilesAndOnlyFolders) {
    writeFile(at("web/a.htm"), "a");
    writeFile(at("web/a.files/logo.gif"), "gif");
    auto dv = create();
    int t = -1;
    ASSERT_TRUE(dv->addFolder(-1, "T", &t).ok());
    add(*dv, t, at("web/a.htm"));
    EXPECT_FALSE(dv->itemNameFree(t, "a.htm"));
    EXPECT_FALSE(dv->itemNameFree(t, "logo.gif"));  // a companion file of another page
    EXPECT_TRUE(dv->itemNameFree(t, "b.htm"));
    // The checks are made per folder: a.htm is used inside T and free at the root, while T is
    // taken at the root and free inside itself.
    EXPECT_TRUE(dv->itemNameFree(-1, "a.htm"));
    EXPECT_FALSE(dv->folderNameFree(-1, "T"));
    EXPECT_TRUE(dv->folderNameFree(t, "T"));
    // folderNameFree looks at folders alone, so the page of this name does not count.
    // ensureFolderPath is stricter and answers taken when a file has the name.
    EXPECT_TRUE(dv->folderNameFree(t, "a.htm"));
}

// One name is the beginning of another here: T/x.htm and T/x.html, A/B and A/BC. A deletion that
// matched the bare prefix, without the slash or the exact owner, would take the neighbour along.
TEST_F(ItemsTest, DeleteRemovesExactlyWhatBelongsToTheEntry) {
    writeFile(at("web/x.htm"), "x");
    writeFile(at("web/x.files/x.gif"), "x");
    writeFile(at("web/x.html"), "xl");
    // Two pages of one folder cannot share a companion folder, so x.html keeps its own.
    writeFile(at("web/xl.files/xl.gif"), "xl");
    writeFile(at("web/xl.files/xl.css"), "xl");
    writeFile(at("web/p.htm"), "p");
    writeFile(at("web/p.files/p.gif"), "p");
    auto dv = create();
    int a = -1, ab = -1, abc = -1, abcx = -1, t = -1;
    ASSERT_TRUE(dv->ensureFolderPath(-1, "A/B/C/", &abc).ok());
    ASSERT_TRUE(dv->ensureFolderPath(-1, "A/BC/", &abcx).ok());
    ASSERT_TRUE(dv->ensureFolderPath(-1, "T/", &t).ok());
    a = dv->directory().indexOfName("A");
    ab = dv->directory().indexOfName("A/B");
    add(*dv, abc, at("web/p.htm"));
    add(*dv, ab, at("web/p.htm"));
    add(*dv, abcx, at("web/p.htm"));
    add(*dv, t, at("web/x.htm"));
    add(*dv, t, at("web/x.html"), "", "xl.files");
    (void)a;

    auto names = [&] {
        std::set<std::string> s;
        for (int i = 0; i < dv->directory().count(); ++i) s.insert(dv->directory().nameAt(i));
        return s;
    };
    dv->deleteEntry(dv->directory().indexOfName("T/x.htm"));
    std::set<std::string> n = names();
    EXPECT_FALSE(n.count("T/x.htm"));
    EXPECT_TRUE(n.count("T/x.html"));
    EXPECT_EQ(dv->directory().companionsOf("T/x.html").size(), 2u);
    EXPECT_EQ(dv->directory().companionsOf("T/x.htm").size(), 0u);

    // The index is looked up afresh because the first deletion removed entries and others may have
    // moved up.
    dv->deleteEntry(dv->directory().indexOfName("A/B"));
    n = names();
    for (const char* gone :
         {"A/B", "A/B/C", "A/B/C/p.htm", "A/B/p.htm", "A/B/C/p.gif", "A/B/p.gif"}) {
        EXPECT_FALSE(n.count(gone)) << gone;
    }
    for (const char* kept : {"A", "A/BC", "A/BC/p.htm", "A/BC/p.gif"})
        EXPECT_TRUE(n.count(kept)) << kept;
    // Only the directory shrinks; the bytes stay until compaction.
    EXPECT_GT(dv->gapBytes(), 0u);
}

TEST_F(ItemsTest, ListFolderItemsReachesSubFoldersButNeverCompanions) {
    writeFile(at("web/p.htm"), "p");
    writeFile(at("web/p.files/p.gif"), "p");
    auto dv = create();
    int a = -1, ab = -1;
    ASSERT_TRUE(dv->ensureFolderPath(-1, "A/B/", &ab).ok());
    a = dv->directory().indexOfName("A");
    add(*dv, a, at("web/p.htm"));
    add(*dv, ab, at("web/p.htm"));
    add(*dv, -1, at("web/p.htm"));
    EXPECT_EQ(dv->listFolderItems(a), (std::vector<std::string>{"A/p.htm", "A/B/p.htm"}));
    // The pages come in the order they were added. Sorting by name would put /p.htm first.
    EXPECT_EQ(dv->listFolderItems(-1),
              (std::vector<std::string>{"A/p.htm", "A/B/p.htm", "/p.htm"}));
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

class SelfTest : public pvtest::StoreTest {};

TEST_F(SelfTest, TheContainerIsNeverATargetOrASourceOfItself) {
    pvtest::writeFile(at("p.htm"), "page");
    auto dv = create();
    const int i = add(*dv, -1, at("p.htm"));
    ASSERT_TRUE(dv->flush().ok());
    // The backup has to exist before the loop: addFile answers a missing source with notFound, and
    // c.~wp is expected to be refused.
    ASSERT_TRUE(dv->writeBackup().ok());
    const std::string before = pvtest::readFile(at("c.wp"));
    std::filesystem::create_symlink(at("c.wp"), at("alias.wp"));
    // The symbolic link is a second path to the same file, which comparing path text would miss.
    // As a target, the container would be overwritten while it is being read; as a source, it
    // would be stored inside itself.
    for (const std::string& target : {at("c.wp"), at("alias.wp"), at("c.~wp")}) {
        EXPECT_EQ(dv->extractItem(i, target).code(), Code::refused) << target;
        TDV::AddFileArgs a;
        a.sourcePath = target;
        EXPECT_EQ(dv->addFile(a).code(), Code::refused) << target;
    }
    EXPECT_EQ(pvtest::readFile(at("c.wp")), before);
}

namespace stdfs = std::filesystem;

// Counts the calls that make, open or look at a disk folder or file.
class CountingDisk final : public pvtest::DelegatingFileSystem {
public:
    int lookups = 0;
    int folderMakes = 0;

    PathInfo stat(const std::string& p) override {
        ++lookups;
        return real().stat(p);
    }
    PathInfo lstat(const std::string& p) override {
        ++lookups;
        return real().lstat(p);
    }
    Status makeDirectory(const std::string& p) override {
        ++folderMakes;
        return real().makeDirectory(p);
    }
    Status makeNewDirectory(const std::string& p) override {
        ++folderMakes;
        return real().makeNewDirectory(p);
    }
    Status openDirectoryAt(const DirHandle& at, const std::string& r,
                           std::unique_ptr<DirHandle>* out) override {
        ++lookups;
        return real().openDirectoryAt(at, r, out);
    }
    PathInfo lstatAt(const DirHandle& at, const std::string& r) override {
        ++lookups;
        return real().lstatAt(at, r);
    }
    Status makeDirectoryAt(const DirHandle& at, const std::string& r) override {
        ++folderMakes;
        return real().makeDirectoryAt(at, r);
    }
    Status makeNewDirectoryAt(const DirHandle& at, const std::string& r) override {
        ++folderMakes;
        return real().makeNewDirectoryAt(at, r);
    }
};

// A crafted container: thousands of companions whose stored paths name the
// same folder a hundred levels deep. Each folder is made once, and the look-ups
// follow the folders and files, not the companions times their depth.
TEST_F(ItemsTest, DeepCompanionPathsCostWhatTheirDistinctFoldersCost) {
    constexpr int kDepth = 100;
    constexpr int kCompanions = 3000;
    writeFile(at("web/p.htm"), "page");
    writeFile(at("web/p.files/c.css"), "css");
    {
        auto dv = create();
        add(*dv, -1, at("web/p.htm"));
        TDVDirectory& d = TDVTestAccess::directory(*dv);
        // This is a copy because d.add grows the directory while the template is in use. The
        // clones keep its owner, offset and length, so 3000 entries share the three bytes of css.
        const TDVDirectoryItem companion = d.items(1);
        std::string deep;
        for (int i = 0; i < kDepth; ++i) deep += (i % 2 ? "b\\" : "a\\");
        for (int i = 0; i < kCompanions; ++i) {
            TDVDirectoryItem e = companion;
            e.setName("/f" + std::to_string(i));
            e.setCompanionPath(deep);
            d.add(e);
        }
        // The added entries must be on disk before the block ends, since the loop opens the file
        // afresh with its own counting file system.
        ASSERT_TRUE(dv->flush().ok());
    }
    for (auto existing : {TDV::Existing::keep, TDV::Existing::replace}) {
        stdfs::remove_all(at("out"));
        stdfs::create_directories(at("out"));
        CountingDisk disk;
        Status st;
        auto dv = TDV::openExisting(at("c.wp"), "pw", &st, disk);
        ASSERT_TRUE(st.ok()) << st.message();
        ASSERT_TRUE(dv->extractItem(0, at("out/p.htm"), existing).ok());
        std::string folder = at("out/p.files");
        for (int i = 0; i < kDepth; ++i) folder += (i % 2 ? "/b" : "/a");
        EXPECT_EQ(readFile(folder + "/f" + std::to_string(kCompanions - 1)), "css");
        EXPECT_EQ(readFile(at("out/p.files/c.css")), "css");
        // The 100 nested levels and p.files itself make 101; out already exists. The files are the
        // 3000 clones, c.css and the page, 3002 in all.
        const int folders = kDepth + 1;
        const int files = kCompanions + 2;
        EXPECT_EQ(disk.folderMakes, folders);
        // The limit is 3 * (101 + 3002) = 9309 look-ups. Checking 100 levels for each of 3000
        // companions would take 300000.
        EXPECT_LE(disk.lookups, 3 * (folders + files));
    }
}

}  // namespace
}  // namespace pv
