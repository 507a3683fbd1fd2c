// Creating, opening, flushing, copying, compacting and re-passwording containers.

#include "delegating_fs.h"
#include "store/format.h"
#include "store_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pv {
namespace {

using pvtest::patchBytes;
using pvtest::patchU32;
using pvtest::readFile;
using pvtest::writeFile;

class EngineTest : public pvtest::StoreTest {};

std::uint32_t u32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return v;
}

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
    ASSERT_EQ(bytes.size(), 6105u);
    EXPECT_EQ(u32At(bytes, 9), 1335u);
    EXPECT_EQ(u32At(bytes, 13), 3u);
    EXPECT_EQ(bytes.substr(35, 1000), pvtest::pattern(1000, 1));
    EXPECT_EQ(bytes.substr(1035, 300), pvtest::pattern(300, 2));
    const std::size_t rec[3] = {1335, 1335 + 1590, 1335 + 2 * 1590};
    EXPECT_EQ(bytes.substr(rec[0], 7), std::string("Travel\0", 7));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[rec[0] + 256]), 99);
    EXPECT_EQ(u32At(bytes, rec[0] + 258), 35u);
    EXPECT_EQ(bytes.substr(rec[0] + 266, 8), "20020801");
    EXPECT_EQ(bytes.substr(rec[1], 16), std::string("Travel/rome.htm\0", 16));
    EXPECT_EQ(u32At(bytes, rec[1] + 258), 35u);
    EXPECT_EQ(u32At(bytes, rec[1] + 262), 1000u);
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
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
    }
    const std::string good = readFile(at("c.wp"));
    writeFile(at("upper.wp"), "WEBPG" + good.substr(5));
    writeFile(at("other.wp"), "ZIPxx" + good.substr(5));
    writeFile(at("short.wp"), good.substr(0, 34));
    writeFile(at("empty.wp"), "");
    writeFile(at("count.wp"), good);
    patchU32(at("count.wp"), 13, 65537);
    writeFile(at("past.wp"), good);
    patchU32(at("past.wp"), 13, 2);  // two records, only one in the file
    writeFile(at("low.wp"), good);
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
    for (const auto& c : cases) {
        const std::string before = std::filesystem::exists(at(c.file)) ? readFile(at(c.file)) : "";
        Status st = openStatus(c.file, c.pass);
        EXPECT_EQ(st.code(), c.code) << c.file << " / " << c.pass << ": " << st.message();
        if (!st.ok() && std::filesystem::exists(at(c.file))) {
            EXPECT_EQ(readFile(at(c.file)), before) << c.file << " changed by a failed open";
        }
    }
}

TEST_F(EngineTest, ZeroEntriesIgnoreTheStoredOffset) {
    create().reset();
    patchU32(at("c.wp"), 9, 5000);
    writeFile(at("p.htm"), "page");
    auto dv = open();
    EXPECT_EQ(dv->header().directoryOffset, 35u);
    add(*dv, -1, at("p.htm"));
    EXPECT_EQ(dv->directory().items(0).offset(), 35u);
}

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
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(openStatus("c.wp").code(), Code::inUse);
    ::close(fd);
    EXPECT_EQ(openStatus("c.wp").code(), Code::ok);
}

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

