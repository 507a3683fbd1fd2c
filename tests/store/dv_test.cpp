// Creating, opening, flushing, copying, compacting and re-passwording containers.

#include "delegating_fs.h"
#include "store/format.h"
#include "store_fixture.h"

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pv {
namespace {

using pvtest::patchBytes;
using pvtest::patchU32;
using pvtest::readFile;
using pvtest::writeFile;

// Adds no members of its own: it gives these tests their own suite name, while dir_ is inherited
// from the shared fixture.
class EngineTest : public pvtest::StoreTest {};

// Reads a little-endian 32-bit number, starting with the highest byte and shifting it up as the
// lower ones follow: the bytes 37 05 00 00 (hex) give 0x537, which is 1335. The cast to an
// unsigned byte matters because a plain char of 0x80 or more may be negative and would set all the
// upper bits. The caller must make sure that four bytes exist at the offset.
std::uint32_t u32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return v;
}

// Creation writes a header with a directory offset of 0. The first flush sets it to 35, the
// position right behind the header, where the payload will start. The length stays at 35 because
// an empty directory adds no bytes.
TEST_F(EngineTest, NewContainerIs35BytesAndItsFirstFlushSetsTheOffset) {
    auto dv = create();
    std::string bytes = readFile(at("c.wp"));
    ASSERT_EQ(bytes.size(), 35u);
    EXPECT_EQ(bytes.substr(0, 5), "WebPg");
    EXPECT_EQ(u32At(bytes, 9), 0u);
    EXPECT_EQ(u32At(bytes, 13), 0u);
    EXPECT_EQ(bytes.substr(17, 8), todayDate());
    ASSERT_TRUE(dv->flush().ok());
    bytes = readFile(at("c.wp"));
    EXPECT_EQ(bytes.size(), 35u);
    EXPECT_EQ(u32At(bytes, 9), 35u);
}

// Pins the file format byte by byte, so a change that still reads its own output but breaks
// existing containers fails here. Adding the page also brings in the picture from rome.files,
// which is why three records are expected after two calls.
TEST_F(EngineTest, WorkedExampleHasTheDocumentedLayout) {
    writeFile(at("src/rome.htm"), pvtest::pattern(1000, 1));
    writeFile(at("src/rome.files/img/logo.gif"), pvtest::pattern(300, 2));
    {
        auto dv = create();
        int travel = -1;
        ASSERT_TRUE(dv->addFolder(-1, "Travel", &travel).ok());
        add(*dv, travel, at("src/rome.htm"));
        ASSERT_TRUE(dv->flush().ok());
    }
    const std::string bytes = readFile(at("c.wp"));
    // 35 header bytes, 1000 for the page, 300 for the picture and three records of 1590 bytes:
    // 1335 + 4770 = 6105.
    ASSERT_EQ(bytes.size(), 6105u);
    // The directory follows the payload directly: 35 + 1000 + 300 = 1335.
    EXPECT_EQ(u32At(bytes, 9), 1335u);
    EXPECT_EQ(u32At(bytes, 13), 3u);
    // The payload is stored as it is in the source file, one item right behind the other, so the
    // picture starts at 35 + 1000 = 1035.
    EXPECT_EQ(bytes.substr(35, 1000), pvtest::pattern(1000, 1));
    EXPECT_EQ(bytes.substr(1035, 300), pvtest::pattern(300, 2));
    // The records start at 1335, 2925 and 4515; the numbers added to them below are field
    // positions within a record.
    const std::size_t rec[3] = {1335, 1335 + 1590, 1335 + 2 * 1590};
    // The comparison takes in the terminating zero, so a longer name that merely starts with the
    // same letters does not pass.
    EXPECT_EQ(bytes.substr(rec[0], 7), std::string("Travel\0", 7));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[rec[0] + 256]), 99);
    // A folder has no payload of its own, yet its record carries an offset; here it is the same 35
    // at which the page's bytes begin.
    EXPECT_EQ(u32At(bytes, rec[0] + 258), 35u);
    EXPECT_EQ(bytes.substr(rec[0] + 266, 8), "20020801");
    EXPECT_EQ(bytes.substr(rec[1], 16), std::string("Travel/rome.htm\0", 16));
    EXPECT_EQ(u32At(bytes, rec[1] + 258), 35u);
    EXPECT_EQ(u32At(bytes, rec[1] + 262), 1000u);
    // The page records the name of the folder that holds its companion files. The picture's record
    // below holds the other half of the link: the stored name of its page, and its subfolder
    // relative to rome.files with a closing backslash.
    EXPECT_EQ(bytes.substr(rec[1] + 554, 11), std::string("rome.files\0", 11));
    EXPECT_EQ(bytes.substr(rec[2], 16), std::string("Travel/logo.gif\0", 16));
    EXPECT_EQ(u32At(bytes, rec[2] + 258), 1035u);
    EXPECT_EQ(u32At(bytes, rec[2] + 262), 300u);
    EXPECT_EQ(bytes.substr(rec[2] + 298, 16), std::string("Travel/rome.htm\0", 16));
    EXPECT_EQ(bytes.substr(rec[2] + 810, 5), std::string("img\\\0", 5));
}

