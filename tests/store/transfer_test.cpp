// Importing disk folders and exporting container folders.

#include "store/transfer.h"

#include "delegating_fs.h"
#include "dv_test_access.h"
#include "store_fixture.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

namespace pv {
namespace {

using pvtest::pattern;
using pvtest::readFile;
using pvtest::snapshotTree;
using pvtest::writeFile;

// Starts with an empty container c.wp on the real disk. Disk trees and export targets are made
// beside it in the same scratch folder through at(), so no test here needs a path of its own.
class TransferTest : public pvtest::StoreTest {
protected:
    // Goes over every directory entry, companions included, so Trip/img.gif shows up next to its
    // page Trip/a.htm. A folder gets a trailing slash to tell it from a file of the same name.
    // Being a set, the result hides the order of entries and merges equal names, so counts have to
    // be checked separately.
    std::set<std::string> mainNames() {
        std::set<std::string> s;
        for (int i = 0; i < dv_->directory().count(); ++i) {
            const auto& e = dv_->directory().items(i);
            s.insert(dv_->directory().nameAt(i) + (e.isFolder() ? "/" : ""));
        }
        return s;
    }

    void SetUp() override { dv_ = create(); }
    // Declared in the derived class, so it is destroyed before dir_ of the base class: the
    // container closes while the object for its folder still lives.
    std::unique_ptr<TDV> dv_;
};

// The tree mixes what an import takes with what it leaves. Pages are a.htm, sub/b.html,
// a.filesystem.htm and the empty zero.htm; files under a.files travel with a.htm, and loose files
// are merely counted.
TEST_F(TransferTest, ImportStoresPagesWithCompanionsInFoldersAsOnDisk) {
    writeFile(at("Trip/a.htm"), "a");
    writeFile(at("Trip/a.files/img.gif"), "gif");
    writeFile(at("Trip/a.files/sub.htm"), "companion page");
    writeFile(at("Trip/notes.txt"), "not a page");
    writeFile(at("Trip/sub/b.html"), "b");
    writeFile(at("Trip/a.filesystem.htm"), "a page beside, not inside, a.files");
    writeFile(at("Trip/empty/nothing.txt"), "");
    writeFile(at("Trip/zero.htm"), "");
    ImportReport report;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    ASSERT_TRUE(importDirectory(*dv_, at("Trip"), -1, &report,
                                [&](std::size_t done, std::size_t total, const std::string&) {
                                    progress.emplace_back(done, total);
                                })
                    .ok());
    // Four pages of their own, the empty one included; the page inside a.files
    // goes with a.htm and is no step of its own.
    ASSERT_EQ(progress.size(), 4u);
    // Progress counts a page that is skipped too: zero.htm is one of the four steps though three
    // pages are stored.
    EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{4, 4}));
    // Companions lose their sub-folder in the entry name, so a.files/img.gif becomes Trip/img.gif.
    // Trip/empty is missing from the set because it holds no page, and a folder is made just where
    // a page needs one.
    EXPECT_EQ(mainNames(),
              (std::set<std::string>{"Trip/", "Trip/a.htm", "Trip/img.gif", "Trip/sub.htm",
                                     "Trip/sub/", "Trip/sub/b.html", "Trip/a.filesystem.htm"}));
    EXPECT_EQ(dv_->directory().companionsOf("Trip/a.htm").size(), 2u);
    EXPECT_EQ(report.stored.size(), 3u);
    // This has to be a fatal check, as the next line reads reasons[0]. The lists skipped and
    // reasons run in step: the entry at one index in each belongs to the same file.
    ASSERT_EQ(report.skipped, (std::vector<std::string>{at("Trip/zero.htm")}));
    EXPECT_EQ(report.reasons[0].reason(), Reason::fileEmpty);
    EXPECT_EQ(report.otherFiles, 2u);  // notes.txt and empty/nothing.txt
    EXPECT_EQ(dv_->directory().nameAt(report.folderIndex), "Trip");
}

// Pages inside companion folders are no pages of their own; the pages after
// them in the listing must still take their own companion folders. The disk
// lists in no set order, so several pages make one of them come first.
TEST_F(TransferTest, EveryPageTakesItsOwnCompanionFolderWhenPagesInsideThemAreLeftOut) {
    constexpr int kPages = 8;
    for (int i = 0; i < kPages; ++i) {
        const std::string page = "p" + std::to_string(i);
        writeFile(at("Trip/" + page + ".htm"), page);
        // The inner.htm files share one name in all eight folders, so eight entries called
        // Trip/inner.htm end up side by side and only their owner tells them apart. The style
        // sheet is named after its page, which is what exposes a page that was given its
        // neighbour's folder.
        writeFile(at("Trip/" + page + ".files/inner.htm"), "inside " + page);
        writeFile(at("Trip/" + page + ".files/" + page + ".css"), "style of " + page);
    }
    ImportReport report;
    ASSERT_TRUE(importDirectory(*dv_, at("Trip"), -1, &report).ok());
    EXPECT_EQ(report.stored.size(), std::size_t(kPages));
    const TDVDirectory& d = dv_->directory();
    for (int i = 0; i < kPages; ++i) {
        const std::string page = "p" + std::to_string(i);
        const int index = d.indexOfMainItem("Trip/" + page + ".htm");
        // Fatal, because index goes straight into items() below and a page that was not found
        // gives a negative one.
        ASSERT_GE(index, 0) << page;
        EXPECT_EQ(d.items(index).getCompanionFolder(), page + ".files");
        std::set<std::string> companions;
        for (int c : d.companionsOf("Trip/" + page + ".htm")) {
            companions.insert(d.nameAt(c));
        }
        EXPECT_EQ(companions, (std::set<std::string>{"Trip/inner.htm", "Trip/" + page + ".css"}))
            << page;
    }
}

// The first import is given its path with a trailing slash and must still name the folder Trip.
// That is what makes the second import, without the slash, collide and be refused, with the entry
// count showing that the refusal added nothing.
TEST_F(TransferTest, ImportRefusesATakenFolderNameAndSkipsTakenItemNames) {
    writeFile(at("Trip/a.htm"), "a");
    ASSERT_TRUE(importDirectory(*dv_, at("Trip") + "/", -1, nullptr).ok());
    const int count = dv_->directory().count();
    EXPECT_EQ(importDirectory(*dv_, at("Trip"), -1, nullptr).code(), Code::refused);
    EXPECT_EQ(dv_->directory().count(), count);

    // Two disk folders whose pages share a name land in one container folder.
    writeFile(at("X/Trip/a.htm"), "other a");
    writeFile(at("X/Trip/b.htm"), "b");
    int parent = -1;
    ASSERT_TRUE(dv_->addFolder(-1, "P", &parent).ok());
    ImportReport report;
    // A folder name has to be free within its parent, not in the whole container. Under P the name
    // Trip is not taken, so this import makes P/Trip and stores both a.htm and b.htm, although
    // Trip/a.htm already exists at the root.
    ASSERT_TRUE(importDirectory(*dv_, at("X/Trip"), parent, &report).ok());
    EXPECT_EQ(report.stored.size(), 2u);
    EXPECT_EQ(importDirectory(*dv_, at("missing"), -1, nullptr).code(), Code::notFound);
}

// Covers companions at two depths, a page in a sub-folder and a page without companions. The files
// get different lengths and pattern arguments, so contents that changed places would not compare
// equal.
TEST_F(TransferTest, ExportThenImportRoundTripsATreeByteForByte) {
    writeFile(at("Travel/rome.htm"), pattern(3000, 1));
    writeFile(at("Travel/rome.files/img/logo.gif"), pattern(200, 2));
    writeFile(at("Travel/rome.files/style.css"), pattern(50, 3));
    writeFile(at("Travel/Italy/venice.html"), pattern(4000, 4));
    writeFile(at("Travel/Italy/venice.files/v.js"), pattern(10, 5));
    writeFile(at("Travel/Italy/Deep/x.htm"), pattern(7, 6));
    ASSERT_TRUE(importDirectory(*dv_, at("Travel"), -1, nullptr).ok());
    std::filesystem::create_directories(at("out"));
    ExportReport report;
    ASSERT_TRUE(
        exportDirectory(*dv_, dv_->directory().indexOfName("Travel"), at("out"), false, &report)
            .ok());
    EXPECT_EQ(report.exportRoot, at("out/Travel"));
    EXPECT_EQ(snapshotTree(at("out/Travel")), snapshotTree(at("Travel")));

    // An existing folder is refused unless replacing is asked for.
    writeFile(at("out/Travel/stale.txt"), "old");
    // Index 0 is Travel, because the container was empty and an import adds the folder ahead of
    // what goes in it. The stale file must survive the refusal, which shows that the check comes
    // before any removal.
    EXPECT_EQ(exportDirectory(*dv_, 0, at("out"), false, &report).code(), Code::refused);
    EXPECT_TRUE(std::filesystem::exists(at("out/Travel/stale.txt")));
    ASSERT_TRUE(exportDirectory(*dv_, 0, at("out"), true, &report).ok());
    // Replacing takes the old folder away rather than writing over it. If the two were merged,
    // stale.txt would remain and the snapshots would differ.
    EXPECT_EQ(snapshotTree(at("out/Travel")), snapshotTree(at("Travel")));
}

