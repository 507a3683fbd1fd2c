/*
 * Runs the page index against real containers and real Xapian databases in a temporary folder, and
 * checks search results, update counts and what is left on disk. The fixture builds a container,
 * opens an index on it under one cache root and searches; a search first brings the index up to
 * date, so a test can change the container and query at once. Tests that count the work call the
 * update themselves and read its report. Many of the braces are there to close an index or
 * container before its files are touched, because an open index blocks its own removal.
 */
#include "services/search/page_index.h"

#include "store/codepage.h"
#include "store_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xapian.h>

namespace {

using pv::search::Hit;
using pv::search::PageIndex;
using pv::search::UpdateReport;

// Turns UTF-8 test text into GBK bytes, so that a page can hold text whose bytes differ from those
// of the UTF-8 query meant to find it.
std::string gbk(const std::string& utf8) {
    return pv::TextCodec::make(pv::canonicalCodePage("GBK"))->encodeLossy(utf8);
}

// Base of all the tests here. Containers come from the store fixture, and create() without a name
// makes c.wp, the path that several tests later overwrite or delete by hand.
class PageIndexTest : public pvtest::StoreTest {
protected:
    // Every index of a test lies below this one folder. Two containers therefore share the root
    // and differ only in the folder that indexFolderFor gives them.
    std::string root() const { return at("cache/pagevault"); }

    // Stores html as the page name (own name) in folder.
    int addPage(pv::TDV& dv, int folder, const std::string& name, const std::string& html) {
        // Each page gets a source folder of its own, because the source's file name becomes the
        // entry's own name. An edit can then add trip.htm again from src1 while the first came
        // from src0, without overwriting a source.
        const std::string source = at("src" + std::to_string(serial_++));
        std::filesystem::create_directories(source);
        pvtest::writeFile(source + "/" + name, html);
        return add(dv, folder, source + "/" + name);
    }

    // Replaces the stored page as an edit does: a new entry of the same name.
    void editPage(pv::TDV& dv, const std::string& entryName, const std::string& html) {
        const int i = dv.directory().indexOfName(entryName);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // container unchanged.
        ASSERT_GE(i, 0) << entryName;
        const std::string folder = pv::folderOf(entryName);
        dv.deleteEntry(i);
        // The folder's index is looked up after the delete, so the number does not depend on what
        // the delete does to the directory's order. An empty folder name means the root, which is
        // passed as -1.
        addPage(dv, folder.empty() ? -1 : dv.directory().indexOfName(folder),
                pv::ownName(entryName), html);
    }

    // A failed open is reported here but does not stop the test, and the result may then be null.
    // Callers that want to stop cleanly assert on the pointer before they use it.
    std::unique_ptr<PageIndex> openIndex(pv::TDV& dv) {
        std::unique_ptr<PageIndex> index;
        const pv::Status st = PageIndex::open(dv, root(), &index);
        EXPECT_TRUE(st.ok()) << st.message();
        return index;
    }

    // The names of the hits, best first; every hit is checked to name its entry.
    std::vector<std::string> find(PageIndex& index, pv::TDV& dv, const std::string& query,
                                  std::vector<Hit>* all = nullptr) {
        // The search updates the index before it answers, so callers need no update of their own
        // after changing the container. The limit of 50 is far above the page count of any
        // container here, so no hit is cut off.
        std::vector<Hit> hits;
        const pv::Status st = index.search(dv, query, 50, &hits);
        EXPECT_TRUE(st.ok()) << st.message();
        std::vector<std::string> names;
        for (const Hit& h : hits) {
            // The hit's index is checked against the directory as it stands now. A hit that kept
            // an index from before a rename, delete or move would name another entry and fail
            // here.
            EXPECT_EQ(dv.directory().nameAt(h.index), h.name);
            names.push_back(h.name);
        }
        if (all) *all = hits;
        return names;
    }

    // For tests where only the set of hits matters. Ranking is checked separately, so a change in
    // the weights does not break the others.
    std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    // A container of a few pages in both languages and charsets.
    std::unique_ptr<pv::TDV> sampleContainer() {
        // Gives four pages and one text file, and the counts of 4 in the tests below rest on that.
        // A page added here also changes the expected numbers and hit lists of those tests.
        auto dv = create();
        int travel = -1;
        EXPECT_TRUE(dv->addFolder(-1, "Travel", &travel).ok());
        addPage(*dv, -1, "beijing.htm", "<title>秋天</title><p>我们今天去北京旅游，天气很好。</p>");
        // The page declares its charset and holds GBK bytes, so 城市 is found only if the text is
        // decoded before it is split into words.
        addPage(*dv, -1, "shanghai.htm",
                "<meta http-equiv=Content-Type content='text/html; charset=gbk'><p>" +
                    gbk("上海是一个大城市，人很多。") + "</p>");
        addPage(*dv, travel, "dogs.htm",
                "<title>Dogs</title><p>Running dogs in the park. The park was green.</p>");
        // The script holds 北京 and zebra, neither of which is in the visible text. A hit on this
        // page for either would mean that script code was indexed.
        addPage(*dv, travel, "cats.html",
                "<p>Cats were sleeping; the dogs kept away from the running water.</p>"
                "<script>var zebra = '北京';</script>");
        // Shares the word dogs with two real pages, so a query for dogs also shows that .txt
        // entries are left out.
        addPage(*dv, travel, "notes.txt", "dogs in a text file are no page");
        // Writes the entries to the file, so that a test can close this container and open it
        // again from disk.
        EXPECT_TRUE(dv->flush().ok());
        return dv;
    }

