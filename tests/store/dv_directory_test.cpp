#include "store/dv_directory.h"

#include "store/dv_contents.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <vector>

namespace pv {
namespace {

TDVDirectoryItem entry(const std::string& name, std::int16_t kind = format::kKindFile,
                       std::uint32_t length = 0, const std::string& owner = "") {
    TDVDirectoryItem e;
    e.setName(name);
    e.setKind(kind);
    e.setDataLength(length);
    e.setOwner(owner);
    return e;
}

TEST(DirectoryItem, RecordRoundTripsByteForByte) {
    TDVDirectoryItem e = entry("Travel/rome.htm", format::kKindFile, 1000);
    e.setOffset(35);
    e.setFileSize(1000);
    e.setCompanionFolder("rome.files");
    e.setCompanionPath("img\\");
    e.setBookmark("Rome");
    e.setMemo("note");
    std::uint8_t raw[format::kRecordSize];
    e.writeTo(raw);
    TDVDirectoryItem back = TDVDirectoryItem::fromRecord(raw);
    EXPECT_EQ(std::memcmp(back.record().data(), raw, format::kRecordSize), 0);
    EXPECT_EQ(back.getName(), "Travel/rome.htm");
    EXPECT_EQ(back.offset(), 35u);
    EXPECT_EQ(back.dataLength(), 1000u);
    EXPECT_EQ(back.getCompanionPath(), "img\\");
    EXPECT_EQ(back.getExtraCode(), "0000");
    // Field offsets on disk.
    EXPECT_EQ(raw[256], 0);  // kind 0
    EXPECT_EQ(raw[258], 35);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw) + 554, 10), "rome.files");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw) + 1066, 4), "Rome");
}

TEST(DirectoryItem, LongNamesAreCutAndBlankBookmarksStoredAsZeros) {
    TDVDirectoryItem e;
    e.setName(std::string(256, 'n'));
    EXPECT_EQ(e.getName(), std::string(256, 'n'));
    e.setName(std::string(257, 'n'));
    EXPECT_EQ(e.getName(), std::string(256, 'n'));
    e.setBookmark("    ");
    const auto record = e.record();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 1066, 256),
              std::string(256, '\0'));
    EXPECT_EQ(e.getBookmark(), "");
}

// Records written elsewhere may hold anything after a text's end: each comes
// back byte for byte, and setting one field changes that field's bytes alone.
TEST(DirectoryItem, AnyRecordIsWrittenBackExactlyAndASetterTouchesOnlyItsField) {
    std::mt19937 random(17);
    std::vector<std::array<std::uint8_t, format::kRecordSize>> records(4);
    for (auto& r : records) {
        for (auto& b : r) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random());
    }
    records[1].fill(0);
    records[2].fill(0xFF);
    // A text of 255 bytes, ending in zeros and blanks, then bytes left behind.
    std::memset(records[3].data() + 1066, 'a', 200);
    std::memset(records[3].data() + 1266, 0, 50);
    records[3][1321] = 7;
    for (std::size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        TDVDirectoryItem e = TDVDirectoryItem::fromRecord(records[k].data());
        EXPECT_EQ(e.record(), records[k]);
        TDVDirectoryItem copy = e;
        EXPECT_EQ(copy.record(), records[k]);

        e.setBookmark("x");
        auto expected = records[k];
        std::fill_n(expected.begin() + 1066, 256, 0);
        expected[1066] = 'x';
        EXPECT_EQ(e.record(), expected);
        EXPECT_EQ(e.getBookmark(), "x");
        EXPECT_EQ(e.getMemo(), TDVDirectoryItem::fromRecord(records[k].data()).getMemo());
        e.setOffset(0x01020304);
        e.setCreatedDate("20260101");
        std::memcpy(expected.data() + 258, "\x04\x03\x02\x01", 4);
        std::memcpy(expected.data() + 266, "20260101", 8);
        EXPECT_EQ(e.record(), expected);
    }
}