// The index -1 stands for the root, which has no name of its own to export under, so the tree goes
// to out/Pagevault. Pages of the root land directly in it and container folders become folders
// below it.
TEST_F(TransferTest, RootExportsIntoAFolderNamedAfterTheProgram) {
    writeFile(at("web/top.htm"), "top");
    writeFile(at("A/in.htm"), "in");
    add(*dv_, -1, at("web/top.htm"));
    ASSERT_TRUE(importDirectory(*dv_, at("A"), -1, nullptr).ok());
    std::filesystem::create_directories(at("out"));
    ASSERT_TRUE(exportDirectory(*dv_, -1, at("out"), false, nullptr).ok());
    EXPECT_EQ(readFile(at("out/Pagevault/top.htm")), "top");
    EXPECT_EQ(readFile(at("out/Pagevault/A/in.htm")), "in");
    // The page has no companions, yet its companion folder is made all the same. Other tests here
    // count on this when they list what an export leaves.
    EXPECT_TRUE(std::filesystem::is_directory(at("out/Pagevault/top.files")));
}

// An entry name is data from the container and may hold "..", so an export has to check where it
// leads. The bad entry is reported as skipped while its neighbour is written and the export as a
// whole succeeds.
TEST_F(TransferTest, ExportSkipsItemsWhoseNamesWouldLeaveTheFolder) {
    writeFile(at("web/p.htm"), "p");
    int a = -1;
    ASSERT_TRUE(dv_->addFolder(-1, "A", &a).ok());
    add(*dv_, a, at("web/p.htm"));
    add(*dv_, a, at("web/p.htm"), "q.htm");
    // The name is set on the entry directly, past the add. Entry 0 is the folder A, 1 is p.htm and
    // 2 is q.htm. Taken from out/x, the path A/../../escaped.htm goes into A, up to out/x, up to
    // out, and so means out/escaped.htm, the first of the two places checked below.
    TDVTestAccess::directory(*dv_).mutableItem(2).setName("A/../../escaped.htm");
    std::filesystem::create_directories(at("out/x"));
    ExportReport report;
    ASSERT_TRUE(exportDirectory(*dv_, a, at("out/x"), false, &report).ok());
    EXPECT_EQ(report.written, (std::vector<std::string>{"A/p.htm"}));
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"A/../../escaped.htm"}));
    EXPECT_FALSE(std::filesystem::exists(at("out/escaped.htm")));
    EXPECT_FALSE(std::filesystem::exists(at("escaped.htm")));
}

// A page saved with a companion folder in one of the forms pages may have:
// what is stored for it, what a folder import leaves out, and that it comes
// back out byte for byte under the folder name its links use.
TEST_F(TransferTest, PagesTakeTheirCompanionFolderInEitherFormAndKeepItsName) {
    namespace stdfs = std::filesystem;
    // A row gives the disk files and the outcome expected of them. In companions, the part before
    // the bar is the path inside the companion folder, kept with backslashes and a closing one:
    // img/logo.gif is written "img\|logo.gif", and a file at the top has nothing before the bar.
    const struct {
        const char* what;
        std::string page;
        std::vector<std::pair<std::string, std::string>> files;  // besides the page
        std::string companionFolder;
        std::set<std::string> companions;  // "companionPath|name"
        std::set<std::string> items;       // main entries the import adds besides the page
    } cases[] = {
        {".files only",
         "p.htm",
         {{"p.files/a.css", "css"}, {"p.files/img/logo.gif", pattern(300, 1)}},
         "p.files",
         {"|a.css", "img\\|logo.gif"},
         {}},
        {"_files only",
         "p.html",
         {{"p_files/a.css", "css"},
          {"p_files/frame.htm", "a frame saved with the page"},
          {"p_files/img/logo.gif", pattern(300, 2)}},
         "p_files",
         {"|a.css", "|frame.htm", "img\\|logo.gif"},
         {}},
        {"both: .files wins, _files is an ordinary folder",
         "p.htm",
         {{"p.files/a.css", "css"},
          {"p_files/other.htm", "a page of its own"},
          {"p_files/b.css", "not the page's"}},
         "p.files",
         {"|a.css"},
         {"p_files/", "p_files/other.htm"}},
        {"neither", "p.htm", {{"p.txt", "a file beside"}}, "p.files", {}, {}},
        {"upper-case extension",
         "Rome.HTML",
         {{"Rome_files/a.css", "css"}},
         "Rome_files",
         {"|a.css"},
         {}},
        {"no page: no _files form",
         "notes.txt",
         {{"notes.txt_files/a.css", "css"}},
         "notes.txt.files",
         {},
         {}},
    };
    // The cases share one container, so n goes into the folder names. Without it the second case
    // would find its names taken by the first.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string trip = "Trip" + std::to_string(++n);
        const std::string disk = at(trip);
        writeFile(disk + "/" + c.page, "page " + c.page);
        for (const auto& [path, bytes] : c.files) writeFile(disk + "/" + path, bytes);

        // Stored on its own and by a folder import, the page keeps the same folder.
        int single = -1;
        // The page is stored twice, by a plain add into Single<n> and by an import into Trip<n>.
        // The loop below then holds both copies to the same expectations, so the two ways of
        // storing cannot drift apart in how they pick the companion folder.
        ASSERT_TRUE(dv_->addFolder(-1, "Single" + std::to_string(n), &single).ok());
        add(*dv_, single, disk + "/" + c.page);
        ImportReport report;
        ASSERT_TRUE(importDirectory(*dv_, disk, -1, &report).ok());
        const TDVDirectory& d = dv_->directory();
        for (const std::string& folder : {d.nameAt(single), trip}) {
            const std::string name = folder + "/" + c.page;
            if (!isPageName(c.page) && folder == trip) continue;  // an import takes pages only
            const int page = d.indexOfMainItem(name);
            ASSERT_GE(page, 0) << name;
            EXPECT_EQ(d.items(page).getCompanionFolder(), c.companionFolder) << name;
            std::set<std::string> companions;
            for (int i : d.companionsOf(name)) {
                companions.insert(d.items(i).getCompanionPath() + "|" + ownName(d.nameAt(i)));
            }
            EXPECT_EQ(companions, c.companions) << name;

            // Extracted under another name, the folder keeps its stored name.
            const std::string out = at("out" + std::to_string(n) + "/" + std::to_string(page));
            stdfs::create_directories(out);
            ASSERT_TRUE(dv_->extractItem(page, out + "/copy.htm").ok());
            EXPECT_EQ(readFile(out + "/copy.htm"), "page " + c.page);
            // The folder is named after the stored companion folder, not after the target:
            // copy.htm gets p.files beside it, not copy.files. The links inside the page would
            // break otherwise.
            EXPECT_TRUE(stdfs::is_directory(out + "/" + c.companionFolder));
            // With no companions expected there is no such folder on disk to compare with, though
            // the extraction still makes an empty one.
            if (!c.companions.empty()) {
                EXPECT_EQ(snapshotTree(out + "/" + c.companionFolder),
                          snapshotTree(disk + "/" + c.companionFolder));
            }
        }
        // The rest looks at what the import made, and it took nothing for notes.txt, since that is
        // not a page.
        if (!isPageName(c.page)) continue;
        std::set<std::string> items;
        // This import was the last thing to add entries, so those from its folder to the end of
        // the directory are its own.
        for (int i = report.folderIndex + 1; i < d.count(); ++i) {
            // Companions are neither main items nor folders and drop out here; they were checked
            // above by owner.
            if (!d.items(i).isMainItem() && !d.items(i).isFolder()) continue;
            // Cuts the folder name and its slash: with trip "Trip3", the entry
            // Trip3/p_files/other.htm becomes p_files/other.htm.
            const std::string name = d.nameAt(i).substr(trip.size() + 1);
            if (name != c.page) items.insert(name + (d.items(i).isFolder() ? "/" : ""));
        }
        EXPECT_EQ(items, c.items);

        // Exported as a folder, the page and its companion folder are as on disk.
        const std::string out = at("export" + std::to_string(n));
        stdfs::create_directories(out);
        ExportReport exported;
        ASSERT_TRUE(exportDirectory(*dv_, report.folderIndex, out, false, &exported).ok());
        EXPECT_TRUE(exported.skipped.empty());
        EXPECT_EQ(readFile(out + "/" + trip + "/" + c.page), "page " + c.page);
        EXPECT_TRUE(stdfs::is_directory(out + "/" + trip + "/" + c.companionFolder));
        if (!c.companions.empty()) {
            EXPECT_EQ(snapshotTree(out + "/" + trip + "/" + c.companionFolder),
                      snapshotTree(disk + "/" + c.companionFolder));
        }
    }
}