TEST_F(EngineTest, OpenTellsKindPasswordAndDamageApart) {
    {
        auto dv = create("c.wp", "secret");
        // There is no explicit flush: the engine writes the pending folder when it is destroyed at
        // the end of the block. The cases below rely on that one record being in the file.
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
    }
    const std::string good = readFile(at("c.wp"));
    writeFile(at("upper.wp"), "WEBPG" + good.substr(5));
    writeFile(at("other.wp"), "ZIPxx" + good.substr(5));
    // One byte less than the 35-byte header, so this is the longest file that is still too short
    // to be a container.
    writeFile(at("short.wp"), good.substr(0, 34));
    writeFile(at("empty.wp"), "");
    writeFile(at("count.wp"), good);
    // 65537 records of 1590 bytes would need more than 104 million bytes, far more than this file
    // has.
    patchU32(at("count.wp"), 13, 65537);
    writeFile(at("past.wp"), good);
    patchU32(at("past.wp"), 13, 2);  // two records, only one in the file
    writeFile(at("low.wp"), good);
    // Offset 10 lies inside the 35-byte header, where no directory can start.
    patchU32(at("low.wp"), 9, 10);

    struct Case {
        std::string file, pass;
        Code code;
    } cases[] = {
        {"c.wp", "secret", Code::ok},
        {"upper.wp", "secret", Code::ok},          // the signature ignores case
        {"c.wp", " secret", Code::wrongPassword},  // only the stored password is trimmed
        {"c.wp", "Secret", Code::wrongPassword},
        {"other.wp", "secret", Code::notContainer},
        {"short.wp", "secret", Code::notContainer},
        {"empty.wp", "", Code::notContainer},
        {"count.wp", "secret", Code::damaged},
        {"past.wp", "secret", Code::damaged},
        {"low.wp", "secret", Code::damaged},
        {"missing.wp", "secret", Code::notFound},
    };
    // Each case checks two things: the code that the caller sees, and that a refused open leaves
    // the file as it was. The missing file has no bytes to compare, hence the existence checks.
    for (const auto& c : cases) {
        const std::string before = std::filesystem::exists(at(c.file)) ? readFile(at(c.file)) : "";
        Status st = openStatus(c.file, c.pass);
        EXPECT_EQ(st.code(), c.code) << c.file << " / " << c.pass << ": " << st.message();
        if (!st.ok() && std::filesystem::exists(at(c.file))) {
            EXPECT_EQ(readFile(at(c.file)), before) << c.file << " changed by a failed open";
        }
    }
}

// With a count of zero there is no directory to find, so the stored offset is not used: 5000 lies
// far beyond the end of this 35-byte file and still does not count as damage. If it were kept, the
// first page would land at 5000 instead of 35.
TEST_F(EngineTest, ZeroEntriesIgnoreTheStoredOffset) {
    // Destroying the engine at once releases its lock, so the file can be patched and opened
    // again.
    create().reset();
    patchU32(at("c.wp"), 9, 5000);
    writeFile(at("p.htm"), "page");
    auto dv = open();
    EXPECT_EQ(dv->header().directoryOffset, 35u);
    add(*dv, -1, at("p.htm"));
    EXPECT_EQ(dv->directory().items(0).offset(), 35u);
}

// The destructor writes pending changes, so it must notice when there are none: opening and
// searching may not even touch a date in the header. The search for "a" also shows that case is
// ignored, since the folder is called "A".
TEST_F(EngineTest, ReadOnlyUseLeavesTheFileByteForByte) {
    {
        auto dv = create();
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
    }
    const std::string before = readFile(at("c.wp"));
    {
        auto dv = open();
        EXPECT_EQ(dv->findByName("a", FindScope::all).size(), 1u);
    }
    EXPECT_EQ(readFile(at("c.wp")), before);
}

TEST_F(EngineTest, SecondHolderIsToldTheContainerIsInUse) {
    auto dv = create();
    EXPECT_EQ(openStatus("c.wp").code(), Code::inUse);
    dv.reset();
    int fd = ::open(at("c.wp").c_str(), O_RDONLY);
    // A flock lock belongs to the open file, not to the process, so this second descriptor
    // conflicts with the engine as another program would. It shows that the engine respects a lock
    // it did not take itself; closing the descriptor gives the lock up.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(openStatus("c.wp").code(), Code::inUse);
    ::close(fd);
    EXPECT_EQ(openStatus("c.wp").code(), Code::ok);
}

// A password of eleven characters is refused rather than cut, and the refusal comes without
// leaving a file behind. An existing file keeps its contents even though it is no container at
// all.
TEST_F(EngineTest, CreateNewRefusesAnExistingFileAndUnstorablePasswords) {
    writeFile(at("x.wp"), "precious");
    Status st;
    EXPECT_EQ(TDV::createNew(at("x.wp"), "pw", &st), nullptr);
    EXPECT_EQ(st.code(), Code::refused);
    EXPECT_EQ(readFile(at("x.wp")), "precious");
    EXPECT_EQ(TDV::createNew(at("y.wp"), "elevenbytes", &st), nullptr);
    EXPECT_EQ(st.code(), Code::refused);
    EXPECT_FALSE(std::filesystem::exists(at("y.wp")));
    // Create opens what exists.
    create("z.wp").reset();
    auto dv = TDV::Create(at("z.wp"), "pw", &st);
    EXPECT_TRUE(st.ok());
}