TEST(Directory, NameLookupsFollowTheTrimRules) {
    TDVDirectory d;
    d.add(entry("  "));
    d.add(entry("Travel", format::kKindFolder));
    d.add(entry(" Work ", format::kKindFolder));
    d.add(entry("Travel/a.htm"));
    EXPECT_EQ(d.nameAt(-1), "");
    EXPECT_EQ(d.indexOfName("  "), -1);       // a blank text finds nothing
    EXPECT_EQ(d.indexOfName("Travel "), -1);  // only the entries' names are trimmed
    EXPECT_EQ(d.indexOfName("Travel"), 1);
    EXPECT_EQ(d.indexOfName("Work"), 2);
    EXPECT_EQ(d.indexOfFolder("Work"), -1);  // exact look-ups do not trim
    EXPECT_EQ(d.indexOfFolder(" Work "), 2);
    EXPECT_TRUE(d.hasFileNamed("Travel/a.htm"));
    EXPECT_FALSE(d.hasFolderNamed("Travel/a.htm"));
}

TEST(Directory, RemoveShiftsLaterIndexesAndKeepsLookupsRight) {
    TDVDirectory d;
    for (int i = 0; i < 10; ++i) d.add(entry("f" + std::to_string(i)));
    EXPECT_EQ(d.indexOfName("f4"), 4);  // builds the index
    d.remove(3);
    EXPECT_EQ(d.count(), 9);
    EXPECT_EQ(d.nameAt(3), "f4");
    EXPECT_EQ(d.indexOfName("f4"), 3);
    EXPECT_EQ(d.indexOfName("f3"), -1);
    d.mutableItem(0).setName("renamed");
    EXPECT_EQ(d.indexOfName("renamed"), 0);
    EXPECT_EQ(d.indexOfName("f0"), -1);
    d.add(entry("f0"));  // appended while the index is current
    EXPECT_EQ(d.indexOfName("f0"), 9);
}

// The first look-ups after a change scan the entries; later ones use tables.
// Both must give the same answers, also after a change drops the tables and
// after an append keeps them.
TEST(Directory, LookupsAnswerAlikeWhetherTheyScanOrUseTables) {
    TDVDirectory d;
    d.add(entry("  "));
    d.add(entry("Travel", format::kKindFolder));
    d.add(entry(" Work ", format::kKindFolder));
    d.add(entry("Travel/a.htm"));
    d.add(entry("Travel/a.htm", format::kKindFolder));  // a folder named like a page
    d.add(entry("Travel/a.htm.files/p.png", format::kKindFile, 0, "Travel/a.htm"));
    d.add(entry("Travel/a.htm.files/q.css", format::kKindFile, 0, "Travel/a.htm"));
    d.add(entry("Travel/b.htm"));
    d.add(entry("Travel/b.htm.files/p.png", format::kKindFile, 0, " Travel/b.htm"));
    for (int i : {3, 7}) d.mutableItem(i).setCompanionFolder("a.htm.files");
    d.add(entry("Travel/a.htm"));  // the same name twice
    d.add(entry("Work/x/y.htm"));
    d.mutableItem(d.count() - 1).setCompanionFolder("x/y.files");

    auto answers = [&] {
        std::vector<std::string> out;
        auto list = [](const std::vector<int>& v) {
            std::string s;
            for (int i : v) s += std::to_string(i) + " ";
            return s;
        };
        for (const char* name : {"", "  ", "Travel", "Travel ", "Work", " Work ", "Travel/a.htm",
                                 "Travel/b.htm", "Travel/c.htm", "Work/x/y.htm"}) {
            out.push_back(
                std::to_string(d.indexOfName(name)) + " " + std::to_string(d.indexOfFolder(name)) +
                " " + std::to_string(d.hasFileNamed(name)) + " " +
                std::to_string(d.indexOfMainItem(name)) + " " + list(d.companionsOf(name)));
        }
        for (auto [folder, companion] : {std::pair{"Travel", "a.htm.files"},
                                         {"", "Travel/a.htm.files"},
                                         {"Work/x", "x/y.files"},
                                         {"Work", "x/x/y.files"},
                                         {"Travel", "b.htm.files"}}) {
            out.push_back(list(d.pagesWithCompanionFolder(folder, companion)));
        }
        return out;
    };
    const std::vector<std::string> scanned = answers();  // each look-up at most once so far
    EXPECT_EQ(scanned[6], "3 4 1 3 5 6 ");
    EXPECT_EQ(scanned[7], "7 -1 1 7 ");
    EXPECT_EQ(scanned[10], "3 7 ");
    EXPECT_EQ(scanned[12], "10 ");
    EXPECT_EQ(scanned[13], "10 ");
    for (int i = 0; i < 40; ++i) d.indexOfName("Travel");  // enough to build the tables
    EXPECT_EQ(answers(), scanned);

    d.mutableItem(7).setName("Travel/c.htm");
    const std::vector<std::string> afterRename = answers();
    EXPECT_EQ(afterRename[7], "-1 -1 0 -1 ");
    EXPECT_EQ(afterRename[8], "7 -1 1 7 ");
    for (int i = 0; i < 40; ++i) d.indexOfName("Travel");
    EXPECT_EQ(answers(), afterRename);

    d.add(entry("Travel/d.htm"));  // kept in the tables
    EXPECT_EQ(d.indexOfMainItem("Travel/d.htm"), 11);
}