// Noon local time of a day, so that no time zone moves it to another date.
std::time_t localNoon(int year, int month, int day) {
    std::tm parts{};
    // The C library counts years from 1900 and months from 0, so 15 June 2021 goes in as 121, 5
    // and 15.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    // A negative value has mktime work out for itself whether summer time applied on that day; a
    // fixed 0 or 1 would shift the hour on some dates.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// Sets known times on a file and reads them back as YYYYMMDD texts, then asks for a file that does
// not exist. The creation date cannot be set this way, so two answers are accepted for it.
TEST_F(TransferTest, ImportDatesComeFromTheFile) {
    // "Today" as it was at some moment of the test: a test run over midnight
    // sees two days.
    const std::string firstDay = todayDate();
    // Calls todayDate() again at each check, so a date taken before or after midnight matches one
    // of the two days.
    auto today = [&](const std::string& date) { return date == firstDay || date == todayDate(); };
    writeFile(at("p.htm"), "p");
    // Accessed after modified, so that no relatime update touches the access time.
    const timespec times[2] = {{localNoon(2021, 6, 15), 0}, {localNoon(2020, 2, 29), 0}};
    // The call takes the access time first and the modification time second, which is why 2021 is
    // expected as accessed and 2020 as modified. The leap day also checks that a date of 29
    // February comes through whole.
    ASSERT_EQ(::utimensat(AT_FDCWD, at("p.htm").c_str(), times, 0), 0);
    TDV::AddFileArgs args = importArgsFor(at("p.htm"), -1);
    EXPECT_EQ(args.accessedDate, "20210615");
    EXPECT_EQ(args.modifiedDate, "20200229");
    // The birth time where the file system keeps one (the file was made
    // today), else the modification time.
    EXPECT_TRUE(today(args.createdDate) || args.createdDate == "20200229") << args.createdDate;
    EXPECT_EQ(args.extraCode, "0000");

    // For a path that is not there the three dates fall back to today, so the caller still gets
    // usable arguments; this call reports no error.
    const TDV::AddFileArgs missing = importArgsFor(at("missing"), -1);
    EXPECT_TRUE(today(missing.createdDate)) << missing.createdDate;
    EXPECT_TRUE(today(missing.modifiedDate)) << missing.modifiedDate;
    EXPECT_TRUE(today(missing.accessedDate)) << missing.accessedDate;
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

TEST_F(TransferTest, ReplacingNeverRemovesTheFolderThatHoldsTheContainer) {
    // The container c.wp lies in the scratch folder; export the root named
    // after that folder into its parent and ask to replace it.
    writeFile(at("web/p.htm"), "p");
    int folder = -1;
    // The container folder gets the name of the scratch folder itself. Exported into the parent of
    // that folder, its export root is the scratch folder, with c.wp inside it, so replacing it
    // would delete the container being read.
    const std::string own = std::filesystem::path(dir_.path()).filename().string();
    ASSERT_TRUE(dv_->addFolder(-1, own, &folder).ok());
    add(*dv_, folder, at("web/p.htm"));
    const std::string parent = std::filesystem::path(dir_.path()).parent_path().string();
    EXPECT_EQ(exportDirectory(*dv_, folder, parent, true, nullptr).code(), Code::refused);
    EXPECT_TRUE(std::filesystem::exists(at("c.wp")));
    // Nor is it handed to a remover (the desktop's trash) to take away.
    bool asked = false;
    // Answers with success on purpose. Had the export asked it, nothing else would have stopped
    // the replacement, and the flag shows that it was never called.
    const Remover remover = [&](const std::string&) {
        asked = true;
        return Status();
    };
    EXPECT_EQ(exportDirectory(*dv_, folder, parent, true, nullptr, {}, remover).code(),
              Code::refused);
    EXPECT_FALSE(asked);
}

// Follows a replacement through its two outcomes. The remover gets the old export root first, and
// writing starts only once it has returned success, so a failure leaves the old export as it was.
TEST_F(TransferTest, AReplacingExportHandsTheOldFolderToTheRemoverAndStopsWhenItFails) {
    writeFile(at("web/p.htm"), "p");
    int folder = -1;
    ASSERT_TRUE(dv_->addFolder(-1, "Travel", &folder).ok());
    add(*dv_, folder, at("web/p.htm"));
    std::string root;
    // Works out the path an export would use without touching the disk: out does not exist yet at
    // this point. A trailing slash on the target must not end up doubled in the result.
    ASSERT_TRUE(exportRootFor(*dv_, folder, at("out") + "/", &root).ok());
    EXPECT_EQ(root, at("out/Travel"));
    ASSERT_TRUE(exportRootFor(*dv_, -1, at("out"), &root).ok());
    EXPECT_EQ(root, at("out/Pagevault"));

    writeFile(at("out/Travel/stale.txt"), "old");
    std::vector<std::string> removed;
    // Records the path it was asked to remove and fails. The export must pass on that same error
    // code, and the path must be the export root, not the folder that holds it.
    const Remover refusing = [&](const std::string& path) {
        removed.push_back(path);
        return Status::error(Code::ioError, "no trash here");
    };
    EXPECT_EQ(exportDirectory(*dv_, folder, at("out"), true, nullptr, {}, refusing).code(),
              Code::ioError);
    EXPECT_EQ(removed, (std::vector<std::string>{at("out/Travel")}));
    EXPECT_EQ(readFile(at("out/Travel/stale.txt")), "old") << "nothing written after a failure";

    // Moves the old folder away, as a trash would, so the export root is free when the writing
    // begins. The old file can then be found in trash and the new page in out/Travel, with nothing
    // mixed.
    const Remover moving = [&](const std::string& path) {
        std::filesystem::rename(path, at("trash"));
        return Status();
    };
    ExportReport report;
    ASSERT_TRUE(exportDirectory(*dv_, folder, at("out"), true, &report, {}, moving).ok());
    EXPECT_EQ(readFile(at("trash/stale.txt")), "old");
    EXPECT_FALSE(std::filesystem::exists(at("out/Travel/stale.txt")));
    EXPECT_EQ(readFile(at("out/Travel/p.htm")), "p");
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

namespace stdfs = std::filesystem;

// The names of every stored file with its bytes, to see what an operation stored.
std::map<std::string, std::string> storedContents(TDV& dv, const std::string& scratch) {
    std::map<std::string, std::string> out;
    stdfs::create_directories(scratch);
    // Reads through extractItem, so the map shows what a user would get back and not just what the
    // directory claims. A page is keyed by its entry name; a companion by "page > path", as in
    // "dl/b.htm > x.css".
    for (int i = 0; i < dv.directory().count(); ++i) {
        const TDVDirectoryItem& e = dv.directory().items(i);
        if (!e.isMainItem()) continue;
        const std::string target = scratch + "/x" + std::to_string(i);
        EXPECT_TRUE(dv.extractItem(i, target).ok());
        out[e.getName()] = pvtest::readFile(target);
        // An extraction puts the companion folder beside the target under its stored name, so it
        // is looked for there and not under a name made from x<i>.
        const std::string folder = scratch + "/" + e.getCompanionFolder();
        for (int c : dv.directory().companionsOf(e.getName())) {
            const TDVDirectoryItem& ce = dv.directory().items(c);
            std::string rel = ce.getCompanionPath();
            // Companion paths are stored with backslashes, which have to become slashes before
            // they can be used as a path on this disk.
            std::replace(rel.begin(), rel.end(), '\\', '/');
            // Adds the last part of the entry name. For a name without a slash, find_last_of gives
            // npos and adding 1 wraps to 0, so the whole name is taken.
            rel += ce.getName().substr(ce.getName().find_last_of('/') + 1);
            out[e.getName() + " > " + rel] = pvtest::readFile(folder + "/" + rel);
        }
        // Pages may use the same companion folder name, so it is cleared before the next
        // extraction. Otherwise files of an earlier page could be read as those of a later one.
        stdfs::remove_all(folder);
    }
    return out;
}

// Lays out two pages under dl and a private folder outside it. For a.htm the companion folder is
// itself a link; for b.htm the folder is real and holds the links.
class LinkTest : public pvtest::StoreTest {
protected:
    void SetUp() override {
        writeFile(at("outside/secret.txt"), "secret");
        writeFile(at("outside/secret.htm"), "secret page");
        // A companion folder that is a link out.
        writeFile(at("dl/a.htm"), "a");
        stdfs::create_directory_symlink(at("outside"), at("dl/a.files"));
        // Links inside a companion folder: one that stays, one to a file
        // outside, one to a folder.
        writeFile(at("dl/b.htm"), "b");
        writeFile(at("dl/b.files/x.css"), "css");
        // The target is relative and so resolves within b.files; its bytes count as the page's
        // own. The two links after it are absolute and lead out of dl.
        stdfs::create_symlink("x.css", at("dl/b.files/in.css"));
        stdfs::create_symlink(at("outside/secret.txt"), at("dl/b.files/out.txt"));
        stdfs::create_directory_symlink(at("outside"), at("dl/b.files/sub"));
        dv_ = create();
    }

    std::unique_ptr<TDV> dv_;
};

// A link that leads out is left behind and reported, while the page and its remaining companions
// are stored and the add succeeds.
TEST_F(LinkTest, AddNeverFollowsALinkOutOfTheCompanionFolder) {
    for (const char* page : {"dl/a.htm", "dl/b.htm"}) {
        std::vector<SkippedFile> skipped;
        TDV::AddFileArgs a;
        a.sourcePath = at(page);
        a.skipped = &skipped;
        ASSERT_TRUE(dv_->addFile(a).ok()) << page;
        std::set<std::string> paths;
        for (const auto& s : skipped) {
            paths.insert(s.path);
            EXPECT_FALSE(s.why.message().empty());
        }
        if (std::string(page) == "dl/a.htm") {
            // A linked companion folder is reported as one path, the link itself. Naming the files
            // behind it would mean that it had been listed.
            EXPECT_EQ(paths, (std::set<std::string>{at("dl/a.files")}));
        } else {
            EXPECT_EQ(paths,
                      (std::set<std::string>{at("dl/b.files/out.txt"), at("dl/b.files/sub")}));
        }
    }
    // The link that stays inside is stored as an ordinary file with the bytes of x.css. Entries at
    // the root have an empty folder part, hence the leading slash in "/a.htm".
    EXPECT_EQ(storedContents(*dv_, at("check")),
              (std::map<std::string, std::string>{{"/a.htm", "a"},
                                                  {"/b.htm", "b"},
                                                  {"/b.htm > x.css", "css"},
                                                  {"/b.htm > in.css", "css"}}));
}

// Adds a page that is itself a link to the two cases above. Nothing of the folder outside may be
// stored, whether it is reached as a page, a companion or a whole companion folder.
TEST_F(LinkTest, ImportNeverFollowsALinkOutOfTheImportedFolder) {
    stdfs::create_symlink(at("outside/secret.htm"), at("dl/evil.htm"));
    ImportReport report;
    ASSERT_TRUE(importDirectory(*dv_, at("dl"), -1, &report).ok());
    EXPECT_EQ(storedContents(*dv_, at("check")),
              (std::map<std::string, std::string>{{"dl/a.htm", "a"},
                                                  {"dl/b.htm", "b"},
                                                  {"dl/b.htm > x.css", "css"},
                                                  {"dl/b.htm > in.css", "css"}}));
    EXPECT_EQ(std::set<std::string>(report.skipped.begin(), report.skipped.end()),
              (std::set<std::string>{at("dl/a.files"), at("dl/b.files/out.txt"),
                                     at("dl/b.files/sub"), at("dl/evil.htm")}));
    // Each skipped path needs its reason at the same index, so the two lists must stay equally
    // long.
    EXPECT_EQ(report.skipped.size(), report.reasons.size());
}

// Once the add starts writing (it makes the backup first), swaps each
// companion file of dl/c.htm for a link to the secret just before it is
// opened: as if someone replaced it after the add had looked at it.
class SwappingDisk final : public pvtest::DelegatingFileSystem {
public:
    explicit SwappingDisk(std::string secret) : secret_(std::move(secret)) {}
    Status open(const std::string& p, const OpenOptions& o,
                std::unique_ptr<FileHandle>* out) override {
        // The name of the backup file marks the moment: opens before it belong to the examination
        // and see the real files, and those after it find links.
        if (p.ends_with(".~wp")) writing_ = true;
        if (writing_ && p.find("/c.files/") != std::string::npos) {
            stdfs::remove(p);
            stdfs::create_symlink(secret_, p);
        }
        return real().open(p, o, out);
    }
    // The same swap for opens relative to a folder handle. Both ways of opening are covered, so
    // the test holds whichever one the add uses for a file.
    Status openAt(const DirHandle& at, const std::string& r, const OpenOptions& o,
                  std::unique_ptr<FileHandle>* out, PathInfo* info) override {
        const std::string p = at.pathOf(r);
        if (writing_ && p.find("/c.files/") != std::string::npos) {
            stdfs::remove(p);
            stdfs::create_symlink(secret_, p);
        }
        return real().openAt(at, r, o, out, info);
    }

private:
    std::string secret_;
    bool writing_ = false;
};

TEST_F(LinkTest, AFileSwappedForALinkAfterItWasExaminedIsNotRead) {
    // More companion files than an add holds open, so that some are only
    // examined first and opened when their bytes are written.
    writeFile(at("dl/c.htm"), "c");
    for (int i = 0; i < 100; ++i) writeFile(at("dl/c.files/f" + std::to_string(i) + ".css"), "css");
    SwappingDisk disk(at("outside/secret.txt"));
    Status st;
    auto dv = TDV::createNew(at("s.wp"), "pw", &st, disk);
    ASSERT_TRUE(st.ok()) << st.message();
    TDV::AddFileArgs a;
    a.sourcePath = at("dl/c.htm");
    st = dv->addFile(a);
    EXPECT_EQ(st.reason(), Reason::sourceChanged) << st.message();
    // With an empty directory, as expected below, this loop has nothing to go through. If
    // something was stored after all, it shows whether the secret was among it, which is worse
    // than an entry left over.
    for (const auto& [name, contents] : storedContents(*dv, at("check"))) {
        EXPECT_TRUE(contents == "c" || contents == "css") << name << ": " << contents;
    }
    // The page's own bytes were fine, but an add is all or nothing: when one companion fails in
    // this way, neither the page nor its other companions stay in the directory.
    EXPECT_EQ(dv->directory().count(), 0);
}

// Tries two planted links in turn. In both cases the page's own target is free, so finding no
// b.htm afterwards proves that the companion targets were examined before the first byte was
// written.
TEST_F(LinkTest, ExtractChecksEveryTargetBeforeWritingAnything) {
    ASSERT_TRUE(dv_->addFolder(-1, "F").ok());
    add(*dv_, -1, at("dl/b.htm"));
    const int page = dv_->directory().indexOfMainItem("/b.htm");
    stdfs::create_directories(at("out"));
    stdfs::create_directories(at("elsewhere"));
    // The companion folder, then a companion file, planted as links.
    stdfs::create_directory_symlink(at("elsewhere"), at("out/b.files"));
    Status st = dv_->extractItem(page, at("out/b.htm"));
    EXPECT_EQ(st.code(), Code::refused);
    EXPECT_FALSE(stdfs::exists(at("out/b.htm")));
    EXPECT_TRUE(stdfs::is_empty(at("elsewhere")));
    stdfs::remove(at("out/b.files"));
    stdfs::create_directories(at("out/b.files"));
    // The link points at a file that does not exist yet. Writing through it would create
    // planted.css in elsewhere, so an empty elsewhere shows that it was not followed.
    stdfs::create_symlink(at("elsewhere/planted.css"), at("out/b.files/x.css"));
    st = dv_->extractItem(page, at("out/b.htm"));
    EXPECT_EQ(st.code(), Code::refused);
    EXPECT_FALSE(stdfs::exists(at("out/b.htm")));
    EXPECT_TRUE(stdfs::is_empty(at("elsewhere")));
}

// Both pages bring a companion called i.gif, with different bytes. When they are made to share a
// companion folder, the contents of i.gif tell whose file was written.
class ExportClashTest : public pvtest::StoreTest {
protected:
    void SetUp() override {
        writeFile(at("web/a.htm"), "first a");
        writeFile(at("web/a.files/i.gif"), "first gif");
        writeFile(at("web2/old.htm"), "old page");
        writeFile(at("web2/old.files/i.gif"), "second gif");
        writeFile(at("web/z.htm"), "z");
        dv_ = create();
        stdfs::create_directories(at("out"));
    }
    std::unique_ptr<TDV> dv_;
};

TEST_F(ExportClashTest, ExportNeverOverwritesWhatItWroteAndGoesOnPastFailures) {
    // An item that cannot be written on this disk comes first: the others
    // must still be written.
    writeFile(at("web/long.htm"), "long");
    add(*dv_, -1, at("web/long.htm"));
    // At 256 bytes the name is one over the 255 that Linux file systems commonly allow, so making
    // the companion folder fails. Entry 0 is this page, the first thing added.
    TDVTestAccess::directory(*dv_).mutableItem(0).setCompanionFolder(std::string(256, 'L'));
    add(*dv_, -1, at("web/a.htm"));
    add(*dv_, -1, at("web2/old.htm"));
    // A container written before the rules: a renamed page and a new page of
    // its old name both keep their companion files in a.files.
    const int old = dv_->directory().indexOfMainItem("/old.htm");
    // The companion folder name is held by the page and by each of its companions, so the loop
    // below sets it there too and the entries go on agreeing with one another.
    TDVTestAccess::directory(*dv_).mutableItem(old).setCompanionFolder("a.files");
    for (int c : dv_->directory().companionsOf("/old.htm")) {
        TDVTestAccess::directory(*dv_).mutableItem(c).setCompanionFolder("a.files");
    }
    add(*dv_, -1, at("web/z.htm"));
    ExportReport report;
    ASSERT_TRUE(exportDirectory(*dv_, -1, at("out"), false, &report).ok());
    // Entries are taken in directory order, so a.htm claims a.files/i.gif and old.htm comes too
    // late. Its page name was free, but an item is written whole or not at all, so no old.htm is
    // left behind. The page after it is still reached.
    EXPECT_EQ(report.written, (std::vector<std::string>{"/a.htm", "/z.htm"}));
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"/long.htm", "/old.htm"}));
    ASSERT_EQ(report.reasons.size(), 2u);
    EXPECT_EQ(readFile(at("out/Pagevault/a.files/i.gif")), "first gif");
    EXPECT_EQ(readFile(at("out/Pagevault/z.htm")), "z");
    EXPECT_FALSE(stdfs::exists(at("out/Pagevault/old.htm")));
}

