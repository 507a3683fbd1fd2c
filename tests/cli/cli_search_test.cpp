// search and index: the full-text index of pages from the command line.

#include "cli_harness.h"
#include "store/codepage.h"

#include <cstdlib>
#include <filesystem>

namespace pvtest {
namespace {

namespace fs = std::filesystem;

// Drives the search and index commands on a real container and checks their output, exit statuses
// and what they leave in the cache folder. The fixture stores two English pages and one GBK page,
// which the function here encodes, so that UTF-8 queries have to match text kept in another
// charset. Adding pages builds no index; the first search or index call does, and later searches
// pick up changes by themselves. Most tests therefore alternate a change with a query, or look for
// folders named "db" under the scratch cache.
std::string gbk(const std::string& utf8) {
    return pv::TextCodec::make(pv::canonicalCodePage("GBK"))->encodeLossy(utf8);
}

class SearchCliTest : public CliTest {
protected:
    // A fatal failure in here makes GoogleTest skip the test body, so no test runs on a
    // half-filled container.
    void SetUp() override {
        // The index goes to the scratch folder, never to the user's cache.
        ::setenv("XDG_CACHE_HOME", at("cache").c_str(), 1);
        create();
        fs::create_directories(at("pages"));
        // "Running" is the only form of that verb in the pages, so a hit for "runs" proves that
        // word forms are matched and not just exact words.
        const std::string dogs =
            makePage(at("pages"), "dogs", "<title>Dogs</title><p>Running dogs in the park.</p>");
        // This page has no title, so its result goes from the path straight to the snippet.
        const std::string cats =
            makePage(at("pages"), "cats", "<p>Cats sleep; dogs keep away.</p>");
        // The page declares gb2312 while its bytes are GBK, a superset of it. Indexing has to
        // decode them before a UTF-8 query can match.
        const std::string city = makePage(at("pages"), "city",
                                          "<meta charset=gb2312><title>" + gbk("城市") +
                                              "</title><p>" + gbk("上海是一个大城市。") + "</p>");
        ASSERT_EQ(cli({"mkdir", container(), "Pets"}).status, 0);
        ASSERT_EQ(cli({"add", container(), "Pets", dogs, cats}).status, 0);
        ASSERT_EQ(cli({"add", container(), "/", city}).status, 0);
    }
    // The variable belongs to the whole test process and is inherited by the commands it starts,
    // so leaving it set would carry this scratch folder into later tests.
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    // Hits arrive best first; sorting the names lets the tests compare sets of pages without
    // depending on the ranking. Pages in a folder come back as "Pets/cats.htm", those at the root
    // with a leading slash.
    std::vector<std::string> hitNames(const std::string& query) {
        nlohmann::json doc = json({"search", container(), query});
        std::vector<std::string> names;
        for (const auto& hit : doc.at("hits")) names.push_back(hit.at("name"));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SearchCliTest, SearchShowsPathTitleAndMarkedSnippetBestFirst) {
    CliResult r = cli({"search", container(), "dogs"});
    ASSERT_EQ(r.status, 0) << r;
    // Finding the text at position 0 checks the order too: the page with the word in its title has
    // to come before the other one.
    EXPECT_EQ(r.out.rfind("Pets/dogs.htm\n  Dogs\n  Running [dogs] in the park.\n", 0), 0u) << r;
    EXPECT_NE(r.out.find("Pets/cats.htm\n  Cats sleep; [dogs] keep away.\n"), std::string::npos)
        << r;

    nlohmann::json doc = json({"search", container(), "城市", "--limit", "1"});
    ASSERT_EQ(doc.at("hits").size(), 1u) << doc;
    const auto& hit = doc.at("hits")[0];
    EXPECT_EQ(hit.at("name"), "/city.htm");
    EXPECT_EQ(hit.at("title"), "城市");
    const std::string snippet = hit.at("snippet");
    // Checked before use: a hit without marks fails this test, not the program.
    ASSERT_GE(hit.at("marks").size(), 1u) << doc;
    ASSERT_EQ(hit.at("marks")[0].size(), 2u) << doc;
    // Marks are half-open byte ranges into the UTF-8 snippet, not character counts. If the snippet
    // is the whole sentence, six characters of three bytes each come first, so the mark runs from
    // 18 to 24.
    const std::size_t from = hit.at("marks")[0][0], to = hit.at("marks")[0][1];
    ASSERT_LE(from, to) << doc;
    ASSERT_LE(to, snippet.size()) << doc;
    EXPECT_EQ(snippet.substr(from, to - from), "城市") << doc;

    // Only the dogs page matches here, through "Running". The next query matches two pages, and
    // the limit has to cut its hits to one.
    EXPECT_EQ(json({"search", container(), "runs", "--limit", "1"}).at("matches"), 1);
    EXPECT_EQ(json({"search", container(), "dogs", "--limit", "1"}).at("hits").size(), 1u);
    // Finding nothing is not an error: the status is 0, standard output stays empty for scripts,
    // and the explanation goes to standard error.
    r = cli({"search", container(), "giraffe"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("No page holds giraffe"), std::string::npos) << r;
}

TEST_F(SearchCliTest, ChangesFromOtherCommandsAreSeenByTheNextSearch) {
    EXPECT_EQ(hitNames("dogs"), (std::vector<std::string>{"Pets/cats.htm", "Pets/dogs.htm"}));
    // An edit stores a new entry: remove and add again, as the editor does.
    ASSERT_EQ(cli({"rm", container(), "Pets/cats.htm"}).status, 0);
    // A second folder allows a file with the same name but other text, so the new entry takes the
    // path of the removed one.
    fs::create_directories(at("edited"));
    ASSERT_EQ(
        cli({"add", container(), "Pets", makePage(at("edited"), "cats", "<p>Cats chase mice.</p>")})
            .status,
        0);
    // The old text must be gone from the index although a page with the same path exists again.
    EXPECT_EQ(hitNames("dogs"), std::vector<std::string>{"Pets/dogs.htm"});
    EXPECT_EQ(hitNames("mice"), std::vector<std::string>{"Pets/cats.htm"});
    // No search runs between the rename and the move, so the next one has to catch up with both
    // changes at once.
    ASSERT_EQ(cli({"rename", container(), "Pets/cats.htm", "kittens.htm"}).status, 0);
    ASSERT_EQ(cli({"mv", container(), "Pets/kittens.htm", "/"}).status, 0);
    EXPECT_EQ(hitNames("mice"), std::vector<std::string>{"/kittens.htm"});
    // Compacting rewrites the container's layout, yet the hits must stay the same.
    ASSERT_EQ(cli({"compact", container()}).status, 0);
    EXPECT_EQ(hitNames("mice"), std::vector<std::string>{"/kittens.htm"});
    EXPECT_EQ(hitNames("上海"), std::vector<std::string>{"/city.htm"});
    ASSERT_EQ(cli({"rm", container(), "/kittens.htm"}).status, 0);
    EXPECT_TRUE(hitNames("mice").empty());
}

TEST_F(SearchCliTest, IndexUpdatesRebuildsDropsAndTurnsIndexingOff) {
    CliResult r = cli({"index", container()});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "3 pages: 3 read, 3 indexed, 0 removed\n");
    r = cli({"index", container()});
    // Nothing has changed since the first run, so no page is read again. With --rebuild all three
    // are, changed or not.
    EXPECT_EQ(r.out, "3 pages: 0 read, 0 indexed, 0 removed\n") << r;
    r = cli({"index", container(), "--rebuild"});
    EXPECT_EQ(r.out, "3 pages: 3 read, 3 indexed, 0 removed\n") << r;

    // The walk throws if the cache folder is missing, so call this only after an index has been
    // made. It also means that dropping must leave the top folder in place.
    auto indexFolders = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(at("cache/pagevault"))) {
            if (e.path().filename() == "db") found.push_back(e.path());
        }
        return found;
    };
    ASSERT_EQ(indexFolders().size(), 1u);
    // Dropping and turning off need no password and leave the container alone.
    const std::string before = readFile(container());
    r = raw({"index", container(), "--drop"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_TRUE(indexFolders().empty());
    // Builds the index again, so that turning indexing off has something to delete.
    ASSERT_EQ(cli({"index", container()}).status, 0);
    r = raw({"index", container(), "--off"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_TRUE(indexFolders().empty());
    // While indexing is off, both commands must refuse and must not quietly build a new index.
    for (const auto& args : {std::vector<std::string>{"search", container(), "dogs"},
                             std::vector<std::string>{"index", container()}}) {
        r = cli(args);
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_NE(r.err.find("Indexing is off"), std::string::npos) << r;
        EXPECT_TRUE(indexFolders().empty());
    }
    EXPECT_EQ(readFile(container()), before);
    ASSERT_EQ(raw({"index", container(), "--on"}).status, 0);
    // The search builds the index again on its own after --on; no index command is needed.
    EXPECT_EQ(hitNames("park"), std::vector<std::string>{"Pets/dogs.htm"});
}

TEST_F(SearchCliTest, WrongUsageIsRefusedBeforeAnythingIsRead) {
    const std::vector<std::vector<std::string>> cases = {
        {"search", container(), "dogs", "--limit"},
        {"search", container(), "dogs", "--limit", "0"},
        {"search", container(), "dogs", "--limit", "-3"},
        {"search", container(), "dogs", "--limit", "many"},
        {"search", container(), "  "},
        {"search", container()},
        {"index", container(), "--drop", "--off"},
        {"index", container(), "--rebuild", "--on"},
    };
    for (const auto& args : cases) {
        // Called without a password: bad arguments have to be reported with status 2 before one is
        // asked for.
        CliResult r = raw(args);
        EXPECT_EQ(r.status, 2) << args.back() << ": " << r;
    }
    // The set-up creates no index either, so the folder could only come from one of the refused
    // calls.
    EXPECT_FALSE(fs::exists(at("cache/pagevault")));
}

TEST_F(SearchCliTest, IndexesAreListedAndDroppedAlsoWhenTheContainerIsGone) {
    ASSERT_EQ(cli({"index", container()}).status, 0);
    // The list prints the resolved path. It is worked out now because canonical fails once the
    // file is gone.
    const std::string real = fs::canonical(container()).string();
    CliResult r = raw({"index", "--list"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out.rfind(real + "\n  on, index of ", 0), 0u) << r;
    EXPECT_NE(r.out.find(at("cache/pagevault/")), std::string::npos) << r;

    // The container gone, its index is still found by its path.
    fs::remove(container());
    r = raw({"index", "--list"});
    EXPECT_EQ(r.out.rfind(real + " (gone)\n", 0), 0u) << r;
    r = raw({"index", container(), "--drop"});
    EXPECT_EQ(r.status, 0) << r;
    // The setting is stored by path too, so it can be changed without the container and still
    // shows in the list below.
    r = raw({"index", container(), "--off"});
    EXPECT_EQ(r.status, 0) << r;
    r = raw({"index", "--list"});
    EXPECT_NE(r.out.find("  off, no index, in "), std::string::npos) << r;

    r = raw({"index", "--drop-all"});
    EXPECT_EQ(r.status, 0) << r;
    for (const auto& e : fs::recursive_directory_iterator(at("cache/pagevault"))) {
        EXPECT_NE(e.path().filename(), "db") << e.path();
    }
    // The setting stays: a new container at the path is not indexed until --on.
    create();
    r = cli({"search", container(), "dogs"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("Indexing is off"), std::string::npos) << r;

    // The options that act on all indexes take no container and do not combine, and a bare index
    // command names nothing to work on.
    for (const auto& args : {std::vector<std::string>{"index", "--list", container()},
                             std::vector<std::string>{"index", "--drop-all", "--list"},
                             std::vector<std::string>{"index"}}) {
        EXPECT_EQ(raw(args).status, 2) << args.back();
    }
}

TEST_F(SearchCliTest, AnUnusableCacheIsRefusedWithWhatIsWrong) {
    fs::create_directories(at("elsewhere"));
    fs::create_directories(at("cache"));
    // The link points to a real, writable folder, so only an explicit check for links can refuse
    // it.
    fs::create_directory_symlink(at("elsewhere"), at("cache/pagevault"));
    CliResult r = cli({"search", container(), "dogs"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("\"" + at("cache/pagevault") + "\" is a symbolic link"), std::string::npos)
        << r;
    // "File exists" is the system's text for a failed mkdir on a taken name; it would hide the
    // real cause from the user.
    EXPECT_EQ(r.err.find("File exists"), std::string::npos) << r;
    r = raw({"index", container(), "--drop"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r;
    // Nothing may have been written through the link.
    EXPECT_TRUE(fs::is_empty(at("elsewhere")));
}

}  // namespace
}  // namespace pvtest