    // Counts up for the whole test, across all its containers, so that no two pages share a source
    // folder.
    int serial_ = 0;
};

TEST_F(PageIndexTest, FindsChineseAndEnglishAsReadersExpect) {
    auto dv = sampleContainer();
    auto index = openIndex(*dv);
    ASSERT_TRUE(index);
    using V = std::vector<std::string>;
    struct Case {
        const char* query;
        V expected;  // sorted
    };
    // DOG and runs show that case and word endings do not matter, while a quoted phrase keeps its
    // order. "Dogs Running" guards a subtle point: dogs.htm has the title Dogs and a body that
    // begins with Running, so the phrase would match if title and body were joined as adjacent
    // text. Park cats finds nothing because the two words are on different pages. An unclosed
    // quote or a blank query gives an empty result, not an error.
    const Case cases[] = {
        {"北", {"/beijing.htm"}},
        {"北京", {"/beijing.htm"}},   // a two-character word; not the script of cats.html
        {"城市", {"/shanghai.htm"}},  // stored as GBK
        {"大城市", {"/shanghai.htm"}},
        {"天气 好", {"/beijing.htm"}},
        {"北京 上海", {}},  // every word must appear
        {"dogs", {"Travel/cats.html", "Travel/dogs.htm"}},
        {"DOG", {"Travel/cats.html", "Travel/dogs.htm"}},
        {"runs", {"Travel/cats.html", "Travel/dogs.htm"}},
        {"\"running dogs\"", {"Travel/dogs.htm"}},
        {"\"Dogs Running\"", {}},
        {"park green", {"Travel/dogs.htm"}},
        {"park cats", {}},
        {"zebra", {}},               // script text
        {"text", {}},                // not a page
        {"秋天", {"/beijing.htm"}},  // in the title only
        {"\"unbalanced", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // find also expects an ok status, so the blank and unbalanced queries are checked for that
        // as well as for having no hits.
        EXPECT_EQ(sorted(find(*index, *dv, c.query)), c.expected);
    }
}

TEST_F(PageIndexTest, HitsAreRankedAndCarryTitleAndMarkedSnippet) {
    auto dv = sampleContainer();
    auto index = openIndex(*dv);
    std::vector<Hit> hits;
    // The page with the word in its title comes first.
    ASSERT_EQ(find(*index, *dv, "dogs", &hits).front(), "Travel/dogs.htm");
    // This refers into hits, which the next find call overwrites, so it must not be used after
    // that call.
    const Hit& hit = hits.front();
    EXPECT_EQ(hit.title, "Dogs");
    EXPECT_GT(hit.percent, 0);
    ASSERT_FALSE(hit.marks.empty()) << hit.snippet;
    // A mark is a pair of byte offsets into the snippet, the second one past the end. The marked
    // text is dogs in small letters, so it comes from the body and not from the title Dogs.
    for (const auto& [from, to] : hit.marks) {
        EXPECT_EQ(hit.snippet.substr(from, to - from), "dogs") << hit.snippet;
    }
    // A Chinese word is marked as one piece.
    ASSERT_EQ(find(*index, *dv, "北京", &hits).size(), 1u);
    // Marking each character by itself would give two marks of three bytes; one mark of six bytes
    // covers the whole word in UTF-8.
    ASSERT_EQ(hits[0].marks.size(), 1u) << hits[0].snippet;
    EXPECT_EQ(hits[0].snippet.substr(hits[0].marks[0].first,
                                     hits[0].marks[0].second - hits[0].marks[0].first),
              "北京");
}

TEST_F(PageIndexTest, EveryKindOfChangeIsSeenAtTheNextSearchReadingOnlyWhatChanged) {
    auto dv = sampleContainer();
    auto index = openIndex(*dv);
    UpdateReport rep;
    // An empty function is a valid progress argument and means that the update runs to its end.
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    EXPECT_EQ(rep.pages, 4u);
    EXPECT_EQ(rep.indexed, 4u);
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    // The report is filled afresh by each update and does not add up over calls, which is why one
    // rep can serve the whole test.
    EXPECT_EQ(rep.read, 0u) << "nothing changed, nothing is read";

    addPage(*dv, -1, "added.htm", "<p>a freshly added page about giraffes</p>");
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    // Only the new page is read; the four known ones are recognised without opening their text.
    EXPECT_EQ(rep.read, 1u);
    EXPECT_EQ(find(*index, *dv, "giraffes"), std::vector<std::string>{"/added.htm"});

    // The edit is a delete and an add under the same name, so matching by name alone would keep
    // the word giraffes alive. No flush comes first: the index follows the directory in memory.
    editPage(*dv, "/added.htm", "<p>now it is about elephants</p>");
    EXPECT_TRUE(find(*index, *dv, "giraffes").empty());
    EXPECT_EQ(find(*index, *dv, "elephants"), std::vector<std::string>{"/added.htm"});

    ASSERT_TRUE(dv->renameItem(dv->directory().indexOfName("/added.htm"), "zoo.htm").ok());
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    // Only indexed is checked, not read: a rename may cost a look at the bytes, but the page's
    // text must not be put in again.
    EXPECT_EQ(rep.indexed, 0u) << "a renamed page keeps its indexed text";
    EXPECT_EQ(find(*index, *dv, "elephants"), std::vector<std::string>{"/zoo.htm"});

    ASSERT_TRUE(dv->moveItem(dv->directory().indexOfName("/zoo.htm"), "Travel").ok());
    EXPECT_EQ(find(*index, *dv, "elephants"), std::vector<std::string>{"Travel/zoo.htm"});

    // One rename of a folder changes the names of all the pages in it at once, so hits must take
    // their names from the current directory.
    ASSERT_TRUE(dv->renameFolder(dv->directory().indexOfName("Travel"), "Trips").ok());
    EXPECT_EQ(sorted(find(*index, *dv, "dogs")),
              (std::vector<std::string>{"Trips/cats.html", "Trips/dogs.htm"}));

    dv->deleteEntry(dv->directory().indexOfName("Trips/zoo.htm"));
    EXPECT_TRUE(find(*index, *dv, "elephants").empty());

    ASSERT_TRUE(dv->flush().ok());
    ASSERT_TRUE(dv->compact().ok());
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    // Compaction can give every entry another offset, so an offset alone cannot mean that a page
    // is new. As after a rename, reading is allowed here but indexing again is not.
    EXPECT_EQ(rep.indexed, 0u) << "a compaction moves bytes, it changes no text";
    EXPECT_EQ(sorted(find(*index, *dv, "dogs")),
              (std::vector<std::string>{"Trips/cats.html", "Trips/dogs.htm"}));
}

TEST_F(PageIndexTest, AnEditOfTheSameLengthThenACompactionIsNotTakenForTheOldPage) {
    // The edited page's new bytes move to where the old ones were, with the
    // same length and dates: only the bytes tell them apart.
    auto dv = create();
    // 北京 and 南京 take six bytes each in UTF-8, so the edit further down keeps the page's length
    // exactly.
    addPage(*dv, -1, "trip.htm", "<p>我们今天去北京旅游</p>");
    auto index = openIndex(*dv);
    ASSERT_EQ(find(*index, *dv, "北京").size(), 1u);
    // A copy, not a reference, because the edit and the compaction change the directory that this
    // item comes from.
    const auto before = dv->directory().items(0);
    editPage(*dv, "/trip.htm", "<p>我们今天去南京旅游</p>");
    ASSERT_TRUE(dv->flush().ok());
    ASSERT_TRUE(dv->compact().ok());
    const auto& after = dv->directory().items(0);
    // These two asserts check the set-up, not the index. If the new page landed elsewhere or had
    // another length, the searches below would pass without testing the hard case.
    ASSERT_EQ(after.offset(), before.offset());
    ASSERT_EQ(after.dataLength(), before.dataLength());
    EXPECT_TRUE(find(*index, *dv, "北京").empty());
    EXPECT_EQ(find(*index, *dv, "南京"), std::vector<std::string>{"/trip.htm"});
}

TEST_F(PageIndexTest, AfterARecoveryEveryPageIsReadAgain) {
    // A page stored, indexed, then undone by a recovery; another page of the
    // same name, length and dates lands at the same offset: only the bytes
    // tell them apart.
    auto dv = create();
    addPage(*dv, -1, "keep.htm", "<p>kept</p>");
    ASSERT_TRUE(dv->flush().ok());
    const std::string path = dv->path();
    // The file's bytes at this point serve as the state a recovery goes back to: keep.htm is in
    // the directory, same.htm is not.
    const std::string committed = pvtest::readFile(path);
    const int first = addPage(*dv, -1, "same.htm", "<p>alpha words</p>");
    ASSERT_TRUE(dv->flush().ok());
    const pv::TDVDirectoryItem before = dv->directory().items(first);
    // The index is a temporary that closes at the end of this statement, before the container is
    // closed and its file is rewritten.
    EXPECT_EQ(find(*openIndex(*dv), *dv, "alpha"), std::vector<std::string>{"/same.htm"});
    dv.reset();

    // What a recovery leaves: the old header and directory, the later bytes behind them.
    {
        // Opening for both reading and writing keeps the file's length. The old bytes overwrite
        // the front only, and the bytes added later stay behind them, which a truncating open
        // would lose.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.write(committed.data(), static_cast<std::streamsize>(committed.size()));
    }
    // Has to come after the file is put back and before the next update, which then reads the
    // pages again instead of relying on name, length, dates and offset.
    pv::search::recheckAfterRecovery(root(), path);

    dv = open();
    pvtest::writeFile(at("again/same.htm"), "<p>bravo words</p>");
    // Added through addFile and not addPage, because the dates must be set by hand to equal those
    // of the lost page. The words alpha and bravo have five letters each, so the length is equal
    // too.
    pv::TDV::AddFileArgs args;
    args.sourcePath = at("again/same.htm");
    args.createdDate = before.getCreatedDate();
    args.modifiedDate = before.getModifiedDate();
    args.accessedDate = before.getAccessedDate();
    ASSERT_TRUE(dv->addFile(args).ok());
    ASSERT_TRUE(dv->flush().ok());
    const pv::TDVDirectoryItem& after =
        dv->directory().items(dv->directory().indexOfName("/same.htm"));
    ASSERT_EQ(after.offset(), before.offset());
    ASSERT_EQ(after.dataLength(), before.dataLength());
    ASSERT_EQ(after.getModifiedDate(), before.getModifiedDate());

    auto index = openIndex(*dv);
    EXPECT_TRUE(find(*index, *dv, "alpha").empty());
    EXPECT_EQ(find(*index, *dv, "bravo"), std::vector<std::string>{"/same.htm"});
    // Once read again, the next update reads nothing.
    UpdateReport rep;
    // The recheck is used up by one complete update; if it stayed in force, every search would
    // read the whole container again.
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    EXPECT_EQ(rep.read, 0u);
}

TEST_F(PageIndexTest, ChangesByAnotherProgramAreSeenByTheNextOneToSearch) {
    {
        auto dv = sampleContainer();
        auto index = openIndex(*dv);
        EXPECT_EQ(find(*index, *dv, "park").size(), 1u);
    }
    {
        // The container is changed here while no index is open on it, so nothing can tell the
        // index about the edit. It has to find the difference by itself when it is next opened.
        auto dv = open();
        editPage(*dv, "Travel/dogs.htm", "<p>Dogs asleep by the fire</p>");
        ASSERT_TRUE(dv->flush().ok());
    }
    auto dv = open();
    auto index = openIndex(*dv);
    UpdateReport rep;
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    // A full rebuild would also give the right hits, so the report is checked: the stored index
    // was kept and one page of four was read.
    EXPECT_FALSE(rep.rebuilt);
    EXPECT_EQ(rep.read, 1u);
    EXPECT_TRUE(find(*index, *dv, "park").empty());
    EXPECT_EQ(find(*index, *dv, "fire"), std::vector<std::string>{"Travel/dogs.htm"});
}

TEST_F(PageIndexTest, ADamagedMissingOrForeignIndexIsRebuilt) {
    struct Case {
        const char* what;
        // Gets the path of the database folder and damages it. It runs after the index has closed,
        // so no open writer is disturbed.
        std::function<void(const std::string& db)> harm;
    };
    const Case cases[] = {
        {"removed", [](const std::string& db) { std::filesystem::remove_all(db); }},
        {"every file overwritten",
         [](const std::string& db) {
             for (const auto& e : std::filesystem::directory_iterator(db)) {
                 pvtest::writeFile(e.path(), "not an index at all");
             }
         }},
        {"every file cut short",
         [](const std::string& db) {
             for (const auto& e : std::filesystem::directory_iterator(db)) {
                 std::filesystem::resize_file(e.path(), e.file_size() / 3);
             }
         }},
        {"a file where the folder was",
         [](const std::string& db) {
             std::filesystem::remove_all(db);
             pvtest::writeFile(db, "x");
         }},
    };
    auto dv = sampleContainer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string db;
        {
            // Each round starts from the index that the round before rebuilt, so this also shows
            // that a repaired index can be opened and searched again.
            auto index = openIndex(*dv);
            ASSERT_TRUE(index);
            ASSERT_EQ(find(*index, *dv, "park").size(), 1u);
            db = index->folder() + "/db";
        }
        c.harm(db);
        auto index = openIndex(*dv);
        ASSERT_TRUE(index);
        EXPECT_EQ(find(*index, *dv, "park"), std::vector<std::string>{"Travel/dogs.htm"});
        EXPECT_EQ(find(*index, *dv, "城市"), std::vector<std::string>{"/shanghai.htm"});
    }

    // Another container's index put in this one's place is not used.
    const std::string mine = pv::search::indexFolderFor(root(), dv->path());
    // Both containers hold the word park. If the foreign index were used, the search could not
    // give Travel/dogs.htm, so the single hit proves that a rebuild took place.
    auto other = create("other.wp");
    addPage(*other, -1, "other.htm", "<p>a park of another container</p>");
    {
        auto index = openIndex(*other);
        EXPECT_EQ(find(*index, *other, "park").size(), 1u);
    }
    std::filesystem::remove_all(mine + "/db");
    // The old database folder is removed first so that no file of it mixes with the copied ones.
    // Without options, copy takes the files directly inside the folder and does not go deeper.
    std::filesystem::copy(pv::search::indexFolderFor(root(), other->path()) + "/db", mine + "/db");
    auto index = openIndex(*dv);
    EXPECT_EQ(find(*index, *dv, "park"), std::vector<std::string>{"Travel/dogs.htm"});
}

TEST_F(PageIndexTest, TheIndexIsPrivateAndItsFolderDoesNotNameTheContainer) {
    auto dv = sampleContainer();
    auto index = openIndex(*dv);
    ASSERT_TRUE(index);
    ASSERT_FALSE(find(*index, *dv, "park").empty());
    auto mode = [](const std::string& p) {
        // lstat looks at the path itself and does not follow a link, so the mode is that of the
        // entry in the cache and not of something it points to.
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(root()), 0700u);
    EXPECT_EQ(mode(index->folder()), 0700u);
    EXPECT_EQ(mode(index->folder() + "/db"), 0700u);
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(index->folder())) {
        if (e.is_regular_file()) {
            ++files;
            EXPECT_EQ(mode(e.path()), 0600u) << e.path();
        }
        EXPECT_EQ(e.path().string().find("c.wp"), std::string::npos);
    }
    // Without this count the loop would pass on an empty folder and say nothing about file modes.
    EXPECT_GT(files, 0);
    EXPECT_EQ(index->folder().find("c.wp"), std::string::npos);
}