// The number is large enough that comparing each item with all those before it would make the test
// noticeably slow.
TEST_F(ExportClashTest, ThousandsOfItemsOfOneNameAreWrittenOnce) {
    add(*dv_, -1, at("web/a.htm"));
    // 3,000 copies of the page and of its companion, all named alike.
    const TDVDirectoryItem page = dv_->directory().items(0);
    // Adding web/a.htm made two entries, the page at 0 and its one companion at 1. Both are copied
    // by value, so the adds below do not depend on where the directory keeps its entries while it
    // grows.
    const TDVDirectoryItem companion = dv_->directory().items(1);
    for (int i = 1; i < 3000; ++i) TDVTestAccess::directory(*dv_).add(page);
    for (int i = 1; i < 3000; ++i) TDVTestAccess::directory(*dv_).add(companion);
    ExportReport report;
    ASSERT_TRUE(exportDirectory(*dv_, -1, at("out"), false, &report).ok());
    // One page was there and 2,999 were added: the first is written and the other 2,999 are
    // skipped. The companion entries do not appear in either count, as the report goes by item.
    EXPECT_EQ(report.written.size(), 1u);
    EXPECT_EQ(report.skipped.size(), 2999u);
    EXPECT_EQ(readFile(at("out/Pagevault/a.files/i.gif")), "first gif");
}

// Writes to the container fail once it has taken a number of bytes, as on a
// disk that fills up.
class FillingFileSystem final : public pvtest::DelegatingFileSystem {
public:
    FillingFileSystem(std::string container, std::uint64_t room)
        : container_(std::move(container)), room_(room) {}