// Several entries removed at once, not next to each other and given in any
// order: every entry left is found at its new index, whether the look-ups scan
// or use tables, and every record from the first removed on counts as touched,
// since each of them now holds another entry.
TEST(Directory, RemovingSeveralEntriesKeepsEveryLookupAndMarksEveryShiftedRecord) {
    TDVDirectory d;
    for (int f = 0; f < 4; ++f) {
        const std::string folder = "F" + std::to_string(f);
        const std::string page = folder + "/p.htm";
        d.add(entry(folder, format::kKindFolder));
        d.add(entry(page));
        d.mutableItem(d.count() - 1).setCompanionFolder("p.files");
        d.add(entry(folder + "/a.gif", format::kKindFile, 0, page));
        d.add(entry(folder + "/n.txt"));
    }
    for (int i = 0; i < 40; ++i) d.indexOfName("F0");  // the tables are in use
    d.forgetTouched();
    const std::vector<int> gone{12, 2, 9, 7};  // a folder, a companion, a page, a note
    std::vector<std::string> kept;
    for (int i = 0; i < d.count(); ++i) {
        if (std::find(gone.begin(), gone.end(), i) == gone.end()) kept.push_back(d.nameAt(i));
    }
    d.removeIndexes(gone);

    ASSERT_EQ(d.count(), static_cast<int>(kept.size()));
    std::vector<int> shifted;
    for (int i = 2; i < d.count(); ++i) shifted.push_back(i);
    EXPECT_EQ(d.touchedIndexes(), shifted);
    // Twice over: the first look-ups after a change scan, the later ones use tables.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "scanning" : "with tables");
        for (int i = 0; i < d.count(); ++i) {
            const TDVDirectoryItem& e = d.items(i);
            EXPECT_EQ(e.getName(), kept[static_cast<std::size_t>(i)]);
            EXPECT_EQ(d.indexOfName(e.getName()), i) << e.getName();
            if (e.isFolder()) {
                EXPECT_EQ(d.indexOfFolder(e.getName()), i) << e.getName();
            } else if (e.isMainItem()) {
                EXPECT_EQ(d.indexOfMainItem(e.getName()), i) << e.getName();
            } else {
                const std::vector<int> owned = d.companionsOf(e.getOwner());
                EXPECT_EQ(owned, std::vector<int>{i}) << e.getName();
            }
        }
        for (const char* removed : {"F0/a.gif", "F1/n.txt", "F2/p.htm", "F3"}) {
            EXPECT_EQ(d.indexOfName(removed), -1) << removed;
        }
        EXPECT_TRUE(d.companionsOf("F0/p.htm").empty());
        EXPECT_EQ(d.pagesWithCompanionFolder("F2", "p.files"), std::vector<int>{});
        EXPECT_EQ(d.pagesWithCompanionFolder("F3", "p.files"), std::vector<int>{9});
        for (int i = 0; i < 40; ++i) d.indexOfName("F0");
    }
}