TEST_F(PageIndexTest, IndexingCanBeTurnedOffAndOnAgain) {
    auto dv = sampleContainer();
    std::string db;
    {
        auto index = openIndex(*dv);
        ASSERT_FALSE(find(*index, *dv, "park").empty());
        // Kept as a string because the index that knows its folder is closed at the end of this
        // block. Closing it lets the next call remove the database at once instead of leaving the
        // removal pending.
        db = index->folder() + "/db";
    }
    ASSERT_TRUE(pv::search::setIndexingOff(root(), dv->path(), true).ok());
    EXPECT_TRUE(pv::search::indexingIsOff(root(), dv->path()));
    EXPECT_FALSE(std::filesystem::exists(db)) << "turning it off drops the page text";
    std::unique_ptr<PageIndex> index;
    // Opening is refused and does not start a new index, so neither a database nor an object
    // appears until indexing is turned on again.
    EXPECT_EQ(PageIndex::open(*dv, root(), &index).code(), pv::Code::refused);
    EXPECT_FALSE(index);
    EXPECT_FALSE(std::filesystem::exists(db));
    EXPECT_TRUE(std::filesystem::exists(at("c.wp")));

    ASSERT_TRUE(pv::search::setIndexingOff(root(), dv->path(), false).ok());
    index = openIndex(*dv);
    EXPECT_EQ(find(*index, *dv, "park").size(), 1u);
    // Dropped once closed: an open index is never removed under its writer.
    index.reset();
    ASSERT_TRUE(pv::search::dropIndex(root(), dv->path()).ok());
    EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(PageIndexTest, ACancelledBuildKeepsWhatItDidAndSearchesStayRight) {
    auto dv = sampleContainer();
    auto index = openIndex(*dv);
    UpdateReport rep;
    std::vector<std::size_t> seen;
    ASSERT_TRUE(index
                    ->update(
                        *dv,
                        [&](std::size_t done, std::size_t total) {
                            // The callback runs with 0, 1 and 2 pages done and stops at 2, since 2
                            // < 2 is false. Two of the four pages are in by then, and the next
                            // update adds the other two.
                            seen.push_back(done);
                            EXPECT_EQ(total, 4u);
                            return done < 2;
                        },
                        &rep)
                    .ok());
    EXPECT_TRUE(rep.cancelled);
    EXPECT_EQ(rep.indexed, 2u);
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    EXPECT_EQ(rep.indexed, 2u) << "the pages done before the cancel are kept";
    EXPECT_EQ(sorted(find(*index, *dv, "dogs")),
              (std::vector<std::string>{"Travel/cats.html", "Travel/dogs.htm"}));
}

TEST_F(PageIndexTest, APageBeyondTheReadLimitIsIndexedFromItsStartOnly) {
    auto dv = create();
    std::string html = "<p>openingword ";
    while (html.size() < pv::search::kMaxPageBytes + 4096) html += "filler text to pass the limit ";
    // Comes after more than kMaxPageBytes of text, so it lies beyond the part that is read, while
    // openingword lies at the very start.
    html += " closingword</p>";
    addPage(*dv, -1, "huge.htm", html);
    auto index = openIndex(*dv);
    EXPECT_EQ(find(*index, *dv, "openingword").size(), 1u);
    EXPECT_TRUE(find(*index, *dv, "closingword").empty());
}

TEST_F(PageIndexTest, AnotherContainerPutAtThePathIsNotTakenForTheIndexedOne) {
    // Two containers made the same day, each with a page of the same name,
    // length and dates at the same offset: only the bytes tell them apart.
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& bytes)> replace;
    };
    const Case cases[] = {
        {"copied over it (the same inode)",
         [](const std::string& path, const std::string& bytes) {
             // Truncating and writing in place keeps the inode, so the file's identity cannot show
             // the exchange. The second case makes a new file at the same path, where only the
             // path stays the same.
             std::ofstream out(path, std::ios::binary | std::ios::trunc);
             out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
         }},
        {"removed and made anew",
         [](const std::string& path, const std::string& bytes) {
             std::filesystem::remove(path);
             pvtest::writeFile(path, bytes);
         }},
    };
    // Copies of one container that went their own ways share their first pages.
    std::string shared = "<p>shared ";
    while (shared.size() < 100 * 1024) shared += "words of the pages both copies hold ";
    // Gives four combinations. With a shared first page, comparing just the first page of the two
    // files would find them equal, although same.htm differs further on.
    for (const bool sharedFirst : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(sharedFirst ? "the same first page" : "other first pages");
            // Removes the cache and both containers, so that no index or file of the round before
            // can influence this one.
            std::filesystem::remove_all(at("cache"));
            std::filesystem::remove(at("c.wp"));
            std::filesystem::remove(at("other.wp"));
            {
                auto dv = create();
                auto other = create("other.wp");
                if (sharedFirst) {
                    addPage(*dv, -1, "shared.htm", shared);
                    addPage(*other, -1, "shared.htm", shared);
                }
                addPage(*dv, -1, "same.htm", "<p>alpha words</p>");
                ASSERT_TRUE(dv->flush().ok());
                addPage(*other, -1, "same.htm", "<p>bravo words</p>");
                ASSERT_TRUE(other->flush().ok());
                const int mine = dv->directory().indexOfName("/same.htm");
                const int theirs = other->directory().indexOfName("/same.htm");
                // A precondition of the test: with different offsets the exchange would be noticed
                // from the directory alone. The two pages are equally long because alpha and bravo
                // are.
                ASSERT_EQ(dv->directory().items(mine).offset(),
                          other->directory().items(theirs).offset());
                EXPECT_EQ(find(*openIndex(*dv), *dv, "alpha"),
                          std::vector<std::string>{"/same.htm"});
            }
            c.replace(at("c.wp"), pvtest::readFile(at("other.wp")));
            auto dv = open();
            auto index = openIndex(*dv);
            ASSERT_TRUE(index);
            EXPECT_TRUE(find(*index, *dv, "alpha").empty());
            EXPECT_EQ(find(*index, *dv, "bravo"), std::vector<std::string>{"/same.htm"});
        }
}