    // Wraps the handle when the path is exactly that of the container; other files are written
    // without a limit. Handles share room_ by reference, so a container opened twice still draws
    // on one budget, and this object has to outlive its handles.
    Status open(const std::string& p, const OpenOptions& o,
                std::unique_ptr<FileHandle>* out) override {
        PV_RETURN_IF_ERROR(real().open(p, o, out));
        if (p == container_) *out = std::make_unique<Handle>(std::move(*out), room_);
        return {};
    }

private:
    class Handle final : public FileHandle {
    public:
        Handle(std::unique_ptr<FileHandle> inner, std::uint64_t& room)
            : inner_(std::move(inner)), room_(room) {}
        Status readAt(std::uint64_t o, void* b, std::size_t n) override {
            return inner_->readAt(o, b, n);
        }
        Status readSome(std::uint64_t o, void* b, std::size_t n, std::size_t* got) override {
            return inner_->readSome(o, b, n, got);
        }
        Status writeAt(std::uint64_t o, const void* b, std::size_t n) override {
            // A write that does not fit stores nothing and uses up nothing, so a smaller one may
            // still succeed later. The budget counts bytes written, overwriting included, and
            // truncate gives none back.
            if (n > room_) return Status::error(Code::ioError, "No space left on device");
            room_ -= n;
            return inner_->writeAt(o, b, n);
        }
        Status sync() override { return inner_->sync(); }
        Status truncate(std::uint64_t l) override { return inner_->truncate(l); }
        Status size(std::uint64_t* l) override { return inner_->size(l); }
        Status lockExclusive() override { return inner_->lockExclusive(); }
        Status copyModeFrom(const std::string& p) override { return inner_->copyModeFrom(p); }
        Status info(PathInfo* out) override { return inner_->info(out); }

    private:
        std::unique_ptr<FileHandle> inner_;
        std::uint64_t& room_;
    };

    std::string container_;
    std::uint64_t room_;
};

TEST_F(ExportClashTest, AnImportThatStopsLeavesNothingOfItself) {
    add(*dv_, -1, at("web/z.htm"));
    ASSERT_TRUE(dv_->flush().ok());
    // Closes the container, so that its bytes can be read in a settled state and it can be opened
    // again through another file system.
    dv_.reset();
    const std::string before = readFile(at("c.wp"));
    for (const char* p : {"Trip/p1.htm", "Trip/p2.htm", "Trip/sub/p3.htm"}) {
        writeFile(at(p), pvtest::pattern(600000, 7));
    }
    {
        // The pages come to 3 x 600,000 = 1,800,000 bytes against a budget of 1,000,000, so the
        // import cannot finish and has to undo what it has already done.
        FillingFileSystem fs(at("c.wp"), 1000000);
        Status st;
        auto dv = TDV::openExisting(at("c.wp"), "pw", &st, fs);
        ASSERT_TRUE(st.ok());
        ASSERT_TRUE(dv->writeBackup().ok());
        ImportReport report;
        st = importDirectory(*dv, at("Trip"), -1, &report);
        EXPECT_EQ(st.code(), Code::ioError);
        EXPECT_EQ(st.reason(), Reason::importStopped) << st.message();
        // Pages that were stored before the stop do not count as stored, since they are taken out
        // again. The one entry left in the directory is z.htm from before.
        EXPECT_TRUE(report.stored.empty());
        EXPECT_EQ(dv->directory().count(), 1);
        // Saving the undone state has to fit in what is left of the budget. The container is then
        // opened again from the disk below, which shows that the undoing reached the file and not
        // just the memory.
        ASSERT_TRUE(dv->flush().ok());
        ASSERT_TRUE(dv->deleteBackup().ok());
    }
    EXPECT_EQ(readFile(at("c.wp")).substr(0, 35), before.substr(0, 35));
    auto dv = open();
    EXPECT_EQ(dv->directory().count(), 1);
    EXPECT_EQ(dv->directory().indexOfFolder("Trip"), -1);
    // The repeat, with room, is not refused by a half-made folder.
    ImportReport report;
    ASSERT_TRUE(importDirectory(*dv, at("Trip"), -1, &report).ok());
    EXPECT_EQ(report.stored.size(), 3u);
}

