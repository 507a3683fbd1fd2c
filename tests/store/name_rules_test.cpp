// The one set of name rules, met through every way a name comes in.

#include "dv_test_access.h"
#include "legacy_container.h"
#include "store/check.h"
#include "store/names.h"
#include "store/transfer.h"
#include "store_fixture.h"

#include <filesystem>
#include <functional>

namespace pv {
namespace {

using pvtest::readFile;
using pvtest::writeFile;

TEST(NameComponent, EachFormIsRefusedWithItsReason) {
    const struct {
        std::string name;
        NameProblem expected;
    } cases[] = {
        {"rome.htm", NameProblem::none},
        {"a b.htm", NameProblem::none},
        {"..a", NameProblem::none},
        {"a:b", NameProblem::none},
        {std::string(255, 'a'), NameProblem::none},
        {"", NameProblem::blank},
        {"   ", NameProblem::blank},
        {".", NameProblem::dotName},
        {"..", NameProblem::dotName},
        {"a/b", NameProblem::slash},
        {"x\\slash.htm", NameProblem::backslash},
        {"\x1b]0;PWNED\x07red.htm", NameProblem::controlCharacter},
        {"a\x7f", NameProblem::controlCharacter},
        {"note.htm ", NameProblem::outerBlank},
        {" note.htm", NameProblem::outerBlank},
        {std::string(256, 'a'), NameProblem::componentTooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkNameComponent(c.name), c.expected) << "\"" << c.name << "\"";
    }
}

class NameRulesTest : public pvtest::StoreTest {
protected:
    void SetUp() override {
        writeFile(at("web/a.htm"), "a");
        writeFile(at("web/a.files/a.gif"), "gif");
        dv_ = create();
    }

    int folder(const std::string& path) {
        int i = -1;
        EXPECT_TRUE(dv_->ensureFolderPath(-1, path + "/", &i).ok()) << path;
        return i;
    }

    Status addAs(int f, const std::string& source, const std::string& stored = "") {
        TDV::AddFileArgs a;
        a.folder = f;
        a.sourcePath = source;
        a.storedName = stored;
        return dv_->addFile(a);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (int i = 0; i < dv_->directory().count(); ++i) n.push_back(dv_->directory().nameAt(i));
        return n;
    }

