// Copying items and folders inside a container.

#include "dv_test_access.h"
#include "store/container_path.h"
#include "store_fixture.h"

#include <filesystem>
#include <functional>
#include <map>

namespace pv {
namespace {

using pvtest::writeFile;

// Everything a user keeps of one entry, its place aside: the fields of the
// record (offset left out, a copy lies elsewhere) and the stored bytes.
struct Kept {
    std::string owner, companionFolder, companionPath, bookmark, memo, created, modified, accessed,
        extraCode, bytes;
    int kind = 0;
    bool operator==(const Kept&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Kept& k) {
    return os << "{kind " << k.kind << ", owner \"" << k.owner << "\", bytes " << k.bytes.size()
              << ", notes \"" << k.bookmark << "\"/\"" << k.memo << "\"}";
}

class CopyTest : public pvtest::StoreTest {
protected:
    void SetUp() override {
        writeFile(at("web/p.htm"), pvtest::pattern(3000, 1));
        writeFile(at("web/p.files/a.css"), pvtest::pattern(90, 2));
        writeFile(at("web/p.files/img/logo.gif"), pvtest::pattern(700, 3));
        writeFile(at("web/q.htm"), pvtest::pattern(500, 4));
        writeFile(at("web/notes.txt"), pvtest::pattern(40, 5));
        dv_ = create();
    }

    int folder(const std::string& path) {
        int i = -1;
        EXPECT_TRUE(dv_->ensureFolderPath(-1, path + "/", &i).ok());
        return i;
    }
    int indexOf(const std::string& name) const { return dv_->directory().indexOfName(name); }

    std::string bytesOf(int index) const {
        std::string bytes;
        EXPECT_TRUE(dv_->readItem(index,
                                  [&](std::span<const char> b) {
                                      bytes.append(b.data(), b.size());
                                      return Status();
                                  })
                        .ok());
        return bytes;
    }

    // The entries at or below path, or owned by a page there, by their names
    // with path replaced by "~"; owners are shown the same way.
    std::map<std::string, Kept> subtree(const std::string& path) const {
        auto relative = [&](const std::string& n) {
            return isAtOrBelow(n, path) ? "~" + n.substr(path.size()) : n;
        };
        std::map<std::string, Kept> m;
        for (int i = 0; i < dv_->directory().count(); ++i) {
            const TDVDirectoryItem& e = dv_->directory().items(i);
            const std::string n = e.getName();
            if (!isAtOrBelow(n, path) && !isAtOrBelow(e.getOwner(), path)) continue;
            Kept k{relative(e.getOwner()),
                   e.getCompanionFolder(),
                   e.getCompanionPath(),
                   e.getBookmark(),
                   e.getMemo(),
                   e.getCreatedDate(),
                   e.getModifiedDate(),
                   e.getAccessedDate(),
                   e.getExtraCode(),
                   e.isFolder() ? "" : bytesOf(i),
                   e.kind()};
            EXPECT_TRUE(m.emplace(relative(n), k).second) << "two entries named " << n;
        }
        return m;
    }