TEST_F(EngineTest, PasswordChangeReachesTheFileAtTheNextFlush) {
    auto dv = create();
    EXPECT_EQ(dv->setPassword("  new  ").code(), Code::ok);
    EXPECT_EQ(dv->setPassword("elevenbytes").code(), Code::refused);
    ASSERT_TRUE(dv->flush().ok());
    dv.reset();
    EXPECT_EQ(openStatus("c.wp", "pw").code(), Code::wrongPassword);
    EXPECT_EQ(openStatus("c.wp", "new").code(), Code::ok);
}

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
    EXPECT_GT(dv->gapBytes(), 1000u);

    ASSERT_TRUE(dv->compact().ok());
    EXPECT_EQ(dv->gapBytes(), 0u);
    const std::uint64_t expected = 35 + 1001 + 77 + 1002 + 3 * 1590;
    EXPECT_EQ(std::filesystem::file_size(at("c.wp")), expected);
    // The engine keeps working on the compacted file, and it holds the lock.
    EXPECT_EQ(openStatus("c.wp").code(), Code::inUse);
    std::filesystem::create_directories(at("out"));
    ASSERT_TRUE(dv->extractItem(dv->directory().indexOfName("/p1.htm"), at("out/p1.htm")).ok());
    EXPECT_EQ(readFile(at("out/p1.htm")), pvtest::pattern(1001, 1));
    EXPECT_EQ(readFile(at("out/p1.files/a.css")), pvtest::pattern(77, 9));
    dv.reset();
    auto again = open();
    EXPECT_EQ(again->directory().count(), 3);
    EXPECT_EQ(again->directory().items(0).offset(), 35u);
}

TEST_F(EngineTest, CompactWithoutGapsOnlyDropsTheStaleTail) {
    writeFile(at("p.htm"), "page");
    auto dv = create();
    add(*dv, -1, at("p.htm"));
    ASSERT_TRUE(dv->flush().ok());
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
    ASSERT_TRUE(dv->saveAs(at("copy.wp")).ok());
    EXPECT_EQ(readFile(at("copy.wp")), readFile(at("c.wp")));
    ASSERT_TRUE(dv->addFolder(-1, "Later").ok());
    ASSERT_TRUE(dv->flush().ok());
    EXPECT_NE(readFile(at("copy.wp")), readFile(at("c.wp")));
    EXPECT_EQ(dv->saveAs(at("c.wp")).code(), Code::refused);
    EXPECT_EQ(dv->saveAs(dir_.path() + "/./c.wp").code(), Code::refused);
    // No temporary file is left beside the copy.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 3);  // c.wp, copy.wp, p.htm
}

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
    EXPECT_TRUE(dv->addFolder(-1, "last").ok());
    EXPECT_EQ(dv->addFolder(-1, "one too many").code(), Code::refused);
    ASSERT_TRUE(dv->flush().ok());
    dv.reset();
    EXPECT_EQ(open()->directory().count(), static_cast<int>(format::kMaxEntries));
}

TEST_F(EngineTest, SizeLimitRefusesAFileThatWouldReachFourGiB) {
    // A sparse container whose directory already sits just below 4 GiB.
    create().reset();
    const std::uint64_t offset = 0xFFFF0000ull;
    {
        auto dv = open();
        ASSERT_TRUE(dv->addFolder(-1, "A").ok());
        ASSERT_TRUE(dv->flush().ok());
    }
    std::string record = readFile(at("c.wp")).substr(35, 1590);
    pvtest::cutFile(at("c.wp"), offset);
    patchBytes(at("c.wp"), offset, record);
    patchU32(at("c.wp"), 9, static_cast<std::uint32_t>(offset));
    writeFile(at("p.htm"), std::string(70000, 'x'));
    auto dv = open();
    TDV::AddFileArgs a;
    a.sourcePath = at("p.htm");
    EXPECT_EQ(dv->addFile(a).code(), Code::refused);
    EXPECT_EQ(dv->directory().count(), 1);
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
    Status open(const std::string& path, const OpenOptions& options,
                std::unique_ptr<FileHandle>* out) override {
        if (options.mode != OpenMode::readOnly) {
            return Status::error(Code::ioError, "Permission denied");
        }
        return real().open(path, options, out);
    }
    Status createUnique(const std::string&, std::string*, std::unique_ptr<FileHandle>*) override {
        return Status::error(Code::ioError, "Permission denied");
    }
};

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
    EXPECT_NE(st.message().find("free"), std::string::npos) << st.message();
    dv.reset();
    EXPECT_EQ(readFile(at("c.wp")), before);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2);  // c.wp and p.htm: no half-written copy left behind
}

}  // namespace
}  // namespace pv
