// Importing disk folders and exporting container folders.

#include "store/transfer.h"

#include "store_fixture.h"

#include <set>

namespace pv {
namespace {

using pvtest::pattern;
using pvtest::readFile;
using pvtest::snapshotTree;
using pvtest::writeFile;

class TransferTest : public pvtest::StoreTest {
protected:
    std::set<std::string> mainNames() {
        std::set<std::string> s;
        for (int i = 0; i < dv_->directory().count(); ++i) {
            const auto& e = dv_->directory().items(i);
            s.insert(dv_->directory().nameAt(i) + (e.isFolder() ? "/" : ""));
        }
        return s;
    }

    void SetUp() override { dv_ = create(); }
    std::unique_ptr<TDV> dv_;
};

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
    ASSERT_TRUE(importDirectory(*dv_, at("Trip"), -1, &report).ok());
    EXPECT_EQ(mainNames(),
              (std::set<std::string>{"Trip/", "Trip/a.htm", "Trip/img.gif", "Trip/sub.htm",
                                     "Trip/sub/", "Trip/sub/b.html", "Trip/a.filesystem.htm"}));
    EXPECT_EQ(dv_->directory().companionsOf("Trip/a.htm").size(), 2u);
    EXPECT_EQ(report.stored.size(), 3u);
    ASSERT_EQ(report.skipped, (std::vector<std::string>{at("Trip/zero.htm")}));
    EXPECT_EQ(report.reasons[0], "the file is empty");
    EXPECT_EQ(report.otherFiles, 2u);  // notes.txt and empty/nothing.txt
    EXPECT_EQ(dv_->directory().nameAt(report.folderIndex), "Trip");
}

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
    ASSERT_TRUE(importDirectory(*dv_, at("X/Trip"), parent, &report).ok());
    EXPECT_EQ(report.stored.size(), 2u);
    EXPECT_EQ(importDirectory(*dv_, at("missing"), -1, nullptr).code(), Code::notFound);
}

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
    EXPECT_EQ(exportDirectory(*dv_, 0, at("out"), false, &report).code(), Code::refused);
    EXPECT_TRUE(std::filesystem::exists(at("out/Travel/stale.txt")));
    ASSERT_TRUE(exportDirectory(*dv_, 0, at("out"), true, &report).ok());
    EXPECT_EQ(snapshotTree(at("out/Travel")), snapshotTree(at("Travel")));
}

TEST_F(TransferTest, RootExportsIntoAFolderNamedAfterTheProgram) {
    writeFile(at("web/top.htm"), "top");
    writeFile(at("A/in.htm"), "in");
    add(*dv_, -1, at("web/top.htm"));
    ASSERT_TRUE(importDirectory(*dv_, at("A"), -1, nullptr).ok());
    std::filesystem::create_directories(at("out"));
    ASSERT_TRUE(exportDirectory(*dv_, -1, at("out"), false, nullptr).ok());
    EXPECT_EQ(readFile(at("out/Pagevault/top.htm")), "top");
    EXPECT_EQ(readFile(at("out/Pagevault/A/in.htm")), "in");
    EXPECT_TRUE(std::filesystem::is_directory(at("out/Pagevault/top.files")));
}

TEST_F(TransferTest, ExportSkipsItemsWhoseNamesWouldLeaveTheFolder) {
    writeFile(at("web/p.htm"), "p");
    int a = -1;
    ASSERT_TRUE(dv_->addFolder(-1, "A", &a).ok());
    add(*dv_, a, at("web/p.htm"));
    add(*dv_, a, at("web/p.htm"), "q.htm");
    dv_->mutableDirectory().mutableItem(2).setName("A/../../escaped.htm");
    std::filesystem::create_directories(at("out/x"));
    ExportReport report;
    ASSERT_TRUE(exportDirectory(*dv_, a, at("out/x"), false, &report).ok());
    EXPECT_EQ(report.written, (std::vector<std::string>{"A/p.htm"}));
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"A/../../escaped.htm"}));
    EXPECT_FALSE(std::filesystem::exists(at("out/escaped.htm")));
    EXPECT_FALSE(std::filesystem::exists(at("escaped.htm")));
}

TEST_F(TransferTest, ImportDatesComeFromTheFile) {
    writeFile(at("p.htm"), "p");
    std::filesystem::last_write_time(
        at("p.htm"), std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    TDV::AddFileArgs args = importArgsFor(at("p.htm"), -1);
    EXPECT_NE(args.modifiedDate, todayDate());
    EXPECT_EQ(args.extraCode, "0000");
    EXPECT_EQ(importArgsFor(at("missing"), -1).modifiedDate, todayDate());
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
    const std::string own = std::filesystem::path(dir_.path()).filename().string();
    ASSERT_TRUE(dv_->addFolder(-1, own, &folder).ok());
    add(*dv_, folder, at("web/p.htm"));
    const std::string parent = std::filesystem::path(dir_.path()).parent_path().string();
    EXPECT_EQ(exportDirectory(*dv_, folder, parent, true, nullptr).code(), Code::refused);
    EXPECT_TRUE(std::filesystem::exists(at("c.wp")));
}

}  // namespace
}  // namespace pv