TEST(Directory, CountAndSizeUnderAreSubstringTestsOverStoredFiles) {
    TDVDirectory d;
    d.add(entry("Travel", format::kKindFolder));
    d.add(entry("Travel/p.htm", format::kKindFile, 1000));
    d.add(entry("Travel/a.gif", format::kKindFile, 250, "Travel/p.htm"));
    d.add(entry("Travel/b.gif", format::kKindFile, 350, "Travel/p.htm"));
    d.add(entry("Work/Travel.htm", format::kKindFile, 5));
    EXPECT_EQ(d.countUnder("Travel/"), 3);
    EXPECT_EQ(d.sizeUnder("Travel/"), 1600u);
    EXPECT_EQ(d.countUnder("Travel"), 4);  // substring, not prefix
    EXPECT_EQ(d.countUnder(""), 0);        // the root counts nothing
    EXPECT_EQ(d.companionsOf("Travel/p.htm"), (std::vector<int>{2, 3}));
}

// Growing a large directory must not copy it: at 65,536 entries a copy is a
// second directory's worth of memory and time for one new entry. Entries read
// from disk and entries added later stay where they are up to the limit.
TEST(Directory, EntriesStayInPlaceWhileTheDirectoryGrowsToItsLimit) {
    for (bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "read, then added" : "added only");
        TDVDirectory dir;
        if (fromDisk) {
            std::vector<std::uint8_t> records(3 * format::kRecordSize);
            for (int i = 0; i < 3; ++i) {
                entry("/read" + std::to_string(i) + ".htm")
                    .writeTo(records.data() + i * format::kRecordSize);
            }
            dir.readFrom(records.data(), 3);
        } else {
            dir.add(entry("/first.htm"));
        }
        const TDVDirectoryItem* first = &dir.items(0);
        const TDVDirectoryItem* last = &dir.items(dir.count() - 1);
        const std::string lastName = last->getName();
        while (dir.count() < static_cast<int>(format::kMaxEntries)) {
            dir.add(entry("/n" + std::to_string(dir.count()) + ".htm"));
        }
        EXPECT_EQ(&dir.items(0), first);
        EXPECT_EQ(&dir.items(fromDisk ? 2 : 0), last);
        EXPECT_EQ(last->getName(), lastName);
        EXPECT_EQ(dir.items(dir.count() - 1).getName(),
                  "/n" + std::to_string(format::kMaxEntries - 1) + ".htm");
    }
}

// A file in memory whose reads reaching past failFrom fail.
class MemoryFile : public FileHandle {
public:
    MemoryFile(std::string bytes, std::uint64_t failFrom)
        : bytes_(std::move(bytes)), failFrom_(failFrom) {}
    Status readAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        if (offset + n > failFrom_ || offset + n > bytes_.size()) {
            return Status::error(Code::ioError, Reason::cannotRead);
        }
        std::memcpy(buffer, bytes_.data() + offset, n);
        return {};
    }
    Status readSome(std::uint64_t, void*, std::size_t, std::size_t*) override { return fail(); }
    Status writeAt(std::uint64_t, const void*, std::size_t) override { return fail(); }
    Status sync() override { return fail(); }
    Status truncate(std::uint64_t) override { return fail(); }
    Status size(std::uint64_t* length) override {
        *length = bytes_.size();
        return {};
    }
    Status lockExclusive() override { return fail(); }
    Status copyModeFrom(const std::string&) override { return fail(); }
    Status info(PathInfo*) override { return fail(); }