    std::unique_ptr<TDV> dv_;
};

TEST_F(CopyTest, CopiedPageKeepsDatesNotesAndEqualCompanionFiles) {
    const int t = folder("T");
    const int u = folder("U");
    const int page = add(*dv_, t, at("web/p.htm"));
    add(*dv_, t, at("web/q.htm"));
    dv_->setNote(page, 0, "mark");
    dv_->setNote(page, 1, "memo");
    TDVTestAccess::directory(*dv_).mutableItem(page).setExtraCode("0042");

    int copy = -1;
    ASSERT_TRUE(dv_->copyItem(page, u, &copy).ok());
    EXPECT_EQ(dv_->directory().nameAt(copy), "U/p.htm");
    // Companion files lie in the folder of their page, owned by the copy.
    EXPECT_EQ(subtree("U"), (std::map<std::string, Kept>{
                                {"~", subtree("T").at("~")},
                                {"~/p.htm", subtree("T").at("~/p.htm")},
                                {"~/a.css", subtree("T").at("~/a.css")},
                                {"~/logo.gif", subtree("T").at("~/logo.gif")},
                            }));
    EXPECT_EQ(dv_->directory().items(copy).getBookmark(), "mark");
    EXPECT_EQ(dv_->directory().items(copy).getCreatedDate(), "20250110");
    EXPECT_EQ(dv_->directory().items(indexOf("U/logo.gif")).getCompanionPath(),
              dv_->directory().items(indexOf("T/logo.gif")).getCompanionPath());
    // The source is untouched, and the copy survives a reopen and comes out whole.
    EXPECT_EQ(dv_->directory().companionsOf("T/p.htm").size(), 2u);
    ASSERT_TRUE(dv_->flush().ok());
    dv_.reset();
    dv_ = open();
    std::filesystem::create_directories(at("out"));
    ASSERT_TRUE(dv_->extractItem(indexOf("U/p.htm"), at("out/p.htm")).ok());
    EXPECT_EQ(pvtest::readFile(at("out/p.htm")), pvtest::readFile(at("web/p.htm")));
    EXPECT_EQ(pvtest::readFile(at("out/p.files/img/logo.gif")),
              pvtest::readFile(at("web/p.files/img/logo.gif")));
}

TEST_F(CopyTest, RefusedItemCopiesAddNothing) {
    const int t = folder("T");
    const int page = add(*dv_, t, at("web/p.htm"));
    const int txt = add(*dv_, -1, at("web/notes.txt"));
    const int companion = indexOf("T/a.css");
    const int count = dv_->directory().count();
    const std::uint32_t end = dv_->header().directoryOffset;
    const struct {
        const char* what;
        int index;
        int target;
        Code code;
    } cases[] = {
        {"into its own folder", page, t, Code::refused},
        {"onto an item", page, txt, Code::notFound},
        {"a companion file on its own", companion, -1, Code::notFound},
        {"a folder", t, -1, Code::notFound},
        {"no entry", count, -1, Code::notFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dv_->copyItem(c.index, c.target).code(), c.code) << c.what;
        EXPECT_EQ(dv_->directory().count(), count) << c.what;
        EXPECT_EQ(dv_->header().directoryOffset, end) << c.what;
    }
}

TEST_F(CopyTest, CopiedFolderKeepsEverythingBelowIt) {
    const int b = folder("A/B");
    const int a = indexOf("A");
    const int u = folder("U");
    const int v = folder("V/W");
    add(*dv_, b, at("web/p.htm"));
    add(*dv_, a, at("web/q.htm"));
    add(*dv_, b, at("web/notes.txt"));
    folder("A/B/empty");
    // A renamed page keeps its old companion folder name and its files.
    ASSERT_TRUE(dv_->renameItem(indexOf("A/B/p.htm"), "renamed.htm").ok());
    dv_->setNote(indexOf("A/B/renamed.htm"), 1, "memo");
    dv_->setNote(indexOf("A/B"), 0, "folder mark");
    const auto before = subtree("A");
    ASSERT_EQ(before.at("~/B/renamed.htm").companionFolder, "p.files");

    int copy = -1;
    ASSERT_TRUE(dv_->copyFolder(a, u, &copy).ok());
    EXPECT_EQ(dv_->directory().nameAt(copy), "U/A");
    EXPECT_EQ(subtree("U/A"), before);
    // The same folder again into a second place, and the first copy is unchanged.
    ASSERT_TRUE(dv_->copyFolder(a, v).ok());
    EXPECT_EQ(subtree("V/W/A"), before);
    EXPECT_EQ(subtree("U/A"), before);
    EXPECT_EQ(subtree("A"), before);
    // Deleting the source leaves the copies whole.
    dv_->deleteEntry(indexOf("A"));
    ASSERT_TRUE(dv_->flush().ok());
    dv_.reset();
    dv_ = open();
    EXPECT_EQ(subtree("U/A"), before);
    std::filesystem::create_directories(at("out"));
    ASSERT_TRUE(dv_->extractItem(indexOf("U/A/B/renamed.htm"), at("out/r.htm")).ok());
    EXPECT_EQ(pvtest::readFile(at("out/p.files/a.css")), pvtest::readFile(at("web/p.files/a.css")));
}

TEST_F(CopyTest, FolderCopyTakesCompanionsByTheirOwner) {
    // Companion files stored under an older folder name than their page's (as
    // containers written before pages moved with their files have them).
    const int a = folder("A");
    const int u = folder("U");
    add(*dv_, folder("Old"), at("web/p.htm"));
    auto& dir = TDVTestAccess::directory(*dv_);
    dir.mutableItem(indexOf("Old/p.htm")).setName("A/p.htm");
    for (int c : dir.companionsOf("Old/p.htm")) dir.mutableItem(c).setOwner("A/p.htm");
    // And a companion named in A whose page lies elsewhere.
    add(*dv_, folder("Elsewhere"), at("web/q.htm"));
    writeFile(at("web/r.htm"), "r");
    writeFile(at("web/r.files/r.gif"), "gif");
    add(*dv_, indexOf("Elsewhere"), at("web/r.htm"));
    dir.mutableItem(indexOf("Elsewhere/r.gif")).setName("A/r.gif");

    ASSERT_TRUE(dv_->copyFolder(a, u).ok());
    EXPECT_EQ(dv_->directory().companionsOf("U/A/p.htm").size(), 2u);
    EXPECT_GE(indexOf("U/A/a.css"), 0);
    EXPECT_EQ(indexOf("U/A/r.gif"), -1);
    EXPECT_EQ(dv_->directory().companionsOf("Elsewhere/r.htm").size(), 1u);
}

TEST_F(CopyTest, RefusedFolderCopiesAddNothing) {
    const int b = folder("A/B");
    const int a = indexOf("A");
    const int page = add(*dv_, b, at("web/q.htm"));
    folder("U/A");
    const int u = indexOf("U");
    const int count = dv_->directory().count();
    const std::uint32_t end = dv_->header().directoryOffset;
    const struct {
        const char* what;
        int index;
        int target;
        Code code;
        Reason reason;
        NameProblem problem;
    } cases[] = {
        {"into itself", a, a, Code::refused, Reason::folderIntoItself, NameProblem::none},
        {"below itself", a, b, Code::refused, Reason::folderIntoItself, NameProblem::none},
        {"into its own parent", b, a, Code::refused, Reason::none, NameProblem::taken},
        {"where the name is taken", a, u, Code::refused, Reason::none, NameProblem::taken},
        {"onto an item", a, page, Code::notFound, Reason::targetNotAFolder, NameProblem::none},
        {"an item", page, -1, Code::notFound, Reason::notAFolder, NameProblem::none},
    };
    for (const auto& c : cases) {
        const Status st = dv_->copyFolder(c.index, c.target);
        EXPECT_EQ(st.code(), c.code) << c.what;
        EXPECT_EQ(st.reason(), c.reason) << c.what;
        EXPECT_EQ(st.nameProblem(), c.problem) << c.what;
        EXPECT_EQ(dv_->directory().count(), count) << c.what;
        EXPECT_EQ(dv_->header().directoryOffset, end) << c.what;
    }
}

TEST_F(CopyTest, EntryPointingOutsideTheFileRefusesTheWholeCopy) {
    const int a = folder("A");
    const int u = folder("U");
    add(*dv_, a, at("web/q.htm"));
    add(*dv_, a, at("web/p.htm"));
    ASSERT_TRUE(dv_->flush().ok());
    // The last companion file of p.htm claims bytes past the end of the file.
    TDVTestAccess::directory(*dv_).mutableItem(indexOf("A/logo.gif")).setOffset(0xFFFFFF00u);
    const int count = dv_->directory().count();
    const std::uint32_t end = dv_->header().directoryOffset;
    const std::uint64_t size = dv_->fileSize();

    for (const Status& st : {dv_->copyItem(indexOf("A/p.htm"), u), dv_->copyFolder(a, u)}) {
        EXPECT_EQ(st.code(), Code::damaged);
        EXPECT_EQ(st.reason(), Reason::storedBytesOutside);
    }
    EXPECT_EQ(dv_->directory().count(), count);
    EXPECT_EQ(dv_->header().directoryOffset, end);
    EXPECT_EQ(dv_->fileSize(), size);
    // A sound page beside it still copies.
    EXPECT_TRUE(dv_->copyItem(indexOf("A/q.htm"), u).ok());
}

// A name that grows past the 256 bytes of the name field under the target
// would be cut to fit, and names that differ only past there would become
// one: the copy is refused whole, with the reason, before anything is written.
TEST_F(CopyTest, NamesThatOutgrowTheNameFieldRefuseTheWholeCopy) {
    const std::string f(236, 'F');
    for (const std::string sub : {"/longsub_1", "/longsub_2"}) {
        const int s = folder(f + sub);
        add(*dv_, s, at("web/p.htm"));  // a page with two companion files
        add(*dv_, s, at("web/notes.txt"), "n.txt");
    }
    ASSERT_EQ(dv_->directory().companionsOf(f + "/longsub_2/p.htm").size(), 2u);
    const std::string longCompanion = std::string(245, 'c') + ".png";
    writeFile(at("long/p.htm"), "page");
    writeFile(at("long/p.files/" + longCompanion), "png");
    const int page = add(*dv_, folder("A"), at("long/p.htm"));
    ASSERT_EQ(dv_->directory().companionsOf("A/p.htm").size(), 1u);
    // "UUUUUU/" and the companion file's own name make exactly 256 bytes.
    const int q = folder("QQQQQQQQQQ"), u7 = folder("UUUUUUU"), u8 = folder("UUUUUUUU"),
              u6 = folder("UUUUUU");
    const int count = dv_->directory().count();
    const std::uint32_t end = dv_->header().directoryOffset;
    const std::uint64_t size = dv_->fileSize();

    const struct {
        const char* what;
        std::function<Status()> copy;
    } cases[] = {
        {"a folder whose names below it grow past 256 bytes",
         [&] { return dv_->copyFolder(indexOf(f), q); }},
        {"a page whose companion file's name grows past 256 bytes",
         [&] { return dv_->copyItem(page, u8); }},
        {"a folder holding such a page", [&] { return dv_->copyFolder(indexOf("A"), u7); }},
    };
    for (const auto& c : cases) {
        const Status st = c.copy();
        EXPECT_EQ(st.code(), Code::refused) << c.what;
        EXPECT_EQ(st.nameProblem(), NameProblem::pathTooLong) << c.what << ": " << st.message();
        EXPECT_EQ(dv_->directory().count(), count) << c.what;
        EXPECT_EQ(dv_->header().directoryOffset, end) << c.what;
        EXPECT_EQ(dv_->fileSize(), size) << c.what;
    }

    // A name of exactly 256 bytes fits, and is kept whole.
    ASSERT_TRUE(dv_->copyItem(page, u6).ok());
    ASSERT_TRUE(dv_->flush().ok());
    dv_.reset();
    dv_ = open();
    EXPECT_EQ(dv_->directory().companionsOf("UUUUUU/p.htm").size(), 1u);
    EXPECT_GE(indexOf("UUUUUU/" + longCompanion), 0);
}

}  // namespace
}  // namespace pv
