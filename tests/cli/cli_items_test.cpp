// Folder and item commands of pagevault-cli: adding, importing, extracting,
// exporting, listing, finding, notes, moving, renaming and removing.

#include "cli_harness.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace pvtest {
namespace {

namespace fs = std::filesystem;

// Tests compare an entry's keys with this set for equality, so a field added to or dropped from
// the JSON output must be changed here too. The "...Escaped" keys are left out because an entry
// has them only when a name needs them.
const std::set<std::string> kEntryFields = {
    "index",         "name",         "kind",      "offset",      "dataLength", "createdDate",
    "modifiedDate",  "accessedDate", "extraCode", "fileSize",    "owner",      "companionFolder",
    "companionPath", "bookmark",     "memo",      "reservedWord"};

// The result points into entries, so the document must be held in a variable that outlives it; a
// temporary would leave the pointer dangling. The first match wins, and null means there is none.
const nlohmann::json* findEntry(const nlohmann::json& entries, const std::string& name) {
    for (const auto& e : entries) {
        if (e.at("name") == name) return &e;
    }
    return nullptr;
}

// Gives each test an empty container of its own. buildSample() fills it with a small tree, and
// expectExtractsAsRome() relies on the disk originals that buildSample() wrote.
class ItemsCliTest : public CliTest {
protected:
    void SetUp() override { create(); }

    // Travel/rome.htm with a style sheet and a picture in img/, Travel/Italy,
    // Archive, and /top.htm at the root.
    void buildSample() {
        romePage = makePage(at("disk"), "rome", "<html>Rome</html>",
                            {{"a.css", "body{}"}, {"img/logo.gif", pattern(3000, 7)}});
        topPage = makePage(at("disk"), "top", "<html>top</html>");
        // mkdir makes the missing parent as well, so Travel exists from here on and can receive
        // the page below.
        ASSERT_EQ(cli({"mkdir", container(), "Travel/Italy"}).status, 0);
        ASSERT_EQ(cli({"mkdir", container(), "Archive"}).status, 0);
        CliResult r = cli({"add", container(), "Travel", romePage});
        ASSERT_EQ(r.status, 0) << r;
        ASSERT_EQ(cli({"add", container(), "/", topPage}).status, 0);
    }

    // Extracts name into a fresh folder and checks the page and its companion
    // folder against the disk originals.
    void expectExtractsAsRome(const std::string& name, const std::string& outDir) {
        // Use a new outDir for each call: files left by an earlier extraction would take part in
        // the comparison below.
        fs::create_directories(at(outDir));
        CliResult r = cli({"extract", container(), name, at(outDir + "/copy.htm")});
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(readFile(at(outDir + "/copy.htm")), readFile(romePage));
        // The page is written as copy.htm, but its companion files are expected in rome.files, the
        // name the page was stored with.
        EXPECT_EQ(filesBelow(at(outDir + "/rome.files")), filesBelow(at("disk/rome.files")));
    }

    std::string romePage;
    std::string topPage;
};

// Looks first at how a page and its companions are stored, then at what extract makes of them for
// different targets.
TEST_F(ItemsCliTest, AddedPageWithCompanionFolderExtractsByteForByte) {
    buildSample();
    nlohmann::json entries = allEntries();
    const nlohmann::json* page = findEntry(entries, "Travel/rome.htm");
    ASSERT_NE(page, nullptr) << entries.dump(1);
    EXPECT_EQ((*page)["companionFolder"], "rome.files");
    EXPECT_EQ((*page)["owner"], "");
    // The length counts the page's own bytes; the companion files are entries with lengths of
    // their own.
    EXPECT_EQ((*page)["dataLength"], readFile(romePage).size());
    // Companion files lie flat in the folder of their page: disk/rome.files/img/logo.gif becomes
    // the entry Travel/logo.gif. Its way back is kept in two fields, owner for the page and
    // companionPath for the sub-folder, the latter with a backslash at the end.
    const nlohmann::json* logo = findEntry(entries, "Travel/logo.gif");
    ASSERT_NE(logo, nullptr) << entries.dump(1);
    EXPECT_EQ((*logo)["owner"], "Travel/rome.htm");
    EXPECT_EQ((*logo)["companionPath"], "img\\");
    EXPECT_FALSE(fs::exists(at("c.~wp"))) << "add removes its backup";

    expectExtractsAsRome("Travel/rome.htm", "out");

    // A folder as target receives the item under its own name; a root item
    // answers to its name with and without the leading "/".
    fs::create_directories(at("out2"));
    ASSERT_EQ(cli({"extract", container(), "top.htm", at("out2")}).status, 0);
    EXPECT_EQ(readFile(at("out2/top.htm")), readFile(topPage));
    ASSERT_EQ(cli({"extract", container(), "/top.htm", at("out2/t.htm")}).status, 0);
    EXPECT_EQ(readFile(at("out2/t.htm")), readFile(topPage));

    // extract does not create the folder it is to write to; the second check makes sure that none
    // appears.
    CliResult noFolder = cli({"extract", container(), "top.htm", at("nowhere/t.htm")});
    EXPECT_EQ(noFolder.status, 1) << noFolder;
    EXPECT_FALSE(fs::exists(at("nowhere")));
    // Only items can be extracted: a folder is refused even though the target path could be
    // written.
    CliResult folder = cli({"extract", container(), "Travel", at("out2/x.htm")});
    EXPECT_EQ(folder.status, 1) << folder;
    CliResult missing = cli({"extract", container(), "Travel/none.htm", at("out2/x.htm")});
    EXPECT_EQ(missing.status, 1) << missing;
    EXPECT_NE(missing.err.find("No folder or item named Travel/none.htm"), std::string::npos)
        << missing;
}

// Four files go into one command and one of them can be stored. The command must carry on past
// each refusal and still end with status 1.
TEST_F(ItemsCliTest, AddStoresWhatItCanAndNamesEachRefusal) {
    buildSample();
    // Has the name of the stored page but other content, so the extraction further down tells
    // whether the first one was overwritten.
    const std::string again = makePage(at("other"), "rome", "<html>another Rome</html>");
    writeFile(at("other/empty.htm"), "");
    writeFile(at("other/fresh.htm"), "<html>fresh</html>");

    CliResult r = cli({"add", container(), "Travel/", again, at("other/empty.htm"),
                       at("other/fresh.htm"), at("other/missing.htm")});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("rome.htm was not stored in \"Travel\": a folder or item of that name "
                         "is already there"),
              std::string::npos)
        << r;
    EXPECT_NE(r.err.find("empty.htm is empty; nothing was stored"), std::string::npos) << r;
    EXPECT_NE(r.err.find("missing.htm"), std::string::npos) << r;