// Puts refusals of several kinds in one folder. Each costs just the file concerned: the import
// succeeds, and a.htm is stored although one of its companions is skipped.
TEST_F(ExportClashTest, AnImportSkipsRefusedFilesWithAReasonAndGoesOn) {
    writeFile(at("Trip/good.htm"), "good");
    // On disk the name holds a single backslash, which Linux allows in a file name.
    writeFile(at("Trip/x\\slash.htm"), "backslash");
    writeFile(at("Trip/empty.htm"), "");
    writeFile(at("Trip/a.files.htm"), "named like the companion folder of a.htm");
    writeFile(at("Trip/a.htm"), "a");
    // Pipes are told too, a page and a companion file alike, and never read.
    writeFile(at("Trip/a.files/s.css"), "css");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. An import that tried to read one could hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(at("Trip/pipe.htm").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(at("Trip/a.files/pipe.css").c_str(), 0600), 0);
    ImportReport report;
    ASSERT_TRUE(importDirectory(*dv_, at("Trip"), -1, &report).ok());
    // Compared as sets, because the disk lists a folder in no fixed order.
    EXPECT_EQ(
        std::set<std::string>(report.stored.begin(), report.stored.end()),
        (std::set<std::string>{at("Trip/good.htm"), at("Trip/a.htm"), at("Trip/a.files.htm")}));
    EXPECT_EQ(std::set<std::string>(report.skipped.begin(), report.skipped.end()),
              (std::set<std::string>{at("Trip/x\\slash.htm"), at("Trip/empty.htm"),
                                     at("Trip/pipe.htm"), at("Trip/a.files/pipe.css")}));
    EXPECT_NE(dv_->directory().indexOfName("Trip/s.css"), -1);
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

namespace stdfs = std::filesystem;

std::string foldCase(std::string s) {
    for (char& c : s) {
        // Changes A to Z and leaves other bytes alone, so the length stays the same and the
        // letters of a UTF-8 name outside ASCII are not folded. PickyDisk relies on the unchanged
        // length when it cuts paths.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// A disk below root that keeps names of at most maxName bytes, ignores letter
// case and holds room bytes of file data, as a memory card, a file system of
// another kind or an encrypted folder may. Elsewhere it is the real disk. It
// behaves as such a disk does: a file created or a folder made under a name
// it takes for an earlier one is that earlier one (a plain create opens it, a
// folder made there is the same folder, a removal removes it), only a create
// that must be new is refused (EEXIST). With caseBlindLookups false it answers
// lookups by the exact name, so the code under test cannot rely on looking first.
class PickyDisk final : public pvtest::DelegatingFileSystem {
public:
    PickyDisk(std::string root, std::size_t maxName, std::uint64_t room, bool caseBlindLookups)
        : root_(std::move(root)), maxName_(maxName), room_(room), blind_(caseBlindLookups) {}

    // The order matters. The length is checked on the name as asked for, then the path is turned
    // into the name already on disk, and it is recorded only once the real open has succeeded. A
    // failed create thus leaves no trace in names_.
    Status open(const std::string& p, const OpenOptions& o,
                std::unique_ptr<FileHandle>* out) override {
        if (!below(p)) return real().open(p, o, out);
        PV_RETURN_IF_ERROR(fitting(p, pv::Reason::cannotOpen));
        const std::string a = resolve(p);
        PV_RETURN_IF_ERROR(real().open(a, o, out));
        // Only modes that can create a file teach the disk a name; opening an existing file for
        // reading adds nothing.
        if (o.mode == OpenMode::createNew || o.mode == OpenMode::createOrTruncate) remember(a);
        *out = std::make_unique<Handle>(std::move(*out), room_);
        return {};
    }
    Status rename(const std::string& from, const std::string& to) override {
        if (!below(to)) return real().rename(from, to);
        PV_RETURN_IF_ERROR(fitting(to, pv::Reason::cannotRename));
        const std::string a = resolve(to);
        PV_RETURN_IF_ERROR(real().rename(resolve(from), a));
        // Forgetting comes before remembering. When a rename changes nothing but letter case, both
        // names fold to the same key, and the other order would erase the entry just made.
        forget(from);
        remember(a);
        return {};
    }
    Status renameNoReplace(const std::string& from, const std::string& to) override {
        if (!below(to)) return real().renameNoReplace(from, to);
        PV_RETURN_IF_ERROR(fitting(to, pv::Reason::cannotRename));
        const std::string a = resolve(to);
        // The target has already been turned into the spelling on disk, so a name that differs
        // from an existing one in case alone meets the real file, and the real call refuses it.
        PV_RETURN_IF_ERROR(real().renameNoReplace(resolve(from), a));
        forget(from);
        remember(a);
        return {};
    }
    Status remove(const std::string& p) override {
        const std::string a = below(p) ? resolve(p) : p;
        PV_RETURN_IF_ERROR(real().remove(a));
        // Once the name is dropped, a later create is free to choose a new spelling, as it would
        // be on a disk where the file is gone.
        forget(a);
        return {};
    }
    Status removeDirectory(const std::string& p) override {
        const std::string a = below(p) ? resolve(p) : p;
        PV_RETURN_IF_ERROR(real().removeDirectory(a));
        forget(a);
        return {};
    }
    Status makeDirectory(const std::string& p) override {
        if (!below(p)) return real().makeDirectory(p);
        PV_RETURN_IF_ERROR(fitting(p, pv::Reason::cannotCreateFolder));
        const std::string a = resolve(p);
        PV_RETURN_IF_ERROR(real().makeDirectory(a));
        remember(a);
        return {};
    }
    Status makeNewDirectory(const std::string& p) override {
        if (!below(p)) return real().makeNewDirectory(p);
        PV_RETURN_IF_ERROR(fitting(p, pv::Reason::cannotCreateFolder));
        const std::string a = resolve(p);
        // Given the spelling on disk, the real call finds an earlier folder T when t is asked for
        // and refuses. The plain makeDirectory above passes the same path to a call that accepts a
        // folder that is there.
        PV_RETURN_IF_ERROR(real().makeNewDirectory(a));
        remember(a);
        return {};
    }
    PathInfo stat(const std::string& p) override {
        // With blind_ false the exact name is looked up: A.htm seems free while a.htm exists, and
        // the clash shows up only when the file is created.
        return real().stat(blind_ && below(p) ? resolve(p) : p);
    }
    PathInfo lstat(const std::string& p) override {
        return real().lstat(blind_ && below(p) ? resolve(p) : p);
    }

    // Below an open folder the same, the names looked up as the disk would.
    Status openAt(const DirHandle& at, const std::string& r, const OpenOptions& o,
                  std::unique_ptr<FileHandle>* out, PathInfo* info) override {
        // The calls below an open folder go by full path for the root test, the length limit and
        // names_, then return to a relative path for the real call, so both families of calls
        // share one memory of names.
        const std::string p = at.pathOf(r);
        if (!below(p)) return real().openAt(at, r, o, out, info);
        PV_RETURN_IF_ERROR(fitting(p, pv::Reason::cannotOpen));
        const std::string a = resolve(p);
        PV_RETURN_IF_ERROR(real().openAt(at, within(at, a), o, out, info));
        if (o.mode == OpenMode::createNew || o.mode == OpenMode::createOrTruncate) remember(a);
        *out = std::make_unique<Handle>(std::move(*out), room_);
        return {};
    }
    Status openDirectoryAt(const DirHandle& at, const std::string& r,
                           std::unique_ptr<DirHandle>* out) override {
        const std::string p = at.pathOf(r);
        // Opens by the spelling on disk whatever blind_ says: opening is use of a folder, not a
        // lookup, and such a disk would find T under t.
        return real().openDirectoryAt(at, below(p) ? within(at, resolve(p)) : r, out);
    }
    Status renameAt(const DirHandle& at, const std::string& from, const std::string& to) override {
        const std::string p = at.pathOf(to);
        if (!below(p)) return real().renameAt(at, from, to);
        PV_RETURN_IF_ERROR(fitting(p, pv::Reason::cannotRename));
        const std::string a = resolve(p);
        // The source is resolved as well, since it may have been created under another spelling
        // than the one given here.
        PV_RETURN_IF_ERROR(
            real().renameAt(at, within(at, resolve(at.pathOf(from))), within(at, a)));
        forget(at.pathOf(from));
        remember(a);
        return {};
    }
    Status removeAt(const DirHandle& at, const std::string& r) override {
        const std::string p = at.pathOf(r);
        const std::string a = below(p) ? resolve(p) : p;
        // For a path outside root, a is simply the joined path, and cutting the folder off again
        // gives back r.
        PV_RETURN_IF_ERROR(real().removeAt(at, within(at, a)));
        forget(a);
        return {};
    }
    Status removeDirectoryAt(const DirHandle& at, const std::string& r) override {
        const std::string p = at.pathOf(r);
        const std::string a = below(p) ? resolve(p) : p;
        PV_RETURN_IF_ERROR(real().removeDirectoryAt(at, within(at, a)));
        forget(a);
        return {};
    }
    Status makeDirectoryAt(const DirHandle& at, const std::string& r) override {
        const std::string p = at.pathOf(r);
        if (!below(p)) return real().makeDirectoryAt(at, r);
        PV_RETURN_IF_ERROR(fitting(p, pv::Reason::cannotCreateFolder));
        const std::string a = resolve(p);
        PV_RETURN_IF_ERROR(real().makeDirectoryAt(at, within(at, a)));
        remember(a);
        return {};
    }
    Status makeNewDirectoryAt(const DirHandle& at, const std::string& r) override {
        const std::string p = at.pathOf(r);
        if (!below(p)) return real().makeNewDirectoryAt(at, r);
        PV_RETURN_IF_ERROR(fitting(p, pv::Reason::cannotCreateFolder));
        const std::string a = resolve(p);
        PV_RETURN_IF_ERROR(real().makeNewDirectoryAt(at, within(at, a)));
        remember(a);
        return {};
    }
    PathInfo lstatAt(const DirHandle& at, const std::string& r) override {
        const std::string p = at.pathOf(r);
        return real().lstatAt(at, blind_ && below(p) ? within(at, resolve(p)) : r);
    }

private:
    // The path a (below at's folder) relative to that folder.
    static std::string within(const DirHandle& at, const std::string& a) {
        // Drops the folder's path and the slash after it: with "/s/out" open, "/s/out/T/b.htm" is
        // cut at 6 + 1 and leaves "T/b.htm". The cut goes by length alone, which holds even if a
        // spells the folder in other letter case, because folding never changes the length.
        return a.substr(at.path().size() + 1);
    }

    class Handle final : public FileHandle {
    public:
        Handle(std::unique_ptr<FileHandle> inner, std::uint64_t& room)
            : inner_(std::move(inner)), room_(room) {}
        Status readAt(std::uint64_t o, void* b, std::size_t n) override {
            return inner_->readAt(o, b, n);
        }
        Status readSome(std::uint64_t o, void* b, std::size_t n, std::size_t* got) override {
            return inner_->readSome(o, b, n, got);
        }
        // Fills what room is left, as a full disk does, then fails.
        Status writeAt(std::uint64_t o, const void* b, std::size_t n) override {
            // With 3 bytes of room and 10 to write, 3 go to disk, room_ drops to 0 and the call
            // fails with ENOSPC. A cut file is really there afterwards, which is what the code
            // under test has to clean up.
            const std::size_t fits = static_cast<std::size_t>(std::min<std::uint64_t>(n, room_));
            room_ -= fits;
            if (fits > 0) PV_RETURN_IF_ERROR(inner_->writeAt(o, b, fits));
            if (fits < n) return errnoStatus(pv::Reason::cannotWrite, "a file", ENOSPC);
            return {};
        }
        Status sync() override { return inner_->sync(); }
        Status truncate(std::uint64_t l) override { return inner_->truncate(l); }
        Status size(std::uint64_t* l) override { return inner_->size(l); }
        Status lockExclusive() override { return inner_->lockExclusive(); }
        Status copyModeFrom(const std::string& p) override { return inner_->copyModeFrom(p); }
        Status info(PathInfo* out) override { return inner_->info(out); }

    private:
        std::unique_ptr<FileHandle> inner_;
        std::uint64_t& room_;
    };

    bool below(const std::string& p) const { return isBelowDir(p, root_); }
    Status fitting(const std::string& p, pv::Reason what) const {
        // Looks at the last component only and counts bytes: 70 letters and ".htm" make 74, too
        // long for a limit of 64.
        if (lastName(p).size() <= maxName_) return {};
        return errnoStatus(what, p, ENAMETOOLONG);
    }
    // The name on disk that p stands for: each component as first written.
    std::string resolve(const std::string& p) const {
        if (!below(p)) return p;
        // Resolves the parent first, so the recursion climbs to root and settles one component
        // after another on the way back. If T was made earlier, t/b.htm first becomes T for the
        // folder and then T/b.htm, which is looked up in turn.
        const std::string candidate = resolve(directoryOf(p)) + "/" + lastName(p);
        auto it = names_.find(foldCase(candidate));
        return it == names_.end() ? candidate : it->second;
    }
    // Keeps the first spelling if the key is there already, so a later create under other letters
    // does not rename the file in this record.
    void remember(const std::string& actual) { names_.try_emplace(foldCase(actual), actual); }
    void forget(const std::string& p) { names_.erase(foldCase(resolve(p))); }

    std::string root_;
    std::size_t maxName_;
    std::uint64_t room_;
    bool blind_;
    std::map<std::string, std::string> names_;  // folded -> as first written
};

// Every file and folder below root: "path/" for a folder, "path: bytes" for a file.
std::set<std::string> diskTree(const std::string& root) {
    std::set<std::string> out;
    // A root that was never made gives an empty set, so a case that expects nothing on disk needs
    // no special handling.
    if (!stdfs::exists(root)) return out;
    for (const auto& e : stdfs::recursive_directory_iterator(root)) {
        const std::string rel = stdfs::relative(e.path(), root).string();
        out.insert(e.is_directory() ? rel + "/" : rel + ": " + readFile(e.path().string()));
    }
    return out;
}

// Provides a page with one companion, a page with two and one in a sub-folder, and a page without.
// The contents differ in text, so a listing from diskTree shows which source a file came from.
class ExportRefusalTest : public pvtest::StoreTest {
protected:
    void SetUp() override {
        writeFile(at("web/a.htm"), "first a");
        writeFile(at("web/a.files/i.gif"), "first gif");
        writeFile(at("web/b.htm"), "second b");
        writeFile(at("web/b.files/i.gif"), "second gif");
        writeFile(at("web/b.files/img/j.gif"), "second jpg");
        writeFile(at("web/z.htm"), "last z");
        dv_ = create();
        stdfs::create_directories(at("out"));
    }
    // An empty container and an empty out folder for the next case.
    void fresh() {
        // Closes the container before its file is removed and made anew. SetUp can be called again
        // because it just rewrites the same source files.
        dv_.reset();
        stdfs::remove_all(at("out"));
        stdfs::remove(at("c.wp"));
        SetUp();
    }
    // Stores web/<source> in the folder under the stored name.
    void store(int folder, const std::string& source, const std::string& stored) {
        add(*dv_, folder, at("web/" + source), stored);
    }
    std::unique_ptr<TDV> dv_;
};

// Each case stores /a.htm, then what it builds, then /z.htm, and exports the
// root onto a disk of 64-byte names that ignores letter case.
TEST_F(ExportRefusalTest, ItemsTheDiskRefusesAreReportedAndTheOthersWrittenWhole) {
    const std::string longName = std::string(70, 'n') + ".htm";
    // Sets the name on the page and on the entries it owns, so that they stay consistent. Names at
    // the root start with a slash, hence "/b.htm".
    auto companionFolderOfB = [](TDV& dv, const std::string& name) {
        TDVDirectory& d = TDVTestAccess::directory(dv);
        for (int i = 0; i < d.count(); ++i) {
            if (d.items(i).getName() == "/b.htm" || d.items(i).getOwner() == "/b.htm") {
                d.mutableItem(i).setCompanionFolder(name);
            }
        }
    };
    const std::set<std::string> aAndZ = {"a.htm: first a", "a.files/", "a.files/i.gif: first gif",
                                         "z.htm: last z", "z.files/"};
    const struct {
        const char* what;
        // Runs after fresh() has replaced the container, so it has to reach dv_ through the
        // fixture at that time and not hold on to an earlier one.
        std::function<void()> build;
        // Ample except in the last case, which allows 7 + 9 + 8 + 3 = 27 bytes. The page a.htm and
        // its companion use 16, b.htm 8, and the next companion gets 3 of its 10 bytes. Removing
        // what was written of b.htm gives no room back on this disk, so z.htm fails as well.
        std::uint64_t room;
        std::vector<std::string> skipped;
        std::vector<std::string> written;
        std::set<std::string> left;  // below the export folder
    } cases[] = {
        {"a name too long for the disk",
         [&] { store(-1, "b.htm", longName); },
         1 << 20,
         {"/" + longName},
         {"/a.htm", "/z.htm"},
         aAndZ},
        {"a companion folder name too long for the disk",
         [&] {
             store(-1, "b.htm", "b.htm");
             // The page name itself would fit, so the page could be written before the folder
             // fails. The case asks that nothing of b.htm is left on disk.
             companionFolderOfB(*dv_, std::string(70, 'f'));
         },
         1 << 20,
         {"/b.htm"},
         {"/a.htm", "/z.htm"},
         aAndZ},
        {"a page named like an earlier one but for letter case",
         [&] { store(-1, "b.htm", "A.htm"); },
         1 << 20,
         {"/A.htm"},
         {"/a.htm", "/z.htm"},
         aAndZ},
        {"a companion folder named like an earlier one but for letter case",
         [&] {
             store(-1, "b.htm", "b.htm");
             companionFolderOfB(*dv_, "A.files");  // a renamed page keeps its old one
         },
         1 << 20,
         {"/b.htm"},
         {"/a.htm", "/z.htm"},
         aAndZ},
        {"a folder named like an earlier one but for letter case",
         [&] {
             int upper = -1;
             int lower = -1;
             ASSERT_TRUE(dv_->addFolder(-1, "T", &upper).ok());
             store(upper, "z.htm", "t.htm");
             ASSERT_TRUE(dv_->addFolder(-1, "t", &lower).ok());
             // The disk would take t for the folder T and mix the contents of the two. The page in
             // t is therefore reported, though no file called b.htm exists in T.
             store(lower, "b.htm", "b.htm");
         },
         1 << 20,
         {"t/b.htm"},
         {"/a.htm", "T/t.htm", "/z.htm"},
         [&] {
             std::set<std::string> left = aAndZ;
             left.insert({"T/", "T/t.htm: last z", "T/t.files/"});
             return left;
         }()},
        {"the disk full in the middle of a companion file",
         [&] { store(-1, "b.htm", "b.htm"); },
         std::string("first a").size() + std::string("first gif").size() +
             std::string("second b").size() + 3,
         {"/b.htm", "/z.htm"},
         {"/a.htm"},
         {"a.htm: first a", "a.files/", "a.files/i.gif: first gif"}},
    };
    // With lookups by exact name, a clash of letter case can be noticed only when creating; with
    // blind lookups it can be seen beforehand. The outcome has to be the same.
    for (bool caseBlindLookups : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (caseBlindLookups ? ", lookups blind to case" : ""));
            fresh();
            store(-1, "a.htm", "a.htm");
            c.build();
            store(-1, "z.htm", "z.htm");
            // The container is built on the real disk and then opened through the picky one. As
            // c.wp does not lie below out, reading it is bound by neither the name limit nor the
            // room.
            ASSERT_TRUE(dv_->flush().ok());
            dv_.reset();
            // A new disk for each case, so neither the names it has seen nor the room it has used
            // carry over.
            PickyDisk disk(at("out"), 64, c.room, caseBlindLookups);
            Status st;
            auto dv = TDV::openExisting(at("c.wp"), "pw", &st, disk);
            ASSERT_TRUE(st.ok()) << st.message();
            ExportReport report;
            ASSERT_TRUE(exportDirectory(*dv, -1, at("out"), false, &report).ok());
            EXPECT_EQ(report.skipped, c.skipped);
            ASSERT_EQ(report.reasons.size(), c.skipped.size());
            // A skipped item must say why, though the kind of reason is left open, since it
            // depends on the case and on which step noticed it.
            for (const Status& reason : report.reasons) EXPECT_NE(reason.reason(), Reason::none);
            EXPECT_EQ(report.written, c.written);
            std::set<std::string> left;
            for (const std::string& e : diskTree(at("out/Pagevault"))) left.insert(e);
            EXPECT_EQ(left, c.left);
        }
    }
}

// Extracting one item on a disk that fills up leaves no cut file and nothing
// new of the item; a file it replaced stays whole, the old or the new one.
TEST_F(ExportRefusalTest, AnExtractionTheDiskCannotHoldLeavesNoCutFile) {
    const std::string b = "second b";
    const struct {
        const char* what;
        std::string before;  // the file at the target first; "" none
        // The page has 8 bytes. With room for 3 it is cut itself; with 8 + 4 = 12 it is written
        // whole and a companion is cut after 4 of its 10 bytes.
        std::uint64_t room;
        // A new item disappears altogether. Over an earlier copy, a failure in the page keeps the
        // old file, while one in a companion comes after the new page has taken its place, so the
        // new page stays, without a companion folder.
        std::set<std::string> left;
    } cases[] = {
        {"a new file, the disk full in the page", "", 3, {}},
        {"a new file, the disk full in a companion file", "", b.size() + 4, {}},
        {"over an earlier copy, the disk full in the page",
         "earlier copy",
         3,
         {"b.htm: earlier copy"}},
        {"over an earlier copy, the disk full in a companion file",
         "earlier copy",
         b.size() + 4,
         {"b.htm: second b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        store(-1, "b.htm", "b.htm");
        if (!c.before.empty()) writeFile(at("out/b.htm"), c.before);
        ASSERT_TRUE(dv_->flush().ok());
        dv_.reset();
        // Names of up to 255 bytes fit, so room is the one thing that can run out here.
        PickyDisk disk(at("out"), 255, c.room, false);
        Status st;
        auto dv = TDV::openExisting(at("c.wp"), "pw", &st, disk);
        ASSERT_TRUE(st.ok()) << st.message();
        EXPECT_EQ(dv->extractItem(0, at("out/b.htm")).code(), Code::ioError);
        EXPECT_EQ(diskTree(at("out")), c.left);
    }
}

// On its n-th call of any kind, swaps folders on the real disk for links to
// a private folder outside (each folder that is there then), then lets the
// call go on: as a loop swapping them while a command runs would, at that one
// moment. Sweeping n over every call of a command meets every moment.
class SwapOnCall final : public pvtest::DelegatingFileSystem {
public:
    // The first call counts as 1, so n = 0 never matches and the object merely counts. The folders
    // must be listed innermost first, for the reason given at the swap.
    SwapOnCall(int n, std::vector<std::string> folders, std::string privateFolder,
               std::string aside)
        : n_(n),
          folders_(std::move(folders)),
          private_(std::move(privateFolder)),
          aside_(std::move(aside)) {}
    int calls() const { return calls_; }

    // The overrides tick before they pass the call on, so the swap is in place when the real disk
    // looks up the path. A call that did not tick would be a moment the sweep cannot hit.
    Status open(const std::string& p, const OpenOptions& o,
                std::unique_ptr<FileHandle>* out) override {
        tick();
        return real().open(p, o, out);
    }
    Status openExamined(const std::string& p, const OpenOptions& o,
                        std::unique_ptr<FileHandle>* out, PathInfo* info) override {
        tick();
        return real().openExamined(p, o, out, info);
    }
    Status rename(const std::string& a, const std::string& b) override {
        tick();
        return real().rename(a, b);
    }
    Status remove(const std::string& p) override {
        tick();
        return real().remove(p);
    }
    Status removeDirectory(const std::string& p) override {
        tick();
        return real().removeDirectory(p);
    }
    Status makeDirectory(const std::string& p) override {
        tick();
        return real().makeDirectory(p);
    }
    Status makeNewDirectory(const std::string& p) override {
        tick();
        return real().makeNewDirectory(p);
    }
    PathInfo stat(const std::string& p) override {
        tick();
        return real().stat(p);
    }
    PathInfo lstat(const std::string& p) override {
        tick();
        return real().lstat(p);
    }
    Status realPath(const std::string& p, std::string* out) override {
        tick();
        return real().realPath(p, out);
    }
    Status listDirectory(const std::string& p, std::vector<DirEntry>* entries) override {
        tick();
        return real().listDirectory(p, entries);
    }
    Status openDirectory(const std::string& p, std::unique_ptr<DirHandle>* out) override {
        tick();
        return real().openDirectory(p, out);
    }
    Status openDirectoryAt(const DirHandle& at, const std::string& r,
                           std::unique_ptr<DirHandle>* out) override {
        tick();
        return real().openDirectoryAt(at, r, out);
    }
    Status openAt(const DirHandle& at, const std::string& r, const OpenOptions& o,
                  std::unique_ptr<FileHandle>* out, PathInfo* info) override {
        tick();
        return real().openAt(at, r, o, out, info);
    }
    PathInfo lstatAt(const DirHandle& at, const std::string& r) override {
        tick();
        return real().lstatAt(at, r);
    }
    Status listDirectoryAt(const DirHandle& at, const std::string& r,
                           std::vector<DirEntry>* entries) override {
        tick();
        return real().listDirectoryAt(at, r, entries);
    }
    Status makeDirectoryAt(const DirHandle& at, const std::string& r) override {
        tick();
        return real().makeDirectoryAt(at, r);
    }
    Status makeNewDirectoryAt(const DirHandle& at, const std::string& r) override {
        tick();
        return real().makeNewDirectoryAt(at, r);
    }
    Status removeAt(const DirHandle& at, const std::string& r) override {
        tick();
        return real().removeAt(at, r);
    }
    Status removeDirectoryAt(const DirHandle& at, const std::string& r) override {
        tick();
        return real().removeDirectoryAt(at, r);
    }
    Status renameAt(const DirHandle& at, const std::string& a, const std::string& b) override {
        tick();
        return real().renameAt(at, a, b);
    }
    Status readLinkAt(const DirHandle& at, const std::string& r, std::string* target) override {
        tick();
        return real().readLinkAt(at, r, target);
    }

private:
    void tick() {
        // Matches on one call only, so the swap happens once and the links then stay for the rest
        // of the command.
        if (++calls_ != n_) return;
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            const std::string& f = folders_[i];
            // symlink_status does not follow a link at the path itself, so a folder that is not
            // there yet, or is a link already, is passed over. An export makes its folders as it
            // goes, and early calls find none of them.
            if (!stdfs::is_directory(stdfs::symlink_status(f))) continue;
            // Moved aside rather than deleted, under its index as a name that cannot clash. Inner
            // folders go first: once p.files is a link, the path p.files/sub would lead into the
            // private folder and the real sub could no longer be swapped.
            stdfs::rename(f, aside_ + "/" + std::to_string(i));
            stdfs::create_directory_symlink(private_, f);
        }
    }

    int n_;
    int calls_ = 0;
    std::vector<std::string> folders_;
    std::string private_;
    std::string aside_;
};

// Turns the lookups one name at a time on for its life.
struct Stepwise {
    // Tied to a scope so that the setting, which reaches beyond this object, is off again however
    // the test leaves the loop, an early return or a failed fatal check included.
    explicit Stepwise(bool on) { useStepwiseLookupsForTesting(on); }
    ~Stepwise() { useStepwiseLookupsForTesting(false); }
};

class SwapRaceTest : public pvtest::StoreTest {
protected:
    // The marker for a leak: found in stored bytes, it means that a link was followed while
    // reading. Missing or changed in the private folder, it means that one was followed while
    // writing.
    static constexpr char kPrivate[] = "PRIVATE";

    // A page with a nested companion folder in a sub-folder of trip, and a
    // private folder outside that looks like a companion sub-folder.
    void SetUp() override {
        // The test also calls SetUp itself before each run, so the work folder is wiped first:
        // links, moved folders and output of the previous run would otherwise spoil the next.
        stdfs::remove_all(at("work"));
        writeFile(at("work/trip/sect/p.htm"), "page");
        writeFile(at("work/trip/sect/p.files/a.css"), "css");
        writeFile(at("work/trip/sect/p.files/sub/deep/x.gif"), "gif");
        writeFile(at("work/trip/sect/p.files/sub/y.gif"), "gif y");
        writeFile(at("work/private/id.txt"), kPrivate);
        // These names match what a command looks for inside a swapped folder: y.gif and deep/x.gif
        // for p.files/sub, and p.htm for the page's folder. Without them a followed link would
        // just find nothing, and the test would pass for the wrong reason.
        writeFile(at("work/private/y.gif"), kPrivate);
        writeFile(at("work/private/deep/x.gif"), kPrivate);
        writeFile(at("work/private/p.htm"), kPrivate);
        stdfs::create_directories(at("work/aside"));
        stdfs::create_directories(at("work/out"));
    }

    // Below the folder a command is given; the page's own folder is the
    // one add is given.
    std::vector<std::string> companionFolders() {
        // The inner folder comes first, as the swap needs it.
        return {at("work/trip/sect/p.files/sub"), at("work/trip/sect/p.files")};
    }

    // Every stored byte, entry by entry.
    static std::vector<std::string> storedBytes(TDV& dv) {
        std::vector<std::string> out;
        for (int i = 0; i < dv.directory().count(); ++i) {
            if (dv.directory().items(i).isFolder()) continue;
            // The item arrives in pieces, collected here. The result of readItem is ignored, so
            // bytes delivered before a failure are still searched for the marker.
            std::string bytes;
            (void)dv.readItem(i, [&](std::span<const char> b) {
                bytes.append(b.data(), b.size());
                return Status();
            });
            out.push_back(bytes);
        }
        return out;
    }

    // The private folder as it was made: nothing written into it.
    void expectPrivateUntouched() {
        const std::string p = std::string(": ") + kPrivate;
        // Compares the whole tree, so a file added, removed or overwritten by a write through a
        // link is noticed alike.
        EXPECT_EQ(diskTree(at("work/private")),
                  (std::set<std::string>{"deep/", "deep/x.gif" + p, "id.txt" + p, "p.htm" + p,
                                         "y.gif" + p}));
    }
};

TEST_F(SwapRaceTest, NoLinkSwappedInDuringACommandIsFollowed) {
    // A container holding the page, for extract and export.
    {
        // Kept outside work, which SetUp wipes before each run, and closed at the end of the block
        // so that the commands can open it through their own file system.
        auto dv = create("src.wp");
        int folder = -1;
        ASSERT_TRUE(dv->addFolder(-1, "F", &folder).ok());
        add(*dv, folder, at("work/trip/sect/p.htm"));
        ASSERT_TRUE(dv->flush().ok());
    }
    const struct {
        const char* what;
        // Runs the command through fs; the folders it swaps.
        std::function<Status(FileSystem& fs)> run;
        std::vector<std::string> folders;
        bool stores;  // else writes to disk
    } commands[] = {
        {"add",
         [&](FileSystem& fs) {
             Status st;
             // The container lies in work, so each run finds the name free. It closes when the
             // lambda returns, before the file system it was given goes away.
             auto dv = TDV::createNew(at("work/c.wp"), "pw", &st, fs);
             if (!st.ok()) return st;
             TDV::AddFileArgs a;
             a.sourcePath = at("work/trip/sect/p.htm");
             st = dv->addFile(a);
             // Checked before the status is returned and whatever that status is: an add that was
             // refused must not have left private bytes behind either.
             for (const std::string& bytes : storedBytes(*dv)) {
                 EXPECT_EQ(bytes.find(kPrivate), std::string::npos);
             }
             return st;
         },
         companionFolders(), true},
        {"import",
         [&](FileSystem& fs) {
             Status st;
             auto dv = TDV::createNew(at("work/c.wp"), "pw", &st, fs);
             if (!st.ok()) return st;
             st = importDirectory(*dv, at("work/trip"), -1, nullptr);
             for (const std::string& bytes : storedBytes(*dv)) {
                 EXPECT_EQ(bytes.find(kPrivate), std::string::npos);
             }
             return st;
         },
         [&] {
             // An import is given trip, so the page's folder sect is already below it and may not
             // be a link out. For add that folder is part of the path given, which is why it is
             // not swapped there.
             std::vector<std::string> folders = companionFolders();
             folders.push_back(at("work/trip/sect"));
             return folders;
         }(),
         true},
        {"extract",
         [&](FileSystem& fs) {
             // Folders already there are written into, so swapping them matters.
             stdfs::create_directories(at("work/out/p.files/sub/deep"));
             Status st;
             auto dv = TDV::openExisting(at("src.wp"), "pw", &st, fs);
             if (!st.ok()) return st;
             // Looked up by name in the container opened by this run. The target folders exist
             // already, so the sweep can swap them from its first call on.
             return dv->extractItem(dv->directory().indexOfMainItem("F/p.htm"),
                                    at("work/out/p.htm"));
         },
         {at("work/out/p.files/sub/deep"), at("work/out/p.files/sub"), at("work/out/p.files")},
         false},
        {"export",
         [&](FileSystem& fs) {
             Status st;
             auto dv = TDV::openExisting(at("src.wp"), "pw", &st, fs);
             if (!st.ok()) return st;
             return exportDirectory(*dv, -1, at("work/out"), false, nullptr);
         },
         {at("work/out/Pagevault/F/p.files/sub"), at("work/out/Pagevault/F/p.files"),
          at("work/out/Pagevault/F")},
         false},
    };
    // Each command is swept twice, with the lookups one name at a time off and then on, as the two
    // ways make different calls and so have different moments to hit.
    for (bool stepwise : {false, true}) {
        Stepwise lookups(stepwise);
        for (const auto& c : commands) {
            SetUp();
            // A run with no swap comes first. It shows that the command works when left alone, so
            // a refusal later is due to the swap, and its number of calls is the range to sweep.
            SwapOnCall count(0, {}, {}, {});
            ASSERT_TRUE(c.run(count).ok()) << c.what;
            ASSERT_GT(count.calls(), 0);
            // Call 1 swaps before the command has looked at anything, and the last one just before
            // its final access. Until the swap the run goes as the counted one did, since it
            // starts from the same tree.
            for (int n = 1; n <= count.calls(); ++n) {
                SCOPED_TRACE(std::string(c.what) + (stepwise ? ", one name at a time" : "") +
                             ", swapped at call " + std::to_string(n));
                SetUp();
                SwapOnCall fs(n, c.folders, at("work/private"), at("work/aside"));
                (void)c.run(fs);  // refused or done; either way nothing leaks
                expectPrivateUntouched();
                // Stops at the first moment that fails, whether the check was here or inside a
                // command; the trace names that call, and the rest of the sweep would mostly
                // repeat the message.
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace pv