// The blanks around the new password are trimmed before it is stored, so "new" opens the container
// afterwards. The refused second call must not disturb the change that is already pending.
TEST_F(EngineTest, PasswordChangeReachesTheFileAtTheNextFlush) {
    auto dv = create();
    EXPECT_EQ(dv->setPassword("  new  ").code(), Code::ok);
    EXPECT_EQ(dv->setPassword("elevenbytes").code(), Code::refused);
    ASSERT_TRUE(dv->flush().ok());
    dv.reset();
    EXPECT_EQ(openStatus("c.wp", "pw").code(), Code::wrongPassword);
    EXPECT_EQ(openStatus("c.wp", "new").code(), Code::ok);
}

// Deleting frees space inside the file without shortening it; compaction then gives it back. The
// pages are 1000, 1001 and 1002 bytes long, so a mix-up between them would show in the length as
// well as in the contents.
TEST_F(EngineTest, DeleteKeepsTheFileLengthAndCompactRemovesGapsAndTail) {
    for (int i = 0; i < 3; ++i)
        writeFile(at("p" + std::to_string(i) + ".htm"), pvtest::pattern(1000 + i, i));
    writeFile(at("p1.files/a.css"), pvtest::pattern(77, 9));
    auto dv = create();
    for (int i = 0; i < 3; ++i) add(*dv, -1, at("p" + std::to_string(i) + ".htm"));
    ASSERT_TRUE(dv->flush().ok());
    const auto sizeBefore = std::filesystem::file_size(at("c.wp"));
    dv->deleteEntry(dv->directory().indexOfName("/p0.htm"));
    ASSERT_TRUE(dv->flush().ok());
    EXPECT_EQ(std::filesystem::file_size(at("c.wp")), sizeBefore);
    // Deleting p0 frees its 1000 payload bytes. The strict comparison demands that more than those
    // is counted, as the directory has also become one record shorter while the file kept its
    // length.
    EXPECT_GT(dv->gapBytes(), 1000u);

    ASSERT_TRUE(dv->compact().ok());
    EXPECT_EQ(dv->gapBytes(), 0u);
    // The header, p1 with its companion, p2, and one record for each of these three: 35 + 2080 +
    // 4770 = 6885 bytes.
    const std::uint64_t expected = 35 + 1001 + 77 + 1002 + 3 * 1590;
    EXPECT_EQ(std::filesystem::file_size(at("c.wp")), expected);
    // The engine keeps working on the compacted file, and it holds the lock.
    EXPECT_EQ(openStatus("c.wp").code(), Code::inUse);
    std::filesystem::create_directories(at("out"));
    // Extracting the page also writes its companion into p1.files beside the target, although no
    // call names that file.
    ASSERT_TRUE(dv->extractItem(dv->directory().indexOfName("/p1.htm"), at("out/p1.htm")).ok());
    EXPECT_EQ(readFile(at("out/p1.htm")), pvtest::pattern(1001, 1));
    EXPECT_EQ(readFile(at("out/p1.files/a.css")), pvtest::pattern(77, 9));
    dv.reset();
    auto again = open();
    EXPECT_EQ(again->directory().count(), 3);
    // The page p1 has moved down into the place of the deleted p0, directly behind the header.
    EXPECT_EQ(again->directory().items(0).offset(), 35u);
}

// The caller may take the replaced file to close it where nobody waits: it is
// the old file, no longer the container, and the engine goes on without it.
TEST_F(EngineTest, CompactionCanHandOverTheReplacedFile) {
    writeFile(at("p.htm"), "page");
    writeFile(at("q.htm"), "other");
    auto dv = create();
    add(*dv, -1, at("p.htm"));
    add(*dv, -1, at("q.htm"));
    dv->deleteEntry(dv->directory().indexOfName("/p.htm"));
    ASSERT_TRUE(dv->flush().ok());
    const std::string before = readFile(at("c.wp"));

    std::unique_ptr<pv::FileHandle> replaced;
    ASSERT_TRUE(dv->compact(&replaced).ok());
    ASSERT_TRUE(replaced);
    pv::PathInfo old;
    ASSERT_TRUE(replaced->info(&old).ok());
    // The new file was renamed over the old one, which therefore has no name left. The open handle
    // keeps its contents readable until it is closed, as the size and the header below confirm.
    EXPECT_EQ(old.links, 0u);
    EXPECT_EQ(old.size, before.size());
    std::string head(35, '\0');
    ASSERT_TRUE(replaced->readAt(0, head.data(), head.size()).ok());
    EXPECT_EQ(head, before.substr(0, 35));
    replaced->closeInBackground();
    replaced.reset();

    EXPECT_LT(std::filesystem::file_size(at("c.wp")), before.size());
    // A change made after the hand-over must reach the file that now bears the name, which the
    // reopening below verifies.
    ASSERT_TRUE(dv->renameItem(dv->directory().indexOfName("/q.htm"), "r.htm").ok());
    ASSERT_TRUE(dv->flush().ok());
    dv.reset();
    auto again = open();
    EXPECT_EQ(again->directory().nameAt(0), "/r.htm");
}