    nlohmann::json entries = allEntries();
    EXPECT_NE(findEntry(entries, "Travel/fresh.htm"), nullptr) << "the others are still stored";
    EXPECT_EQ(findEntry(entries, "Travel/empty.htm"), nullptr);
    expectExtractsAsRome("Travel/rome.htm", "out");  // the first rome.htm is untouched

    // A missing target folder is not created by add; the message has to lead the user to the
    // command that does it.
    CliResult noFolder = cli({"add", container(), "Nowhere", at("other/fresh.htm")});
    EXPECT_EQ(noFolder.status, 1) << noFolder;
    EXPECT_NE(noFolder.err.find("mkdir"), std::string::npos) << noFolder;
}

// Making a folder that exists already counts as success, so scripts may repeat the command, and it
// adds no further name.
TEST_F(ItemsCliTest, MkdirCreatesMissingFoldersAndRefusesBadPaths) {
    ASSERT_EQ(cli({"mkdir", container(), "x/y/"}).status, 0);
    CliResult again = cli({"mkdir", container(), "x/y"});
    EXPECT_EQ(again.status, 0) << again;
    EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"x", "x/y"}));

    // In turn: no name, the root, an empty part, a blank part, and the parts "." and ".." at the
    // end, in the middle and in front.
    for (const char* path : {"", "/", "a//b", "a/ /b", "a/./b", "../up", "a/.."}) {
        SCOPED_TRACE(path);
        CliResult r = cli({"mkdir", container(), path});
        EXPECT_EQ(r.status, 1) << r;
    }
    // Paths such as "a//b" begin with a good part; the listing shows that no folder "a" was made
    // before the bad part was noticed.
    EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"x", "x/y"}));
}