TEST_F(PageIndexTest, AfterACancelledUpdateAChangedPageIsNotFoundByItsOldWords) {
    auto dv = sampleContainer();
    auto index = openIndex(*dv);
    ASSERT_EQ(find(*index, *dv, "park"), std::vector<std::string>{"Travel/dogs.htm"});
    editPage(*dv, "Travel/dogs.htm", "<p>Dogs asleep by the fire</p>");
    // Stopped before the changed page is read again, as the find window's Stop does.
    auto stop = [](std::size_t, std::size_t) { return false; };
    std::vector<Hit> hits;
    // A stopped update is no error: the search succeeds and leaves out pages known to have
    // changed. It gives fewer hits rather than wrong ones.
    ASSERT_TRUE(index->search(*dv, "park", 50, &hits, nullptr, stop).ok());
    // The name after the arrows is read only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(hits.empty()) << hits.front().name;
    ASSERT_TRUE(index->search(*dv, "dogs", 50, &hits, nullptr, stop).ok());
    // cats.html may still be found, since it has not changed. Only the page whose stored text is
    // out of date must be missing.
    for (const Hit& h : hits) EXPECT_NE(h.name, "Travel/dogs.htm");
    EXPECT_EQ(find(*index, *dv, "fire"), std::vector<std::string>{"Travel/dogs.htm"});
}