// The directory is written a slice at a time: every slice's records must get
// the new offsets of their own entries.
TEST_F(EngineTest, CompactionMovesEveryEntryOfADirectoryOfManySlices) {
    // Two full slices and 100 records more, so the directory takes at least three slices and the
    // last one is partly filled.
    const int n = static_cast<int>(2 * TDVDirectory::kSliceRecords + 100);
    auto dv = create();
    for (int i = 0; i < n; ++i) {
        const std::string path = at("f" + std::to_string(i));
        // Length and contents both depend on i, so an entry that received a neighbour's offset
        // returns the wrong bytes.
        writeFile(path, pvtest::pattern(10 + i % 50, i));
        add(*dv, -1, path);
    }
    ASSERT_TRUE(dv->flush().ok());
    std::vector<int> gone;
    // Entry 0 is among the deleted ones, so all the others have to move, and by different
    // distances: entries 1 and 2 by 10 bytes, entries 4 and 5 by 10 + 13 = 23.
    for (int i = 0; i < n; i += 3) gone.push_back(i);
    // Deletion runs from the highest index down, because removing an entry shifts the indexes of
    // those behind it. Going upwards, the remaining numbers in the list would point at the wrong
    // entries.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) dv->deleteEntry(*it);
    ASSERT_TRUE(dv->flush().ok());
    ASSERT_TRUE(dv->compact().ok());
    EXPECT_EQ(dv->gapBytes(), 0u);
    dv.reset();
    auto again = open();
    ASSERT_EQ(again->directory().count(), n - static_cast<int>(gone.size()));
    for (int k = 0; k < again->directory().count(); ++k) {
        const std::string name = again->directory().nameAt(k);
        // The names look like "/f123", so dropping two characters leaves the number from which the
        // expected contents can be rebuilt.
        const int i = std::stoi(name.substr(2));
        std::string stored;
        ASSERT_TRUE(again
                        ->readItem(k,
                                   [&](std::span<const char> piece) {
                                       stored.append(piece.data(), piece.size());
                                       return Status();
                                   })
                        .ok());
        ASSERT_EQ(stored, pvtest::pattern(10 + i % 50, i)) << name;
    }
}

// The result must equal the earlier file byte for byte: payload, directory and header stay as they
// are and just the added ten bytes go.
TEST_F(EngineTest, CompactWithoutGapsOnlyDropsTheStaleTail) {
    writeFile(at("p.htm"), "page");
    auto dv = create();
    add(*dv, -1, at("p.htm"));
    ASSERT_TRUE(dv->flush().ok());
    // The engine has to be gone before the file is rewritten from outside, as an open one would
    // not expect its file to change.
    dv.reset();
    std::string bytes = readFile(at("c.wp"));
    writeFile(at("c.wp"), bytes + "stale tail");
    dv = open();
    ASSERT_TRUE(dv->compact().ok());
    EXPECT_EQ(readFile(at("c.wp")), bytes);
}

TEST_F(EngineTest, SaveAsCopiesNowAndRefusesTheContainerItself) {
    writeFile(at("p.htm"), "page");
    auto dv = create();
    add(*dv, -1, at("p.htm"));
    // The page has not been flushed explicitly at this point; the copy and the container must
    // match all the same.
    ASSERT_TRUE(dv->saveAs(at("copy.wp")).ok());
    EXPECT_EQ(readFile(at("copy.wp")), readFile(at("c.wp")));
    ASSERT_TRUE(dv->addFolder(-1, "Later").ok());
    ASSERT_TRUE(dv->flush().ok());
    EXPECT_NE(readFile(at("copy.wp")), readFile(at("c.wp")));
    EXPECT_EQ(dv->saveAs(at("c.wp")).code(), Code::refused);
    // The same file under another spelling. Comparing the two path texts would miss it, and the
    // container would be overwritten with itself.
    EXPECT_EQ(dv->saveAs(dir_.path() + "/./c.wp").code(), Code::refused);
    // No temporary file is left beside the copy.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 3);  // c.wp, copy.wp, p.htm
}

// The loop leaves exactly one free entry. The page needs two, for itself and its companion, and
// must be refused as a whole: storing the page without its companion would use up the last place
// and leave a broken page.
TEST_F(EngineTest, EntryLimitRefusesTheAdditionWholly) {
    auto dv = create();
    for (std::uint32_t i = 0; i < format::kMaxEntries - 1; ++i) {
        ASSERT_TRUE(dv->addFolder(-1, "f" + std::to_string(i)).ok());
    }
    writeFile(at("p.htm"), "page");
    writeFile(at("p.files/a.gif"), "gif");
    TDV::AddFileArgs a;
    a.sourcePath = at("p.htm");
    EXPECT_EQ(dv->addFile(a).code(), Code::refused);  // page and companion need two entries
    EXPECT_EQ(dv->directory().count(), static_cast<int>(format::kMaxEntries) - 1);
    // The last place is still usable, which proves that the refused page did not consume it.
    EXPECT_TRUE(dv->addFolder(-1, "last").ok());
    EXPECT_EQ(dv->addFolder(-1, "one too many").code(), Code::refused);
    ASSERT_TRUE(dv->flush().ok());
    dv.reset();
    EXPECT_EQ(open()->directory().count(), static_cast<int>(format::kMaxEntries));
}