// Sends a disk folder through import and export and compares the result with the disk itself, so
// nothing about the stored form has to be spelled out.
TEST_F(ItemsCliTest, ImportedDiskTreeExportsBackAsItWas) {
    // Pages with and without companion folders at several depths; text files
    // beside them are not pages and stay out.
    const std::string site = at("site");
    makePage(site, "index", "<html>index</html>",
             {{"style.css", "p{}"}, {"img/a.png", pattern(900, 1)}});
    writeFile(site + "/sub/b.html", "<html>b</html>");
    writeFile(site + "/sub/b.files/img/deep/p.gif", pattern(4000, 2));
    makePage(site + "/sub/deep", "c", "<html>c</html>");
    writeFile(site + "/notes.txt", "not a page");
    writeFile(site + "/sub/readme.txt", "not a page either");

    ASSERT_EQ(cli({"mkdir", container(), "Web"}).status, 0);
    // The "/" at the end of the disk path must not cost the folder its name: the tree still
    // arrives as Web/site. The second import, without the slash, meets that same folder and is
    // refused.
    CliResult r = cli({"import", container(), "Web", site + "/"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(cli({"import", container(), "Web", site}).status, 1) << "Web/site exists now";

    fs::create_directories(at("out"));
    r = cli({"export", container(), "Web/site", at("out")});
    ASSERT_EQ(r.status, 0) << r;
    // The expected files are read from the disk and the two text files taken out, so a page added
    // to the tree above is covered without a change here.
    std::map<std::string, std::string> expected = filesBelow(site);
    expected.erase("notes.txt");
    expected.erase("sub/readme.txt");
    EXPECT_EQ(filesBelow(at("out/site")), expected);

    // An existing export folder is kept unless --replace, which starts afresh.
    writeFile(at("out/site/stale.htm"), "old");
    CliResult refused = cli({"export", container(), "Web/site", at("out")});
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_NE(refused.err.find("--replace"), std::string::npos) << refused;
    // A refused export must leave the folder as it was, the stale file included.
    EXPECT_TRUE(fs::exists(at("out/site/stale.htm")));
    r = cli({"export", container(), "Web/site", at("out"), "--replace"});
    ASSERT_EQ(r.status, 0) << r;
    // Equality with the full map proves that stale.htm is gone: --replace does not merge into the
    // old folder.
    EXPECT_EQ(filesBelow(at("out/site")), expected);

    // The root exports as one folder holding the top-level folders.
    r = cli({"export", container(), "/", at("out")});
    ASSERT_EQ(r.status, 0) << r;
    // The root has no name of its own to export under, so its tree is written below a folder
    // called Pagevault.
    EXPECT_EQ(filesBelow(at("out/Pagevault/Web/site")), expected);
}

TEST_F(ItemsCliTest, BrowserCompanionFoldersComeBackUnderTheirOwnNames) {
    // Browsers save "<name>_files" beside a page; ".files" wins when both stand there.
    const struct {
        // The columns name the page, the files beside it, the companion folder the tool should
        // choose and the companion entries it should store. The entries carry the number of their
        // row (A1, A2, ...), so a row put in the middle shifts the numbers of all rows after it.
        const char* what;
        std::string page;
        std::map<std::string, std::string> files;  // besides the page
        std::string companionFolder;
        std::set<std::string> companions;  // entry names of the added page's companion files
    } cases[] = {
        {".files only", "p.htm", {{"p.files/a.css", "css"}}, "p.files", {"A1/a.css"}},
        {"_files only",
         "p.html",
         {{"p_files/a.css", "css"},
          {"p_files/frame.htm", "<html>frame</html>"},
          {"p_files/img/logo.gif", pattern(700, 3)}},
         "p_files",
         {"A2/a.css", "A2/frame.htm", "A2/logo.gif"}},
        {"both",
         "p.htm",
         {{"p.files/a.css", "css"}, {"p_files/other.htm", "<html>other</html>"}},
         "p.files",
         {"A3/a.css"}},
        {"neither", "p.htm", {}, "p.files", {}},
        {"upper-case extension",
         "Rome.HTML",
         {{"Rome_files/a.css", "css"}},
         "Rome_files",
         {"A5/a.css"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Folder and site take the same number, which keeps the rows apart in the one container
        // they share: the fifth row works with A5 and site5.
        const std::string folder = "A" + std::to_string(++n);
        const std::string site = at("site" + std::to_string(n));
        writeFile(site + "/" + c.page, "<html>" + c.page + "</html>");
        for (const auto& [path, bytes] : c.files) writeFile(site + "/" + path, bytes);
        ASSERT_EQ(cli({"mkdir", container(), folder}).status, 0);
        // Every page goes in twice, by add into the numbered folder and by import from its site
        // folder, and both ways must choose the same companion folder.
        CliResult r = cli({"add", container(), folder, site + "/" + c.page});
        ASSERT_EQ(r.status, 0) << r;
        r = cli({"import", container(), "/", site});
        ASSERT_EQ(r.status, 0) << r;

        const nlohmann::json entries = allEntries();
        std::set<std::string> companions;
        std::set<std::string> imported;  // main items of the import
        for (const auto& e : entries) {
            const std::string name = e["name"];
            // The owner field ties a companion to its page, so this collects exactly the files
            // that add took along.
            if (e["owner"] == folder + "/" + c.page) companions.insert(name);
            // rfind with position 0 tests for a prefix. An empty owner picks out entries that
            // belong to no page, and the prefix those that came by the import.
            if (e["owner"] == "" && name.rfind("site" + std::to_string(n) + "/", 0) == 0) {
                imported.insert(name);
            }
        }
        EXPECT_EQ(companions, c.companions);
        for (const std::string& name :
             {folder + "/" + c.page, "site" + std::to_string(n) + "/" + c.page}) {
            const nlohmann::json* page = findEntry(entries, name);
            ASSERT_NE(page, nullptr) << name;
            // Holds for the page without companions as well: it is recorded with p.files although
            // no such folder stands on the disk.
            EXPECT_EQ((*page)["companionFolder"], c.companionFolder) << name;
        }
        // Nothing of a companion folder became an item of its own.
        for (const std::string& name : imported) {
            // p_files/frame.htm is the telling case: by its extension it is a page, but inside the
            // chosen companion folder it must stay a companion.
            EXPECT_EQ(name.find(c.companionFolder), std::string::npos) << name;
        }

        const std::string out = at("out" + std::to_string(n));
        fs::create_directories(out);
        r = cli({"extract", container(), folder + "/" + c.page, out + "/copy.htm"});
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(readFile(out + "/copy.htm"), readFile(site + "/" + c.page));
        // The folder is expected even in the "neither" row, where it is empty. Both maps compared
        // below are then empty too, since filesBelow() gives nothing for the folder missing in the
        // site.
        EXPECT_TRUE(fs::is_directory(out + "/" + c.companionFolder));
        EXPECT_EQ(filesBelow(out + "/" + c.companionFolder),
                  filesBelow(site + "/" + c.companionFolder));
        r = cli({"export", container(), "site" + std::to_string(n), out});
        ASSERT_EQ(r.status, 0) << r;
        // In the "both" row p_files lost the choice, yet its other.htm has to come back too:
        // whatever was not taken as a companion folder is imported like any other.
        EXPECT_EQ(filesBelow(out + "/site" + std::to_string(n)), filesBelow(site));
    }
}

TEST_F(ItemsCliTest, ItemsTheDiskRefusesAreNamedWithAReasonAndCounted) {
    // A target folder so deep that a 240-byte name below it passes the
    // system's limit for a whole path, while a short one fits.
    std::string deep = at("deep");
    // Parts of at most 200 characters stay below the 255 bytes a single name may have. The last
    // part is cut to what remains, so the length ends at 3900 or 3901.
    while (deep.size() < 3900)
        deep += "/" + std::string(std::min<std::size_t>(200, 3900 - deep.size()), 'd');
    fs::create_directories(deep);
    // 236 + 4 = 240 bytes, a valid name by itself. Below the deep folder, "/Pagevault/" adds 11,
    // and 3900 + 11 + 240 = 4151 passes Linux's limit of 4096 for a path; short.htm ends near 3920
    // and fits.
    const std::string longName = std::string(236, 'n') + ".htm";
    writeFile(at("web/short.htm"), "short page");
    writeFile(at("web/" + longName), "long page");
    // Both pages are stored, so the failures below come from writing to the disk and not from the
    // container.
    ASSERT_EQ(cli({"add", container(), "/", at("web/short.htm"), at("web/" + longName)}).status, 0);

    CliResult r = cli({"export", container(), "/", deep});
    // One item in two was written and the status is still 1; a script can therefore rely on 0 to
    // mean that all of them were.
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.out.find("Exported 1 item of the root to " + deep + "/Pagevault\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.err.find("Not exported: /" + longName + ": "), std::string::npos) << r;
    EXPECT_NE(r.err.find("1 of 2 items written; 1 not exported"), std::string::npos) << r;
    EXPECT_EQ(filesBelow(deep + "/Pagevault"),
              (std::map<std::string, std::string>{{"short.htm", "short page"}}));

    // The same name fails without the Pagevault folder in between: 3900 + 1 + 240 = 4141 is still
    // too long.
    r = cli({"extract", container(), "/" + longName, deep});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("Not extracted: /" + longName + ": "), std::string::npos) << r;
    EXPECT_NE(r.err.find("0 of 1 items written"), std::string::npos) << r;
    std::vector<std::string> left;
    // Pagevault comes from the export above. Anything else here would be a half-written page or a
    // companion folder made before the page failed.
    for (const auto& e : fs::directory_iterator(deep)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Pagevault"}) << "nothing of the item is left";
}

TEST_F(ItemsCliTest, LsShowsOneFolderLevelOrEveryEntry) {
    buildSample();
    CliResult root = cli({"ls", container()});
    ASSERT_EQ(root.status, 0) << root;
    // In the text listing a folder ends in "/", which sets it apart from an item. The line break
    // in the searched text shows that the name ends there.
    EXPECT_NE(root.out.find("Travel/\n"), std::string::npos) << root;
    EXPECT_NE(root.out.find("Archive/\n"), std::string::npos) << root;
    EXPECT_NE(root.out.find("top.htm\n"), std::string::npos) << root;
    EXPECT_EQ(root.out.find("rome.htm"), std::string::npos) << "one level only\n" << root;

    for (const char* rootName : {"", "/"}) {
        // An item at the root is listed with a "/" in front, while a folder at the root has none.
        EXPECT_EQ(entryNames(json({"ls", container(), rootName})),
                  (std::set<std::string>{"Travel", "Archive", "/top.htm"}));
    }
    nlohmann::json travel = json({"ls", container(), "Travel/"});
    // The companions a.css and logo.gif are stored in this folder as well, but appear only with
    // --all.
    EXPECT_EQ(entryNames(travel), (std::set<std::string>{"Travel/Italy", "Travel/rome.htm"}));
    for (const auto& e : travel["entries"]) {
        std::set<std::string> keys;
        for (const auto& [key, value] : e.items()) keys.insert(key);
        // Sets are compared, so an unexpected field fails as much as a missing one. These names
        // are plain ASCII and must not bring any escaped field along.
        EXPECT_EQ(keys, kEntryFields);
    }

    nlohmann::json all = allEntries();
    EXPECT_EQ(entryNames(all),
              (std::set<std::string>{"Travel", "Travel/Italy", "Archive", "Travel/rome.htm",
                                     "Travel/a.css", "Travel/logo.gif", "/top.htm"}));
    // The index field equals the position in the full listing, which makes it usable as a
    // reference to an entry.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]["index"], i) << "directory order";
    // With a folder, --all lists all that lies below it, companions included, but not the folder
    // itself.
    EXPECT_EQ(entryNames(json({"ls", container(), "Travel", "--all"})),
              (std::set<std::string>{"Travel/Italy", "Travel/rome.htm", "Travel/a.css",
                                     "Travel/logo.gif"}));

    CliResult missing = cli({"ls", container(), "Nowhere"});
    EXPECT_EQ(missing.status, 1) << missing;
}

// Names written in another code page are not UTF-8: JSON shows them with
// U+FFFD, and the escaped form beside it must lead a script back to the item.
TEST_F(ItemsCliTest, JsonNamesThatAreNotUtf8HaveAnEscapedFormThatFindsTheItem) {
    // Names taken as the bytes they are: no code page decodes them.
    auto asBytes = [](std::vector<std::string> args) {
        // Without this flag a legacy name could be decoded through a code page guessed from the
        // locale, and the bytes under test would not show as invalid.
        args.push_back("--codepage=UTF-8");
        return args;
    };
    // An empty escaped field means that the plain name is enough to find the item, and the test
    // then expects no such key. The two escaped fields are independent: in.htm below a folder with
    // a bad byte needs one for its full name, but in.files is plain.
    struct Case {
        std::string folder;   // "" the root; made with mkdir as raw bytes
        std::string name;     // own name; a "\" is stored as "_" and patched in afterwards
        std::string escaped;  // the full name's escaped form; "" when none is given
        std::string companionFolderEscaped;  // likewise for its companion folder
    } cases[] = {
        {"", "caf\xc3\xa9 \xf0\x9f\x98\x80.htm", "", ""},        // UTF-8, two and four bytes
        {"", "caf\xe9.htm", "/caf\\xe9.htm", "caf\\xe9.files"},  // Latin-1: a lead byte before "."
        {"", "\xff.htm", "/\\xff.htm", "\\xff.files"},
        {"", "x\xe2\x82.htm", "/x\\xe2\\x82.htm", "x\\xe2\\x82.files"},             // cut short
        {"", "\xc0\xaf.htm", "/\\xc0\\xaf.htm", "\\xc0\\xaf.files"},                // overlong "/"
        {"", "\xed\xa0\x80.htm", "/\\xed\\xa0\\x80.htm", "\\xed\\xa0\\x80.files"},  // surrogate
        {"", "b\\\xfe.htm", "/b\\\\\\xfe.htm", "b_\\xfe.files"},  // bytes and a backslash
        {"", "l\\x41.htm", "/l\\\\x41.htm", ""},                  // UTF-8 that reads like an escape
        {"d\xff", "in.htm", "d\\xff/in.htm", ""},
    };
    ASSERT_EQ(cli(asBytes({"mkdir", container(), "d\xff"})).status, 0);
    auto diskName = [](std::string name) {
        // Swaps one byte for one byte, so a name keeps its length. Both the cut in companionFolder
        // and the patching of the container further down depend on that.
        std::replace(name.begin(), name.end(), '\\', '_');
        return name;
    };
    auto companionFolder = [&](const std::string& name) {
        // Cuts the four bytes of ".htm", which all names in the table end in: "caf\xe9.htm" has 8
        // bytes, the first 4 stay, and ".files" follows.
        return diskName(name).substr(0, name.size() - 4) + ".files";
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The row number goes into both the page and its picture, so an extraction that picked
        // another row's item would show in the content.
        const std::string page =
            makePage(at("disk" + std::to_string(i)), "p", "<html>" + std::to_string(i) + "</html>",
                     {{"img.gif", pattern(100, static_cast<unsigned>(i))}});
        const std::string named = at("disk" + std::to_string(i) + "/" + diskName(c.name));
        // The page is made under a plain name and then renamed to the bytes of the row. Its folder
        // must be renamed with it, or add would find no companions for the page.
        fs::rename(page, named);
        fs::rename(at("disk" + std::to_string(i) + "/p.files"),
                   at("disk" + std::to_string(i) + "/" + companionFolder(c.name)));
        CliResult r = cli(asBytes({"add", container(), c.folder.empty() ? "/" : c.folder, named}));
        ASSERT_EQ(r.status, 0) << r;
    }
    // The store refuses "\" in names; another program's container may hold one.
    std::string bytes = readFile(container());
    for (const Case& c : cases) {
        // Equal means that the name holds no backslash and was stored as it should be.
        if (c.name == diskName(c.name)) continue;
        // The "/" in front ties the match to the start of an item's own name, and ".htm" at its
        // end keeps the companion folder's name, which ends in ".files", out of it.
        const std::string from = "/" + diskName(c.name);
        const std::string to = "/" + c.name;
        // Old and new text are equally long, so nothing behind them in the container moves. The
        // loop ends because the new text holds a backslash where the searched one has "_", so a
        // patched place is not found again.
        for (std::size_t pos = bytes.find(from); pos != std::string::npos; pos = bytes.find(from))
            bytes.replace(pos, from.size(), to);
    }
    writeFile(container(), bytes);

    const nlohmann::json entries = json(asBytes({"ls", container(), "--all"})).at("entries");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.escaped.empty() ? c.name : c.escaped);
        // Builds the name as the listing writes it: "/" and the name for the root, "d\xff/in.htm"
        // inside the folder.
        const std::string full = (c.folder.empty() ? "" : c.folder) + "/" + c.name;
        const nlohmann::json* page = nullptr;
        const nlohmann::json* companion = nullptr;
        for (const auto& e : entries) {
            // A row without an escaped form is looked up by its plain name, any other by the
            // escaped one, because the plain field then holds replacement characters instead of
            // the bytes.
            const std::string key = c.escaped.empty() ? "name" : "nameEscaped";
            if (e.contains(key) && e[key] == (c.escaped.empty() ? full : c.escaped)) page = &e;
            const std::string ownerKey = c.escaped.empty() ? "owner" : "ownerEscaped";
            if (e.contains(ownerKey) && e[ownerKey] == (c.escaped.empty() ? full : c.escaped))
                companion = &e;
        }
        // Both pointers lead into entries, which stays unchanged until the end of the test.
        ASSERT_NE(page, nullptr) << entries.dump(1);
        ASSERT_NE(companion, nullptr) << entries.dump(1);
        std::set<std::string> fields;
        for (const auto& [key, value] : page->items()) fields.insert(key);
        std::set<std::string> expected = kEntryFields;
        if (!c.escaped.empty()) expected.insert("nameEscaped");
        if (!c.companionFolderEscaped.empty()) {
            expected.insert("companionFolderEscaped");
            EXPECT_EQ(page->value("companionFolderEscaped", ""), c.companionFolderEscaped);
        }
        // Compared for equality, so an escaped field on a name that does not need one is a failure
        // as well.
        EXPECT_EQ(fields, expected);

        // The escaped form and the name's own bytes both extract exactly this item.
        std::vector<std::string> arguments{full};
        // A row without an escaped form is tried by its own name alone. The name l\x41.htm is
        // among those that have both: doubling its backslash as "l\\x41.htm" keeps it from being
        // read as "lA.htm".
        if (!c.escaped.empty()) arguments.push_back(c.escaped);
        for (std::size_t a = 0; a < arguments.size(); ++a) {
            const std::string& argument = arguments[a];
            // Each argument extracts into a folder of its own, such as "out1-0" and "out1-1", so
            // the second cannot pass on files left by the first.
            const std::string out =
                at("out" + std::to_string(i) + "-" + std::to_string(a) + "/copy.htm");
            fs::create_directories(fs::path(out).parent_path());
            CliResult r = cli(asBytes({"extract", container(), argument, out}));
            ASSERT_EQ(r.status, 0) << r;
            EXPECT_EQ(readFile(out), "<html>" + std::to_string(i) + "</html>");
            // The companion folder keeps the name it had on the disk: only names ending in ".htm"
            // were patched, so the row with a backslash still writes "b_" and its odd byte.
            EXPECT_EQ(readFile(fs::path(out).parent_path() / companionFolder(c.name) / "img.gif"),
                      pattern(100, static_cast<unsigned>(i)));
        }
    }
    // EF BF BD is U+FFFD in UTF-8. The byte E9 is lost in the plain name, which is why only the
    // escaped field beside it can identify the item.
    const nlohmann::json* latin1 = findEntry(entries, "/caf\xef\xbf\xbd.htm");
    ASSERT_NE(latin1, nullptr);
    EXPECT_EQ(latin1->at("nameEscaped"), "/caf\\xe9.htm");

    // A folder argument takes the escaped form too; the listed folder has one.
    nlohmann::json folder = json(asBytes({"ls", container(), "d\\xff"}));
    // The argument was the five characters d\xff. The answer names the folder in both forms, as an
    // entry does.
    EXPECT_EQ(folder["folder"], "d\xef\xbf\xbd");
    EXPECT_EQ(folder["folderEscaped"], "d\\xff");
    EXPECT_EQ(entryNames(folder), (std::set<std::string>{"d\xef\xbf\xbd/in.htm"}));
}

// The folders, the page and a companion file all contain "rome" in some letter case, so the
// results show both that case is ignored and what is left out.
TEST_F(ItemsCliTest, FindNarrowsToFoldersOrItems) {
    ASSERT_EQ(cli({"mkdir", container(), "Rome"}).status, 0);
    ASSERT_EQ(cli({"mkdir", container(), "Travel/Rome by night"}).status, 0);
    // rome-map.gif matches the search text but belongs to a page; no row expects it, so find must
    // pass over companions.
    const std::string page =
        makePage(at("disk"), "rome", "<html>Rome</html>", {{"rome-map.gif", "GIF"}});
    writeFile(at("disk/paris.htm"), "<html>Paris</html>");
    ASSERT_EQ(cli({"add", container(), "Travel", page, at("disk/paris.htm")}).status, 0);

    const std::set<std::string> folders = {"Rome", "Travel/Rome by night"};
    const std::set<std::string> items = {"Travel/rome.htm"};
    std::set<std::string> both = folders;
    both.insert(items.begin(), items.end());
    // Both flags together give the same as none: each one admits a kind, and none at all admits
    // both.
    struct Case {
        std::vector<std::string> flags;
        std::set<std::string> found;
    } cases[] = {
        {{}, both},
        {{"--folders"}, folders},
        {{"--items"}, items},
        {{"--folders", "--items"}, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        std::vector<std::string> args{"find", container(), "ROME"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        EXPECT_EQ(entryNames(json(args)), c.found);
    }
    CliResult text = cli({"find", container(), "rome", "--folders"});
    EXPECT_NE(text.out.find("Rome/\n"), std::string::npos) << text;
    // No match is not an error: json() expects status 0, and the list is empty.
    EXPECT_TRUE(entryNames(json({"find", container(), "zzz"})).empty());
}

// One command serves for reading and writing: with a text it stores the note, without one it
// prints it. Bookmark and memo go through the same steps because they share their rules.
TEST_F(ItemsCliTest, BookmarkAndMemoRoundTrip) {
    buildSample();
    struct Note {
        const char* command;
        const char* field;
    } notes[] = {{"bookmark", "bookmark"}, {"memo", "memo"}};
    for (const Note& n : notes) {
        SCOPED_TRACE(n.command);
        // The three names stand for an item in a folder, a folder with a "/" at the end, and a
        // root item without its leading "/".
        for (const char* name : {"Travel/rome.htm", "Travel/Italy/", "top.htm"}) {
            const std::string text = std::string("note on ") + name;
            CliResult set = cli({n.command, container(), name, text});
            ASSERT_EQ(set.status, 0) << set;
            CliResult get = cli({n.command, container(), name});
            ASSERT_EQ(get.status, 0) << get;
            EXPECT_EQ(get.out, text + "\n");
        }
        // 256 characters are the longest note accepted; one more is refused with the limit in the
        // message, and the note stored before stays.
        const std::string longest(256, 'n');
        ASSERT_EQ(cli({n.command, container(), "Travel", longest}).status, 0);
        EXPECT_EQ(cli({n.command, container(), "Travel"}).out, longest + "\n");
        CliResult tooLong = cli({n.command, container(), "Travel", longest + "n"});
        EXPECT_EQ(tooLong.status, 1) << tooLong;
        EXPECT_NE(tooLong.err.find("256"), std::string::npos) << tooLong;
        EXPECT_EQ(cli({n.command, container(), "Travel"}).out, longest + "\n") << "unchanged";

        const nlohmann::json entries = allEntries();
        const nlohmann::json* entry = findEntry(entries, "Travel/rome.htm");
        ASSERT_NE(entry, nullptr);
        // Checks that the text landed in the field of this command; on the second pass the
        // bookmark and the memo of an entry hold the same words, so only the first pass tells them
        // apart.
        EXPECT_EQ((*entry)[n.field], "note on Travel/rome.htm");
    }

    // A leading "/" is tolerated for an item in a folder, as for a folder.
    ASSERT_EQ(cli({"memo", container(), "/Travel/rome.htm", "from the root"}).status, 0);
    EXPECT_EQ(cli({"memo", container(), "Travel/rome.htm"}).out, "from the root\n");

    nlohmann::json marks = json({"bookmarks", container()});
    // Travel is in the list because the test of the longest text left its bookmark there.
    EXPECT_EQ(entryNames(marks["bookmarks"]),
              (std::set<std::string>{"Travel", "Travel/rome.htm", "Travel/Italy", "/top.htm"}));
    // An empty text is not the same as no text: it clears the bookmark instead of printing it. A
    // text of blanks clears it too.
    ASSERT_EQ(cli({"bookmark", container(), "Travel", ""}).status, 0);
    ASSERT_EQ(cli({"bookmark", container(), "top.htm", "  "}).status, 0);
    marks = json({"bookmarks", container()});
    EXPECT_EQ(entryNames(marks["bookmarks"]),
              (std::set<std::string>{"Travel/rome.htm", "Travel/Italy"}));
    EXPECT_EQ(cli({"memo", container(), "Travel"}).out, std::string(256, 'n') + "\n")
        << "clearing the bookmark keeps the memo";
}

// Makes the allowed moves first, then rebuilds a few names in Travel so that the refused moves
// have something to collide with.
TEST_F(ItemsCliTest, MvMovesItemsAndFoldersWithWhatBelongsToThem) {
    buildSample();
    CliResult r = cli({"mv", container(), "Travel/rome.htm", "Archive"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(entryNames(json({"ls", container(), "Archive"})),
              (std::set<std::string>{"Archive/rome.htm"}));
    // The page must take its companion files along, or rome.files would come out empty here.
    expectExtractsAsRome("Archive/rome.htm", "out1");

    r = cli({"mv", container(), "Travel/Italy", "Archive"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(entryNames(json({"ls", container(), "Archive"})),
              (std::set<std::string>{"Archive/rome.htm", "Archive/Italy"}));
    // Travel itself stays although all its contents have gone: listing it still succeeds and finds
    // nothing.
    EXPECT_TRUE(entryNames(json({"ls", container(), "Travel"})).empty());

    r = cli({"mv", container(), "top.htm", "Archive/Italy"});
    ASSERT_EQ(r.status, 0) << r;
    r = cli({"mv", container(), "Archive", "/"});
    EXPECT_EQ(r.status, 1) << "already at the root\n" << r;

    // Refused moves leave the directory exactly as it was.
    writeFile(at("disk2/rome.htm"), "<html>second Rome</html>");
    // Puts a second rome.htm, and next a second Italy, into Travel; moving their namesakes back
    // from Archive must now fail.
    ASSERT_EQ(cli({"add", container(), "Travel", at("disk2/rome.htm")}).status, 0);
    ASSERT_EQ(cli({"mkdir", container(), "Travel/Italy"}).status, 0);
    const nlohmann::json before = allEntries();
    // The store refuses; the tool says why in words of its own.
    const struct {
        std::string name;
        std::string folder;
        std::string words;
    } refused[] = {
        {"Archive", "Archive", "cannot be moved or copied into itself"},
        {"Archive", "Archive/Italy", "into itself or into a folder below it"},
        {"Archive/rome.htm", "Travel",
         "A folder or item named rome.htm is already in \"Travel\"; rename one of them first"},
        {"Archive/Italy", "Travel",
         "A folder or item named Italy is already in \"Travel\"; rename one of them first"},
        {"Archive/rome.htm", "Archive", "Archive/rome.htm is already in \"Archive\""},
        {"Archive/Italy", "/Archive", "Archive/Italy is already in \"Archive\""},
        {"Archive", "", "Archive is already in the root"},
        {"Archive/rome.htm", "Nowhere", "No folder named \"Nowhere\""},
        {"Archive/none.htm", "Travel", "No folder or item named Archive/none.htm"},
    };
    for (const auto& move : refused) {
        SCOPED_TRACE(move.name + " -> " + move.folder);
        CliResult m = cli({"mv", container(), move.name, move.folder});
        EXPECT_EQ(m.status, 1) << m;
        EXPECT_NE(m.err.find(move.words), std::string::npos) << m;
    }
    // Compares the complete listing, offsets and dates included, so a refused move may not even
    // rewrite an entry.
    EXPECT_EQ(allEntries(), before);
}

// Unlike a move, a copy must leave the source working, so both places are extracted and compared
// with the disk.
TEST_F(ItemsCliTest, CpCopiesItemsAndFoldersWithTheirNotes) {
    buildSample();
    // Set before any copy is made, so that each copy has a bookmark to take along.
    ASSERT_EQ(cli({"bookmark", container(), "Travel/rome.htm", "mark"}).status, 0);
    CliResult r = cli({"cp", container(), "Travel/rome.htm", "Archive"});
    ASSERT_EQ(r.status, 0) << r;
    expectExtractsAsRome("Archive/rome.htm", "out1");
    expectExtractsAsRome("Travel/rome.htm", "out2");

    // Archive already holds a rome.htm, which is no obstacle: the copied folder brings its own
    // level, Archive/Travel.
    r = cli({"cp", container(), "Travel", "Archive"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(entryNames(json({"ls", container(), "Archive/Travel"})),
              (std::set<std::string>{"Archive/Travel/rome.htm", "Archive/Travel/Italy"}));
    expectExtractsAsRome("Archive/Travel/rome.htm", "out3");
    // The bookmark was set once and is found three times: on the original, on the copied page, and
    // on the page inside the copied folder.
    EXPECT_EQ(
        entryNames(json({"bookmarks", container()})["bookmarks"]),
        (std::set<std::string>{"Travel/rome.htm", "Archive/rome.htm", "Archive/Travel/rome.htm"}));

    // Refused copies leave the directory exactly as it was.
    const nlohmann::json before = allEntries();
    const std::vector<std::vector<std::string>> refused = {
        {"Archive", "Archive"},           // into itself
        {"Archive", "Archive/Travel"},    // into its own sub-folder
        {"Travel", "/"},                  // its own parent: the name is taken
        {"Archive/rome.htm", "Archive"},  // its own folder
        {"Travel/rome.htm", "Nowhere"},   // no such target
    };
    for (const auto& copy : refused) {
        SCOPED_TRACE(copy[0] + " -> " + copy[1]);
        CliResult c = cli({"cp", container(), copy[0], copy[1]});
        EXPECT_EQ(c.status, 1) << c;
        EXPECT_FALSE(c.err.empty()) << c;
    }
    // Copying a folder into itself or below itself would feed the copy with its own result. The
    // listing shows that such a request added no entry before it was refused.
    EXPECT_EQ(allEntries(), before);
}

// Runs through the names an item or folder must not get. The last column explains a row in the
// failure message and is not compared with the tool's output.
TEST_F(ItemsCliTest, RenameRefusesNamesThatBreakTheRules) {
    buildSample();
    writeFile(at("disk/paris.htm"), "<html>Paris</html>");
    // Adds a page and a folder that serve as names already taken, next to the sample's rome.htm
    // and Italy.
    ASSERT_EQ(cli({"add", container(), "Travel", at("disk/paris.htm")}).status, 0);
    ASSERT_EQ(cli({"mkdir", container(), "Travel/Spain"}).status, 0);
    const nlohmann::json before = allEntries();
    // One more than the 255 bytes a file name may have on common systems. The table keeps only a
    // pointer to the text, so this string has to live as long as the loop.
    const std::string tooLong(256, 'r');
    struct Case {
        const char* name;
        const char* newName;
        const char* why;
    } refused[] = {
        {"Travel/Italy", "", "blank"},
        {"Travel/Italy", "   ", "blank"},
        {"Travel/Italy", "a/b", "slash"},
        {"Travel/Italy", "Spain", "sibling folder"},
        {"Travel/Italy", " Spain ", "sibling folder after trimming"},
        {"Travel/Italy", "Italy", "its own name"},
        {"Travel/Italy", "..", "climbs out"},
        {"Travel/rome.htm", "", "blank"},
        {"Travel/rome.htm", " ", "blank"},
        {"Travel/rome.htm", "x/y.htm", "slash"},
        {"Travel/rome.htm", "x\\y.htm", "backslash"},
        {"Travel/rome.htm", "paris.htm", "another item"},
        {"Travel/rome.htm", "paris.htm ", "another item after trimming"},
        {"Travel/rome.htm", "rome.htm", "its own name"},
        {"Travel/rome.htm", "..", "climbs out"},
        {"Travel/rome.htm", ".", "the folder itself"},
        {"Travel/rome.htm", "red\x1b[2J.htm", "a control character"},
        {"Travel/rome.htm", tooLong.c_str(), "longer than a disk name"},
        {"Travel/paris.htm", "rome.files", "the companion folder of a page beside it"},
        {"Travel/Spain", "rome.files", "the companion folder of a page beside it"},
        {"Travel/rome.htm", "Spain", "a folder beside it"},
        {"Travel/none.htm", "x.htm", "no such item"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.name) + " -> '" + c.newName + "' (" + c.why + ")");
        CliResult r = cli({"rename", container(), c.name, c.newName});
        EXPECT_EQ(r.status, 1) << r;
        // rfind at position 0 asks for the message to begin with the tool's name: the refusal was
        // reported by the tool and did not come from a process that ended some other way.
        EXPECT_EQ(r.err.rfind("pagevault-cli: ", 0), 0u) << r;
    }
    // One comparison after all rows is enough, because a rename that slipped through would leave
    // its new name in the listing.
    EXPECT_EQ(allEntries(), before);
}

TEST_F(ItemsCliTest, RenameCarriesContentsAndKeepsCompanionFolderName) {
    buildSample();
    // Puts the page two levels deep, so that renaming the top folder has to change names beyond
    // its direct contents.
    ASSERT_EQ(cli({"mv", container(), "Travel/rome.htm", "Travel/Italy"}).status, 0);
    CliResult r = cli({"rename", container(), "Travel", "Journeys"});
    ASSERT_EQ(r.status, 0) << r;
    r = cli({"rename", container(), "Journeys/Italy/rome.htm", "roma.htm"});
    ASSERT_EQ(r.status, 0) << r;

    nlohmann::json entries = allEntries();
    // The rename reached the sub-folder, the page and both companions. Archive and /top.htm lie
    // outside the renamed folder and keep their names.
    EXPECT_EQ(
        entryNames(entries),
        (std::set<std::string>{"Journeys", "Journeys/Italy", "Archive", "Journeys/Italy/roma.htm",
                               "Journeys/Italy/a.css", "Journeys/Italy/logo.gif", "/top.htm"}));
    const nlohmann::json* logo = findEntry(entries, "Journeys/Italy/logo.gif");
    ASSERT_NE(logo, nullptr);
    // The owner has followed both renames, of the folder and of the page; a stale value would cut
    // the picture off from its page.
    EXPECT_EQ((*logo)["owner"], "Journeys/Italy/roma.htm");
    // The page's links still name rome.files, so extraction writes that folder.
    expectExtractsAsRome("Journeys/Italy/roma.htm", "out");
}

TEST_F(ItemsCliTest, RmRemovesFoldersWithTheirSubtreeAndItemsWithTheirCompanions) {
    buildSample();
    writeFile(at("disk/other.htm"), "<html>other</html>");
    // Gives Italy some content, so that removing Travel has to reach into a sub-folder.
    ASSERT_EQ(cli({"add", container(), "Travel/Italy", at("disk/other.htm")}).status, 0);
    // TravelNotes begins with the same letters as Travel. It must survive, so the subtree has to
    // be matched by "Travel/" and not by the bare prefix.
    ASSERT_EQ(cli({"mkdir", container(), "TravelNotes"}).status, 0);

    CliResult r = cli({"rm", container(), "Travel/rome.htm"});
    ASSERT_EQ(r.status, 0) << r;
    // With the page its companions a.css and logo.gif are gone, while other.htm in the sub-folder
    // is untouched.
    EXPECT_EQ(entryNames(allEntries()),
              (std::set<std::string>{"Travel", "Travel/Italy", "Travel/Italy/other.htm", "Archive",
                                     "TravelNotes", "/top.htm"}));
    r = cli({"rm", container(), "Travel/"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(entryNames(allEntries()),
              (std::set<std::string>{"Archive", "TravelNotes", "/top.htm"}));
    r = cli({"rm", container(), "/top.htm"});
    ASSERT_EQ(r.status, 0) << r;

    CliResult missing = cli({"rm", container(), "Travel"});
    EXPECT_EQ(missing.status, 1) << missing;
    // The word after the name makes sure that the message quotes Travel alone and not a longer
    // name such as TravelNotes.
    EXPECT_NE(missing.err.find("No folder or item named Travel in"), std::string::npos) << missing;
    // The failed removal changed nothing, and the two folders never named in an rm are still
    // there.
    EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"Archive", "TravelNotes"}));
}

}  // namespace
}  // namespace pvtest