TEST_F(PageIndexTest, TheTextOfDeletedPagesLeavesTheIndex) {
    auto dv = sampleContainer();
    addPage(*dv, -1, "giraffes.htm", "<p>tall giraffes graze</p>");
    addPage(*dv, -1, "moved.htm", "<p>wandering okapis</p>");
    auto index = openIndex(*dv);
    ASSERT_EQ(find(*index, *dv, "giraffes").size(), 1u);
    dv->deleteEntry(dv->directory().indexOfName("/giraffes.htm"));
    ASSERT_TRUE(dv->renameItem(dv->directory().indexOfName("/moved.htm"), "kept.htm").ok());
    UpdateReport rep;
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    EXPECT_EQ(rep.removed, 1u);
    // Opens the database directly with Xapian, because hits from PageIndex could hide a leftover
    // document by leaving it out of the results. A term frequency is the number of documents that
    // hold the term.
    Xapian::Database db(index->folder() + "/db");
    // Four sample pages and two added ones make six, and the delete leaves five. The renamed page
    // would make it six again if a second document were written for it.
    EXPECT_EQ(db.get_doccount(), 5u) << "one document for each page";
    EXPECT_EQ(db.get_termfreq("giraffes"), 0u);
    EXPECT_EQ(db.get_termfreq("tall"), 0u);
    EXPECT_EQ(db.get_termfreq("okapis"), 1u) << "a renamed page keeps its one document";
}