TEST_F(EngineTest, SizeLimitRefusesAFileThatWouldReachFourGiB) {
    // A sparse container whose directory already sits just below 4 GiB.
    create().reset();
    // This is 65536 bytes below 4 GiB. The page of 70000 bytes would end 4464 bytes beyond the
    // limit, where a 32-bit offset can no longer point.
    const std::uint64_t offset = 0xFFFF0000ull;
    {
        auto dv = open();
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
        ASSERT_TRUE(dv->flush().ok());
    }
    // A lone folder has no payload, so its record starts right behind the header, at 35.
    std::string record = readFile(at("c.wp")).substr(35, 1590);
    // Sets the file to the length at which the directory shall begin. The record is then written
    // there and the header pointed at it, which together make a valid container that is almost all
    // hole.
    pvtest::cutFile(at("c.wp"), offset);
    patchBytes(at("c.wp"), offset, record);
    patchU32(at("c.wp"), 9, static_cast<std::uint32_t>(offset));
    writeFile(at("p.htm"), std::string(70000, 'x'));
    auto dv = open();
    TDV::AddFileArgs a;
    a.sourcePath = at("p.htm");
    EXPECT_EQ(dv->addFile(a).code(), Code::refused);
    EXPECT_EQ(dv->directory().count(), 1);
    // A refused addition must leave the header in memory alone as well, or the next flush would
    // write the directory to the wrong place.
    EXPECT_EQ(dv->header().directoryOffset, offset);
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

// The real file system, except that files may not be opened for writing, as
// for a user without write permission (the tests may run as the superuser).
class ReadOnlyFileSystem final : public pvtest::DelegatingFileSystem {
public:
    // Requests that need write access fail here while plain reading goes through, so opening
    // succeeds only if the engine falls back to reading.
    Status open(const std::string& path, const OpenOptions& options,
                std::unique_ptr<FileHandle>* out) override {
        if (options.mode != OpenMode::readOnly) {
            return Status::error(Code::ioError, "Permission denied");
        }
        return real().open(path, options, out);
    }
    // Temporary files are refused too; otherwise a compaction could still build its new file
    // beside the container.
    Status createUnique(const std::string&, std::string*, std::unique_ptr<FileHandle>*) override {
        return Status::error(Code::ioError, "Permission denied");
    }
};

// Changes are accepted in memory, but each way of writing them is refused. The pending folder must
// also not reach the file when the engine is destroyed, which the last comparison checks.
TEST_F(EngineTest, ContainerThatMayOnlyBeReadIsReadButNotChanged) {
    pvtest::writeFile(at("p.htm"), "page");
    {
        auto dv = create();
        add(*dv, -1, at("p.htm"));
    }
    const std::string before = readFile(at("c.wp"));
    ReadOnlyFileSystem fs;
    Status st;
    auto dv = TDV::openExisting(at("c.wp"), "pw", &st, fs);
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_TRUE(dv->readOnly());
    EXPECT_EQ(dv->directory().nameAt(0), "/p.htm");
    ASSERT_TRUE(dv->addFolder(-1, "A").ok());  // in memory only
    EXPECT_EQ(dv->flush().code(), Code::refused);
    EXPECT_EQ(dv->writeBackup().code(), Code::refused);
    EXPECT_EQ(dv->compact().code(), Code::refused);
    dv.reset();
    EXPECT_EQ(readFile(at("c.wp")), before);
}

// The real file system with almost no free space left.
class FullFileSystem final : public pvtest::DelegatingFileSystem {
public:
    Status freeSpace(const std::string&, std::uint64_t* bytes) override {
        *bytes = 100;
        return {};
    }
};

// The entry deleted first leaves a gap of 5000 bytes, so compaction has to build a new file and
// cannot just cut off a tail. That file would take 35 + 5000 + 1590 = 6625 bytes, against the 100
// reported as free.
TEST_F(EngineTest, CompactionWithoutRoomIsRefusedAndChangesNothing) {
    pvtest::writeFile(at("p.htm"), pvtest::pattern(5000, 1));
    {
        auto dv = create();
        add(*dv, -1, at("p.htm"));
        add(*dv, -1, at("p.htm"), "q.htm");
        dv->deleteEntry(0);
    }
    const std::string before = readFile(at("c.wp"));
    FullFileSystem fs;
    Status st;
    auto dv = TDV::openExisting(at("c.wp"), "pw", &st, fs);
    ASSERT_TRUE(st.ok());
    st = dv->compact();
    EXPECT_EQ(st.code(), Code::refused);
    EXPECT_EQ(st.reason(), Reason::noFreeSpace) << st.message();
    dv.reset();
    EXPECT_EQ(readFile(at("c.wp")), before);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2);  // c.wp and p.htm: no half-written copy left behind
}

}  // namespace
}  // namespace pv

namespace pv {
namespace {

namespace stdfs = std::filesystem;

// The real file system, except that the first lock taken runs a hook first:
// another program acting between this one's open and its lock.
class BeforeLockFileSystem final : public pvtest::DelegatingFileSystem {
public:
    explicit BeforeLockFileSystem(std::function<void()> hook) : hook_(std::move(hook)) {}

    // Passes the calls on to the real handle and adds the hook to the locking. It holds a pointer
    // to the file system's hook, not a copy, so the hook runs once for all handles together; the
    // file system must therefore outlive them.
    class Handle final : public FileHandle {
    public:
        Handle(std::unique_ptr<FileHandle> real, std::function<void()>* hook)
            : real_(std::move(real)), hook_(hook) {}
        Status readAt(std::uint64_t o, void* b, std::size_t n) override {
            return real_->readAt(o, b, n);
        }
        Status readSome(std::uint64_t o, void* b, std::size_t n, std::size_t* g) override {
            return real_->readSome(o, b, n, g);
        }
        Status writeAt(std::uint64_t o, const void* b, std::size_t n) override {
            return real_->writeAt(o, b, n);
        }
        Status sync() override { return real_->sync(); }
        Status truncate(std::uint64_t l) override { return real_->truncate(l); }
        Status size(std::uint64_t* l) override { return real_->size(l); }
        Status lockExclusive() override {
            // The hook is cleared before it is called. When the engine opens the replaced file
            // again and locks that one, nothing more runs, and the second attempt can succeed.
            if (*hook_) std::exchange(*hook_, nullptr)();
            return real_->lockExclusive();
        }
        Status copyModeFrom(const std::string& p) override { return real_->copyModeFrom(p); }
        Status info(PathInfo* out) override { return real_->info(out); }