private:
    static Status fail() { return Status::error(Code::ioError, Reason::cannotRead); }
    std::string bytes_;
    std::uint64_t failFrom_;
};

// The directory is read a slice at a time into its entries; every record
// arrives whole and in order across the slices, and a read that fails part
// of the way leaves no entries behind.
TEST(Directory, IsReadInSlicesAndLeftEmptyWhenAReadFails) {
    const int n = 1500;
    std::string file(format::kHeaderSize, '\0');
    std::vector<std::uint8_t> record(format::kRecordSize);
    for (int i = 0; i < n; ++i) {
        entry("/e" + std::to_string(i) + ".htm").writeTo(record.data());
        file.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    TDVHeader header;
    header.setEntryCount(n);
    header.setDirectoryOffset(format::kHeaderSize);

    MemoryFile whole(file, file.size());
    TDVDirectory dir;
    ASSERT_TRUE(readDirectory(whole, header, &dir).ok());
    ASSERT_EQ(dir.count(), n);
    for (int i : {0, 639, 640, 1279, 1280, n - 1}) {
        EXPECT_EQ(dir.items(i).getName(), "/e" + std::to_string(i) + ".htm");
    }

    MemoryFile cut(file, format::kHeaderSize + 1000 * format::kRecordSize);
    TDVDirectory partial;
    EXPECT_FALSE(readDirectory(cut, header, &partial).ok());
    EXPECT_EQ(partial.count(), 0);
}

// Entries read from a file keep their texts in memory their directory owns;
// what is copied or moved out of it must not depend on that memory.
TEST(Directory, EntriesReadFromAFileKeepTheirTextsThroughChangesAndCopiesOutliveIt) {
    const int n = 1500;  // texts of some 400 KB: more than the first block of texts
    const std::string memo(200, 'm');
    std::string file(format::kHeaderSize, '\0');
    std::vector<std::uint8_t> record(format::kRecordSize);
    for (int i = 0; i < n; ++i) {
        TDVDirectoryItem e = entry("/e" + std::to_string(i) + ".htm");
        e.setMemo(memo);
        e.writeTo(record.data());
        file.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    TDVHeader header;
    header.setEntryCount(n);
    header.setDirectoryOffset(format::kHeaderSize);
    MemoryFile whole(file, file.size());

    std::optional<TDVDirectoryItem> copied;
    std::optional<TDVDirectoryItem> moved;
    {
        TDVDirectory dir;
        ASSERT_TRUE(readDirectory(whole, header, &dir).ok());
        copied.emplace(dir.items(0));
        moved.emplace(std::move(dir.mutableItem(n - 1)));
        const std::string longer = "/" + std::string(240, 'x') + ".htm";
        dir.mutableItem(5).setName(longer);
        dir.removeIndexes({1, 2, 3});
        EXPECT_EQ(dir.items(2).getName(), longer);
        EXPECT_EQ(dir.items(1).getName(), "/e4.htm");
        EXPECT_EQ(dir.items(n - 5).getMemo(), memo);

        dir.clear();
        ASSERT_TRUE(readDirectory(whole, header, &dir).ok());
        for (int i : {0, 700, n - 1}) {
            EXPECT_EQ(dir.items(i).getName(), "/e" + std::to_string(i) + ".htm");
            EXPECT_EQ(std::memcmp(dir.items(i).record().data(),
                                  file.data() + format::kHeaderSize + i * format::kRecordSize,
                                  format::kRecordSize),
                      0);
        }
    }
    EXPECT_EQ(copied->getName(), "/e0.htm");
    EXPECT_EQ(moved->getName(), "/e" + std::to_string(n - 1) + ".htm");
    EXPECT_EQ(moved->getMemo(), memo);
    moved->setBookmark("kept");
    EXPECT_EQ(moved->getBookmark(), "kept");
}

}  // namespace
}  // namespace pv