TEST_F(PageIndexTest, TurningIndexingOffWhileAnUpdateRunsLeavesNoText) {
    auto dv = sampleContainer();
    auto index = openIndex(*dv);
    const std::string db = index->folder() + "/db";
    pv::Status off;
    UpdateReport rep;
    const pv::Status st = index->update(
        *dv,
        [&](std::size_t done, std::size_t) {
            // Another program turns it off midway.
            if (done == 2) off = pv::search::setIndexingOff(root(), dv->path(), true);
            return true;
        },
        &rep);
    EXPECT_EQ(off.reason(), pv::Reason::indexRemovalPending) << off.message();
    EXPECT_EQ(st.code(), pv::Code::refused) << st.message();
    EXPECT_FALSE(std::filesystem::exists(db));
    std::vector<Hit> hits;
    // The object is still open, but a search through it is refused as well and must neither return
    // old hits nor build the database again.
    EXPECT_EQ(index->search(*dv, "park", 50, &hits).code(), pv::Code::refused);
    EXPECT_TRUE(hits.empty());
    index.reset();
    EXPECT_FALSE(std::filesystem::exists(db));

    // An index left open while turned off is removed when it closes.
    ASSERT_TRUE(pv::search::setIndexingOff(root(), dv->path(), false).ok());
    index = openIndex(*dv);
    ASSERT_EQ(find(*index, *dv, "park").size(), 1u);
    EXPECT_EQ(pv::search::setIndexingOff(root(), dv->path(), true).reason(),
              pv::Reason::indexRemovalPending);
    // Dropping an open index fails with inUse and leaves no request behind, whereas turning
    // indexing off is remembered and carried out when the index closes.
    EXPECT_EQ(pv::search::dropIndex(root(), dv->path()).code(), pv::Code::inUse)
        << "nothing is removed under an open index";
    index.reset();
    EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(PageIndexTest, IndexesOfContainersWhoseFilesAreGoneCanBeListedAndDropped) {
    std::string folder;
    {
        auto dv = sampleContainer();
        auto other = create("other.wp");
        addPage(*other, -1, "o.htm", "<p>other words</p>");
        ASSERT_FALSE(find(*openIndex(*dv), *dv, "park").empty());
        ASSERT_FALSE(find(*openIndex(*other), *other, "other").empty());
        folder = pv::search::indexFolderFor(root(), dv->path());
    }
    const std::string path = at("c.wp");
    // canonical needs an existing file, so the real path is taken before c.wp is deleted. The list
    // gives resolved paths, which may differ from at("c.wp") if the temporary folder is reached
    // through a link.
    const std::string real = std::filesystem::canonical(path).string();
    std::vector<pv::search::IndexInfo> all;
    ASSERT_TRUE(pv::search::listIndexes(root(), &all).ok());
    ASSERT_EQ(all.size(), 2u);
    // The checks use position 0 throughout, so they rely on the list giving c.wp before other.wp.
    EXPECT_EQ(all[0].container, real);
    EXPECT_EQ(all[0].folder, folder);
    EXPECT_TRUE(all[0].indexed);
    EXPECT_TRUE(all[0].containerExists);
    EXPECT_GT(all[0].bytes, 0u);

    std::filesystem::remove(path);
    // The folder for a path stays the same once the file is gone; otherwise the index of a deleted
    // container could no longer be reached by its path.
    EXPECT_EQ(pv::search::indexFolderFor(root(), path), folder);
    ASSERT_TRUE(pv::search::dropIndex(root(), path).ok());
    EXPECT_FALSE(std::filesystem::exists(folder + "/db"));
    ASSERT_TRUE(pv::search::setIndexingOff(root(), path, true).ok());
    ASSERT_TRUE(pv::search::listIndexes(root(), &all).ok());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].containerExists);
    EXPECT_TRUE(all[0].off);
    EXPECT_FALSE(all[0].indexed);

    std::vector<pv::Status> refused;
    ASSERT_TRUE(pv::search::dropAllIndexes(root(), &refused).ok());
    EXPECT_TRUE(refused.empty());
    ASSERT_TRUE(pv::search::listIndexes(root(), &all).ok());
    // The list goes from two to one: the folder of other.wp is gone, while that of c.wp stays
    // because it records that indexing is off. Removing it would turn indexing on again without
    // being asked.
    ASSERT_EQ(all.size(), 1u) << "only the folder keeping a setting stays";
    EXPECT_TRUE(all[0].off);
    EXPECT_FALSE(all[0].indexed);
    EXPECT_TRUE(pv::search::indexingIsOff(root(), path));
}