    private:
        std::unique_ptr<FileHandle> real_;
        std::function<void()>* hook_;
    };

    Status open(const std::string& p, const OpenOptions& o,
                std::unique_ptr<FileHandle>* out) override {
        // A failed open returns here, before the handle is wrapped, so a Handle always has a real
        // one behind it.
        PV_RETURN_IF_ERROR(real().open(p, o, out));
        *out = std::make_unique<Handle>(std::move(*out), &hook_);
        return {};
    }

private:
    std::function<void()> hook_;
};

// A compaction elsewhere renames a new file over the container between this
// engine's open and its lock: the engine must work on the new file, or its
// change goes into the unlinked old one and is lost.
TEST_F(EngineTest, FileReplacedBeforeTheLockIsOpenedAgain) {
    writeFile(at("p.htm"), pvtest::pattern(4000, 1));
    {
        auto dv = create();
        add(*dv, -1, at("p.htm"));
        add(*dv, -1, at("p.htm"), "q.htm");
        dv->deleteEntry(0);  // a gap, so that compaction has work
    }
    auto compactElsewhere = [&] {
        // This engine works on the real file system and ends with the lambda, which releases its
        // lock. Otherwise the engine under test would find the container in use.
        auto other = open();
        ASSERT_TRUE(other && other->compact().ok());
    };
    {
        BeforeLockFileSystem fs(compactElsewhere);
        Status st;
        auto dv = TDV::openExisting(at("c.wp"), "pw", &st, fs);
        ASSERT_TRUE(st.ok()) << st.message();
        ASSERT_TRUE(dv->addFolder(-1, "B").ok());
        ASSERT_TRUE(dv->flush().ok());
        dv.reset();
        auto again = open();
        // The folder is looked up through a fresh open by name. Searching in the first engine
        // would succeed even if the change had gone into the unlinked file.
        EXPECT_GE(again->directory().indexOfFolder("B"), 0) << "the change went to the old file";
    }
    // Recovery holds the lock as well: a pending backup reaches the new file.
    {
        auto dv = open();
        ASSERT_TRUE(dv->writeBackup().ok());  // left behind: the engine did not make it its own
        ASSERT_TRUE(dv->addFolder(-1, "Unsaved").ok());
        ASSERT_TRUE(dv->flush().ok());
    }
    ASSERT_TRUE(stdfs::exists(at("c.~wp")));
    // Runs after recovery has opened the container but before it holds the lock. By the time it
    // has the lock the backup is gone, so a decision made earlier would be out of date.
    BeforeLockFileSystem fs([&] {
        // The other program finishes the change it had under way and compacts.
        auto other = open();
        ASSERT_TRUE(other->deleteBackup().ok());
        ASSERT_TRUE(other->compact().ok());
    });
    RecoveryReport report;
    ASSERT_TRUE(recoverFromBackup(at("c.wp"), &report, fs).ok());
    EXPECT_FALSE(report.restored);
    // The backup was written before this folder was added, so restoring it would have removed the
    // folder.
    EXPECT_GE(open()->directory().indexOfFolder("Unsaved"), 0);
}

// Compaction renames a new file into place. Done at the link's name, that would replace the link
// with a regular file and leave the real container unchanged. The backup likewise has to stand
// beside the real file, so that it is found whichever name is used for opening.
TEST_F(EngineTest, ContainerOpenedThroughALinkStaysOneFile) {
    stdfs::create_directories(at("real"));
    writeFile(at("p.htm"), pvtest::pattern(3000, 1));
    {
        auto dv = create("real/c.wp");
        add(*dv, -1, at("p.htm"));
        add(*dv, -1, at("p.htm"), "q.htm");
        dv->deleteEntry(0);
    }
    stdfs::create_symlink(at("real/c.wp"), at("link.wp"));
    {
        auto dv = open("link.wp");
        EXPECT_EQ(dv->backupPath(), at("real/c.~wp"));
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
        ASSERT_TRUE(dv->compact().ok());
    }
    EXPECT_TRUE(stdfs::is_symlink(at("link.wp")));
    EXPECT_FALSE(stdfs::exists(at("link.~wp")));
    auto dv = open("real/c.wp");
    // The two entries are q.htm, which survived the deletion, and the folder added through the
    // link.
    EXPECT_EQ(dv->directory().count(), 2);
    EXPECT_EQ(dv->gapBytes(), 0u);
}

// Compaction puts a new file in place of the old one, so owner, group and mode have to be carried
// over, and other hard links to the old file would be cut off.
TEST_F(EngineTest, CompactionKeepsOwnerAndModeAndRefusesToSplitHardLinks) {
    writeFile(at("p.htm"), pvtest::pattern(3000, 1));
    {
        auto dv = create();
        add(*dv, -1, at("p.htm"));
        add(*dv, -1, at("p.htm"), "q.htm");
        dv->deleteEntry(0);
    }
    ASSERT_EQ(::chmod(at("c.wp").c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(at("c.wp").c_str(), &before), 0);
    // Changing the owner needs superuser rights. Without them the comparison below still runs, but
    // with the user's own ids.
    if (::geteuid() == 0) {
        // As the superuser compacting another user's container.
        ASSERT_EQ(::chown(at("c.wp").c_str(), 4321, 4322), 0);
        // Taken again so that the comparison uses the new owner and group.
        ASSERT_EQ(::stat(at("c.wp").c_str(), &before), 0);
    }
    ASSERT_TRUE(open()->compact().ok());
    struct stat after {};
    ASSERT_EQ(::stat(at("c.wp").c_str(), &after), 0);
    // A different inode number proves that a new file took the place. Without this check the ones
    // below would pass trivially if the file had been rewritten in place.
    EXPECT_NE(after.st_ino, before.st_ino) << "compaction no longer replaces the file";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);

    // A second name for the file: both names must keep naming one file.
    {
        auto dv = open();
        add(*dv, -1, at("p.htm"), "r.htm");
        // Leaves a gap, so that compaction would have to replace the file and meets the question
        // of the second name.
        dv->deleteEntry(dv->directory().indexOfName("/r.htm"));
    }
    // After a rename over c.wp, d.wp would still name the old file and the two would drift apart.
    // The refusal therefore comes before anything is changed, with the number of links as its
    // detail.
    stdfs::create_hard_link(at("c.wp"), at("d.wp"));
    const std::string bytes = readFile(at("c.wp"));
    Status st = open()->compact();
    EXPECT_EQ(st.code(), Code::refused);
    EXPECT_EQ(st.reason(), Reason::hardLinks) << st.message();
    EXPECT_EQ(st.detail(), "2");
    EXPECT_EQ(stdfs::hard_link_count(at("c.wp")), 2u);
    EXPECT_EQ(readFile(at("d.wp")), bytes);
}

// Whatever stands at the container's or the backup's name, the store neither
// blocks on it nor follows it, and says what is in the way.
TEST_F(EngineTest, NonFilesAtTheContainerOrBackupNameAreRefusedWithoutWaiting) {
    {
        auto dv = create();
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
    }
    // Opening a fifo for reading normally blocks until somebody opens it for writing, so a store
    // that opened it carelessly would hang here instead of failing. A folder can be opened for
    // reading but has no bytes to read.
    struct Case {
        std::string what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const std::string& p) { stdfs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // At the backup's name: every command would wait or fail on it.
        c.make(at("c.~wp"));
        Status st = recoverFromBackup(at("c.wp"));
        EXPECT_EQ(st.code(), Code::refused);
        EXPECT_NE(st.message().find(at("c.~wp")), std::string::npos) << st.message();
        // Opening must fail as well, although the container itself is intact: what stands at the
        // backup's name cannot be judged as a backup.
        EXPECT_FALSE(openStatus("c.wp").ok());
        stdfs::remove_all(at("c.~wp"));
        // At the container's name.
        c.make(at("x.wp"));
        EXPECT_EQ(openStatus("x.wp").code(), Code::refused);
        stdfs::remove_all(at("x.wp"));
    }
    // With both obstacles removed the container opens again, so the failures came from them and
    // not from damage done on the way.
    EXPECT_TRUE(openStatus("c.wp").ok());
}

TEST_F(EngineTest, DamagedEntryFailsTheOpen) {
    writeFile(at("p.htm"), pvtest::pattern(300, 1));
    {
        auto dv = create();
        add(*dv, -1, at("p.htm"));
    }
    const std::string good = readFile(at("c.wp"));
    // The payload is the page alone, so the directory starts at 35 + 300 = 335. This is also the
    // start of the page's record, to which the field positions below are added.
    const std::uint32_t dir = u32At(good, 9);
    struct Case {
        std::size_t field;
        std::uint32_t value;
    } cases[] = {
        {format::record::kOffset, 10},              // inside the header
        {format::record::kOffset, dir},             // starts where the directory does
        {format::record::kDataLength, 0x7FFFFFFF},  // runs past the payload
    };
    for (const Case& c : cases) {
        writeFile(at("c.wp"), good);
        patchU32(at("c.wp"), dir + c.field, c.value);
        const std::string before = readFile(at("c.wp"));
        EXPECT_EQ(openStatus("c.wp").code(), Code::damaged) << c.field << " " << c.value;
        EXPECT_EQ(readFile(at("c.wp")), before);
    }
}

// Removal goes by the exact form of the name: it must belong to this container and have the right
// kind of ending. Both other files come close and have to survive, since deleting them would
// destroy data that is not this engine's.
TEST_F(EngineTest, LeftoverOfAKilledCompactionIsRemovedAtTheNextOpen) {
    create().reset();
    writeFile(at("c.wp.compact-a1B2c3"), std::string(5000, 'x'));
    writeFile(at("c.wp.compact-keep"), "not ours: the name does not fit");
    writeFile(at("d.wp.compact-a1B2c3"), "another container's");
    auto dv = open();
    EXPECT_FALSE(stdfs::exists(at("c.wp.compact-a1B2c3")));
    EXPECT_TRUE(stdfs::exists(at("c.wp.compact-keep")));
    EXPECT_TRUE(stdfs::exists(at("d.wp.compact-a1B2c3")));
    // The removal is reported, once, and the notice names the file, so that the user learns what
    // disappeared.
    ASSERT_EQ(dv->notices().size(), 1u);
    EXPECT_EQ(dv->notices()[0].reason(), Reason::leftoverRemoved);
    EXPECT_NE(dv->notices()[0].subject().find("c.wp.compact-a1B2c3"), std::string::npos);
}

TEST_F(EngineTest, DirectoryNeverGrowsPastFourGiB) {
    create().reset();
    {
        auto dv = open();
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
        ASSERT_TRUE(dv->flush().ok());
    }
    // The directory sits so close to 4 GiB that one more record does not fit.
    const std::uint64_t offset = format::kMaxFileBytes - 2000;
    std::string record = readFile(at("c.wp")).substr(35, 1590);
    pvtest::cutFile(at("c.wp"), offset);
    patchBytes(at("c.wp"), offset, record);
    patchU32(at("c.wp"), 9, static_cast<std::uint32_t>(offset));
    auto dv = open();
    EXPECT_EQ(dv->addFolder(-1, "B").code(), Code::refused);
    int index = -1;
    // This path needs two new folders. The count below shows that neither stays behind after the
    // refusal.
    EXPECT_EQ(dv->ensureFolderPath(-1, "C/D/", &index).code(), Code::refused);
    EXPECT_EQ(dv->directory().count(), 1);
    ASSERT_TRUE(dv->flush().ok());
    EXPECT_LE(stdfs::file_size(at("c.wp")), format::kMaxFileBytes);
}

// Failures are told in terms of what the user chose, never of a temporary name.
class FailingFileSystem final : public pvtest::DelegatingFileSystem {
public:
    // The switches are read at each call, so a test can turn a failure on and off while the same
    // engine stays open.
    bool failCreate = false, failBackup = false, readOnlyDisk = false;
    Status open(const std::string& p, const OpenOptions& o,
                std::unique_ptr<FileHandle>* out) override {
        // Only the mode that creates a new file fails, so the container itself can still be opened
        // and read.
        if (failBackup && o.mode == OpenMode::createNew) {
            return Status::error(Code::ioError, "Cannot open \"" + p + "\": Permission denied");
        }
        if (readOnlyDisk && o.mode != OpenMode::readOnly) {
            return Status::error(Code::ioError, "Cannot open \"" + p + "\": Read-only file system");
        }
        return real().open(p, o, out);
    }
    Status createUnique(const std::string& prefix, std::string* p,
                        std::unique_ptr<FileHandle>* out) override {
        if (failCreate) {
            // The prefix handed in here is part of a temporary name. The engine has to put the
            // error into its own words before the user sees it.
            return Status::error(Code::ioError, Reason::cannotCreateBeside, prefix,
                                 "Permission denied");
        }
        return real().createUnique(prefix, p, out);
    }
};

// Walks through creating, copying, compacting, flushing and recovering, each with a failure of its
// own. The outer error names the chosen file, and the system's reason stays available as its
// cause.
TEST_F(EngineTest, MessagesNameWhatTheUserChose) {
    Status st;
    TDV::createNew(at("nodir/x.wp"), "pw", &st);
    EXPECT_EQ(st.reason(), Reason::folderMissing) << st.message();
    EXPECT_EQ(st.subject(), at("nodir/x.wp"));
    EXPECT_EQ(st.message().find(".new-"), std::string::npos) << st.message();

    {
        auto dv = create();
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
    }
    FailingFileSystem fs;
    fs.failCreate = true;
    auto dv = TDV::openExisting(at("c.wp"), "pw", &st, fs);
    ASSERT_TRUE(dv);
    st = dv->saveAs(at("copy.wp"));
    EXPECT_EQ(st.reason(), Reason::cannotWriteFile) << st.message();
    EXPECT_EQ(st.subject(), at("copy.wp"));
    ASSERT_NE(st.cause(), nullptr);
    EXPECT_EQ(st.cause()->detail(), "Permission denied");
    EXPECT_EQ(st.message().find(".part-"), std::string::npos) << st.message();
    st = dv->compact();
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.message().find(".compact-"), std::string::npos) << st.message();
    fs.failCreate = false;

    fs.failBackup = true;  // the folder may not be written
    ASSERT_TRUE(dv->addFolder(-1, "B").ok());
    st = dv->flush();
    EXPECT_EQ(st.reason(), Reason::cannotWriteBackup) << st.message();
    EXPECT_EQ(st.subject(), at("c.~wp"));
    // Switched off before the engine is destroyed, because the folder "B" is still pending and its
    // last write needs a backup.
    fs.failBackup = false;
    dv.reset();

    // A pending backup on a disk that may only be read.
    {
        auto w = open();
        ASSERT_TRUE(w->writeBackup().ok());  // stays: the engine did not make it its own
    }
    fs.readOnlyDisk = true;
    st = recoverFromBackup(at("c.wp"), nullptr, fs);
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.message().find(at("c.~wp")), std::string::npos) << st.message();
    EXPECT_NE(st.message().find("Read-only file system"), std::string::npos) << st.message();
    // The failed recovery must leave the backup in place, as a later attempt on a writable disk
    // still needs it.
    EXPECT_TRUE(stdfs::exists(at("c.~wp")));
}

}  // namespace
}  // namespace pv