    std::unique_ptr<TDV> dv_;
};

TEST_F(NameRulesTest, EveryWayInRefusesTheSameNamesAndChangesNothing) {
    const int t = folder("T");
    add(*dv_, t, at("web/a.htm"));
    const int page = dv_->directory().indexOfName("T/a.htm");
    const int other = folder("U");
    writeFile(at("web/b.htm"), "b");
    // Each way a new name comes in, applied to one name.
    const struct {
        const char* way;
        std::function<Status(TDV&, const std::string&)> apply;
    } ways[] = {
        {"add",
         [&](TDV& dv, const std::string& n) {
             TDV::AddFileArgs a;
             a.folder = t;
             a.sourcePath = at("web/b.htm");
             a.storedName = n;
             return dv.addFile(a);
         }},
        {"addFolder", [&](TDV& dv, const std::string& n) { return dv.addFolder(t, n); }},
        {"ensureFolderPath",
         [&](TDV& dv, const std::string& n) {
             int i = -1;
             return dv.ensureFolderPath(t, "new/" + n + "/", &i);
         }},
        {"renameItem", [&](TDV& dv, const std::string& n) { return dv.renameItem(page, n); }},
        {"renameFolder", [&](TDV& dv, const std::string& n) { return dv.renameFolder(other, n); }},
    };
    const struct {
        std::string name;
        NameProblem expected;
    } names[] = {
        {"..", NameProblem::dotName},
        {"x\\slash.htm", NameProblem::backslash},
        {"note.htm ", NameProblem::outerBlank},
        {"\x1b[2Jred.htm", NameProblem::controlCharacter},
        {std::string(256, 'n'), NameProblem::componentTooLong},
    };
    const std::vector<std::string> before = this->names();
    for (const auto& w : ways) {
        for (const auto& n : names) {
            const Status st = w.apply(*dv_, n.name);
            EXPECT_EQ(st.nameProblem(), n.expected) << w.way << " \"" << n.name << "\"";
            EXPECT_EQ(st.code(), Code::refused) << w.way;
            EXPECT_EQ(this->names(), before) << w.way << " \"" << n.name << "\"";
        }
    }
}

TEST_F(NameRulesTest, OneFolderHoldsEachDiskNameOnce) {
    // Items, sub-folders and the pages' companion folders of one folder become
    // names side by side on disk.
    writeFile(at("web/a.files.txt"), "x");
    writeFile(at("other/a.files"), "plain");
    writeFile(at("other/a.htm"), "second a");
    writeFile(at("old/old.htm"), "old");
    const int t = folder("T");
    add(*dv_, t, at("web/a.htm"));
    EXPECT_EQ(addAs(t, at("other/a.files")).nameProblem(), NameProblem::usedAsCompanionFolder);
    EXPECT_EQ(addAs(t, at("other/a.htm")).nameProblem(), NameProblem::taken);
    EXPECT_EQ(dv_->addFolder(t, "a.htm").nameProblem(), NameProblem::taken);
    EXPECT_EQ(dv_->addFolder(t, "a.files").nameProblem(), NameProblem::usedAsCompanionFolder);
    // A page renamed keeps its companion folder, so a new page of the old name
    // would take the same one.
    ASSERT_TRUE(dv_->renameItem(dv_->directory().indexOfName("T/a.htm"), "old.htm").ok());
    EXPECT_EQ(addAs(t, at("other/a.htm")).nameProblem(), NameProblem::companionFolderTaken);
    EXPECT_EQ(dv_->renameItem(dv_->directory().indexOfName("T/old.htm"), "a.files").nameProblem(),
              NameProblem::usedAsCompanionFolder);
    // Moving a page next to a page with the same companion folder is refused too.
    const int u = folder("U");
    add(*dv_, u, at("other/a.htm"));
    EXPECT_EQ(dv_->moveItem(dv_->directory().indexOfName("U/a.htm"), "T").nameProblem(),
              NameProblem::companionFolderTaken);
    // The other order: the plain file first, then the page that needs its name.
    const int v = folder("V");
    ASSERT_TRUE(addAs(v, at("other/a.files")).ok());
    EXPECT_EQ(addAs(v, at("other/a.htm")).nameProblem(), NameProblem::companionFolderTaken);
    // Elsewhere the names are free.
    EXPECT_TRUE(addAs(folder("W"), at("other/a.files")).ok());
}

TEST_F(NameRulesTest, LimitsAreThoseOfTheFieldAndOfTheDisk) {
    // A full name may fill the 256-byte field exactly; one byte more is refused.
    const std::string a(120, 'a'), b(129, 'b');
    const int deep = folder(a + "/" + b);  // 250 bytes
    writeFile(at("web/c.htm"), "c");
    writeFile(at("web/cc.htm"), "cc");
    ASSERT_TRUE(addAs(deep, at("web/c.htm")).ok());
    EXPECT_EQ(dv_->directory().nameAt(dv_->directory().count() - 1).size(), 256u);
    EXPECT_EQ(addAs(deep, at("web/cc.htm")).nameProblem(), NameProblem::pathTooLong);
    // A folder path of exactly 256 bytes, and one of 257.
    const int half = folder(std::string(128, 'h'));
    EXPECT_TRUE(dv_->addFolder(half, std::string(127, 'f')).ok());
    EXPECT_EQ(dv_->addFolder(half, std::string(128, 'g')).nameProblem(), NameProblem::pathTooLong);

    // One name may have 255 bytes, the disk's limit, and its companion folder too.
    const std::string page253 = std::string(249, 'p') + ".htm";  // companion folder: 255 bytes
    const std::string page254 = std::string(250, 'p') + ".htm";  // companion folder: 256 bytes
    writeFile(at("web/long.htm"), "long");
    EXPECT_TRUE(addAs(-1, at("web/long.htm"), page253).ok());
    EXPECT_EQ(addAs(-1, at("web/long.htm"), page254).nameProblem(),
              NameProblem::companionFolderTooLong);
    EXPECT_TRUE(dv_->addFolder(-1, std::string(255, 'f')).ok());
    EXPECT_EQ(dv_->addFolder(-1, std::string(256, 'g')).nameProblem(),
              NameProblem::componentTooLong);
}

// A companion folder name counts its bytes in the container's code page too:
// in GB18030 a "ß" takes four bytes against two in UTF-8, and a name that
// passes the disk's 255 bytes there would be cut by the 256-byte field.
TEST_F(NameRulesTest, ACompanionFolderMustFitTheFieldInTheCodePage) {
    const std::string path = at("gb.wp");
    writeFile(path, pvtest::rawContainer(
                        "pw", pvtest::legacyEntries({"\xC2\xC3\xD0\xD0", "\xC2\xDE\xC2\xED.htm",
                                                     "\xC2\xDE\xC2\xED.files", "\xCD\xBC\xC6\xAC",
                                                     "", ""})));
    Status st;
    auto dv = TDV::openExisting(path, "pw", &st, systemFileSystem(), {"GB18030"});
    ASSERT_TRUE(dv) << st.message();
    ASSERT_TRUE(dv->directory().codec());
    auto repeat = [](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += "ß";
        return out;
    };
    writeFile(at("web/x.htm"), "x");
    const int count = dv->directory().count();
    TDV::AddFileArgs a;
    a.sourcePath = at("web/x.htm");
    a.companionFolder = repeat(65);  // 130 bytes in UTF-8, 260 in GB18030
    EXPECT_EQ(dv->addFile(a).nameProblem(), NameProblem::companionFolderTooLong);
    EXPECT_EQ(dv->directory().count(), count);
    a.companionFolder = repeat(64);  // 256 bytes in GB18030: the field exactly
    int page = -1;
    ASSERT_TRUE(dv->addFile(a, &page).ok());
    ASSERT_TRUE(dv->flush().ok());
    dv.reset();
    dv = TDV::openExisting(path, "pw", &st, systemFileSystem(), {"GB18030"});
    ASSERT_TRUE(dv) << st.message();
    EXPECT_EQ(dv->directory().items(page).getCompanionFolder(), repeat(64));
}

TEST_F(NameRulesTest, AStoredItemAtTheLimitsIsExtractedWhole) {
    const std::string page253 = std::string(249, 'p') + ".htm";
    writeFile(at("web/" + page253), "page");
    writeFile(at("web/" + std::string(249, 'p') + ".files/i.gif"), "gif");
    add(*dv_, -1, at("web/" + page253));
    std::filesystem::create_directories(at("out"));
    ASSERT_TRUE(dv_->extractItem(0, at("out/" + page253)).ok());
    EXPECT_EQ(readFile(at("out/" + std::string(249, 'p') + ".files/i.gif")), "gif");
}

TEST_F(NameRulesTest, ABackslashFileIsRefusedAndTheRealOneIsStored) {
    writeFile(at("web/slash.htm"), "the real one");
    writeFile(at("web/slash.files/s.gif"), "real");
    writeFile(at("web/x\\slash.htm"), "the other one");
    const Status st = addAs(-1, at("web/x\\slash.htm"));
    EXPECT_EQ(st.nameProblem(), NameProblem::backslash);
    EXPECT_EQ(dv_->directory().count(), 0);
    add(*dv_, -1, at("web/slash.htm"));
    std::filesystem::create_directories(at("out"));
    ASSERT_TRUE(dv_->extractItem(0, at("out/slash.htm")).ok());
    EXPECT_EQ(readFile(at("out/slash.htm")), "the real one");
    EXPECT_EQ(readFile(at("out/slash.files/s.gif")), "real");
}

TEST_F(NameRulesTest, RenamingAFolderKeepsEveryNameBelowItByteForByte) {
    // A container written before the rules may hold names with outer blanks;
    // renaming their folder must not merge them.
    const int b0 = folder("B0");
    writeFile(at("web/note.htm"), "one");
    add(*dv_, b0, at("web/note.htm"));
    writeFile(at("web/n2.htm"), "two");
    add(*dv_, b0, at("web/n2.htm"), "", "n2.files");
    const int second = dv_->directory().count() - 1;
    TDVTestAccess::directory(*dv_).mutableItem(second).setName("B0/note.htm ");
    ASSERT_TRUE(dv_->renameFolder(b0, "B").ok());
    EXPECT_GE(dv_->directory().indexOfMainItem("B/note.htm"), 0);
    EXPECT_GE(dv_->directory().indexOfMainItem("B/note.htm "), 0);
    // An old name of that form stays usable: it can be renamed to a sound one.
    EXPECT_TRUE(dv_->renameItem(dv_->directory().indexOfMainItem("B/note.htm "), "note2.htm").ok());
}

TEST_F(NameRulesTest, CheckReportsTwoEntriesOfOneName) {
    const int b = folder("B");
    writeFile(at("web/note.htm"), "one");
    writeFile(at("web/n2.htm"), "two");
    add(*dv_, b, at("web/note.htm"));
    add(*dv_, b, at("web/n2.htm"));
    TDVTestAccess::directory(*dv_).mutableItem(dv_->directory().count() - 1).setName("B/note.htm");
    ASSERT_TRUE(dv_->flush().ok());
    dv_.reset();
    std::vector<Problem> problems;
    ASSERT_TRUE(checkContainer(at("c.wp"), "pw", &problems).ok());
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].text.find("same name"), std::string::npos) << problems[0].text;
}

}  // namespace
}  // namespace pv