TEST_F(PageIndexTest, EveryPathOfTheCacheIsCheckedBeforeItIsOpenedOrRemoved) {
    // A FIFO would hang the opening, a link would lead the index's writes or
    // removals elsewhere: each is refused with its reason, and the index
    // works again once it is moved away.
    struct Case {
        const char* what;
        // Has to return exactly the path it spoiled, because the test compares it with the
        // status's subject and later removes it to repair the cache.
        std::function<std::string(const std::string& folder)> harm;  // gives the path refused
        pv::Reason reason;
    };
    const std::string elsewhere = at("elsewhere");
    const Case cases[] = {
        {"a FIFO as the version file",
         [](const std::string& folder) {
             // iamglass, flintlock and the .glass files are names from Xapian's glass format.
             // These cases depend on that format and need other names if the index ever uses
             // another one.
             const std::string p = folder + "/db/iamglass";
             std::filesystem::remove(p);
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         pv::Reason::indexPathNotFile},
        {"a FIFO as the lock file",
         [](const std::string& folder) {
             const std::string p = folder + "/db/flintlock";
             std::filesystem::remove(p);
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         pv::Reason::indexPathNotFile},
        {"a FIFO as the folder's lock",
         [](const std::string& folder) {
             const std::string p = folder + "/lock";
             std::filesystem::remove(p);
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         pv::Reason::indexPathNotFile},
        {"a link as a file of the database",
         [&](const std::string& folder) {
             const std::string p = folder + "/db/postlist.glass";
             std::filesystem::remove(p);
             std::filesystem::create_symlink(elsewhere + "/file", p);
             return p;
         },
         pv::Reason::indexPathLink},
        {"a link as the database folder",
         [&](const std::string& folder) {
             const std::string p = folder + "/db";
             std::filesystem::remove_all(p);
             std::filesystem::create_symlink(elsewhere, p);
             return p;
         },
         pv::Reason::indexPathLink},
        {"a link as the container's folder",
         [&](const std::string& folder) {
             std::filesystem::remove_all(folder);
             std::filesystem::create_symlink(elsewhere, folder);
             return folder;
         },
         pv::Reason::indexPathLink},
        {"a folder as a file of the database",
         [](const std::string& folder) {
             const std::string p = folder + "/db/termlist.glass";
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
             return p;
         },
         pv::Reason::indexPathNotFile},
    };
    auto dv = sampleContainer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that a file missing afterwards can only be the work of that
        // case. Nothing in it belongs to the index.
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere + "/db");
        pvtest::writeFile(elsewhere + "/file", "not the index's");
        pvtest::writeFile(elsewhere + "/db/keep", "not the index's");
        std::string folder;
        {
            auto index = openIndex(*dv);
            ASSERT_TRUE(index);
            ASSERT_EQ(find(*index, *dv, "park").size(), 1u);
            folder = index->folder();
        }
        const std::string refusedPath = c.harm(folder);
        std::unique_ptr<PageIndex> index;
        pv::Status st = PageIndex::open(*dv, root(), &index);
        EXPECT_EQ(st.reason(), c.reason) << st.message();
        EXPECT_EQ(st.subject(), refusedPath);
        EXPECT_FALSE(index);
        st = pv::search::dropIndex(root(), dv->path());
        // Only a link in place of the container's own folder must make the drop fail. For the
        // other cases the result is left open, and the checks that follow ask only that nothing
        // outside the cache was touched.
        if (c.reason == pv::Reason::indexPathLink && refusedPath == folder) {
            EXPECT_EQ(st.reason(), pv::Reason::indexPathLink) << st.message();
        }
        EXPECT_TRUE(std::filesystem::exists(elsewhere + "/db/keep"));
        EXPECT_EQ(pvtest::readFile(elsewhere + "/file"), "not the index's");
        // remove_all deletes a link itself and not what it points to, so the spoiled path goes
        // away while elsewhere stays. The next open then has to build what is missing.
        std::filesystem::remove_all(refusedPath);
        index = openIndex(*dv);
        ASSERT_TRUE(index);
        EXPECT_EQ(find(*index, *dv, "park"), std::vector<std::string>{"Travel/dogs.htm"});
    }

    // The folder of indexes itself as a link.
    std::filesystem::remove_all(root());
    std::filesystem::create_symlink(elsewhere, root());
    std::unique_ptr<PageIndex> index;
    const pv::Status st = PageIndex::open(*dv, root(), &index);
    EXPECT_EQ(st.reason(), pv::Reason::indexPathLink) << st.message();
    EXPECT_EQ(st.subject(), root());
    // Turning indexing off also writes below the root, so it must refuse the link just as opening
    // does.
    EXPECT_EQ(pv::search::setIndexingOff(root(), dv->path(), true).reason(),
              pv::Reason::indexPathLink);
    EXPECT_EQ(std::filesystem::directory_iterator(elsewhere + "/db")->path().filename(), "keep");
}

TEST_F(PageIndexTest, AnIndexFolderOfTheUsersWithoutPermissionsIsMadeUsable) {
    auto dv = sampleContainer();
    std::string folder;
    {
        auto index = openIndex(*dv);
        ASSERT_FALSE(find(*index, *dv, "park").empty());
        folder = index->folder();
    }
    // The inner folder comes first: once the outer one has no permissions, an ordinary user can no
    // longer reach the db folder inside it.
    for (const std::string& p : {folder + "/db", folder}) ASSERT_EQ(::chmod(p.c_str(), 0), 0);
    auto index = openIndex(*dv);
    ASSERT_TRUE(index);
    EXPECT_EQ(find(*index, *dv, "park"), std::vector<std::string>{"Travel/dogs.htm"});
}

TEST_F(PageIndexTest, AnotherUsersIndexFolderIsRefused) {
    // Giving a folder to another user takes root rights, so under an ordinary account the test is
    // skipped and not counted as failed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give a folder to another user";
    auto dv = sampleContainer();
    std::string folder;
    {
        auto index = openIndex(*dv);
        ASSERT_FALSE(find(*index, *dv, "park").empty());
        folder = index->folder();
    }
    // Only the db folder changes hands. The folder around it stays the user's own, so the refusal
    // shows that ownership is checked further down as well, and the subject names that exact path.
    ASSERT_EQ(::chown((folder + "/db").c_str(), 65534, 65534), 0);
    std::unique_ptr<PageIndex> index;
    const pv::Status st = PageIndex::open(*dv, root(), &index);
    EXPECT_EQ(st.reason(), pv::Reason::indexPathForeign) << st.message();
    EXPECT_EQ(st.subject(), folder + "/db");
}

TEST_F(PageIndexTest, AHostilePageIsIndexedOnceAndFoundLikeAnyOther) {
    // Markup that once kept the parser busy for minutes, so that the page was
    // never finished and every search started it again.
    auto dv = create();
    // The loop below fills this up to 2 MiB with over 230,000 repeats of an opened div that never
    // closes and an end tag that matches nothing. The searches expect the word after all this to
    // be found, so kMaxPageBytes has to stay above that size.
    std::string html = "<title>Hostile</title><p>openingword</p>";
    while (html.size() < (std::size_t{2} << 20)) html += "<div></b>";
    addPage(*dv, -1, "hostile.htm", html + "closingword");
    addPage(*dv, -1, "plain.htm", "<p>closingword too</p>");
    auto index = openIndex(*dv);
    UpdateReport rep;
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    EXPECT_EQ(rep.indexed, 2u);
    EXPECT_EQ(sorted(find(*index, *dv, "closingword")),
              (std::vector<std::string>{"/hostile.htm", "/plain.htm"}));
    EXPECT_EQ(find(*index, *dv, "openingword"), std::vector<std::string>{"/hostile.htm"});
    // Closed and opened again so that the count comes from what was stored on disk. A page that
    // was never recorded as finished would be read again here.
    index.reset();
    index = openIndex(*dv);
    ASSERT_TRUE(index->update(*dv, {}, &rep).ok());
    EXPECT_EQ(rep.read, 0u);
}

}  // namespace
