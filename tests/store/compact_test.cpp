// Compacting containers whose entries share stored bytes, and what a
// compaction makes sure of before its new file replaces the container.

#include "delegating_fs.h"
#include "legacy_container.h"
#include "store/check.h"
#include "store/format.h"
#include "store_fixture.h"

#include <filesystem>
#include <functional>
#include <map>
#include <span>

namespace pv {
namespace {

using pvtest::readFile;
using pvtest::writeFile;

// Where an entry's stored bytes lie, counted from the start of the payload.
struct Stored {
    std::uint32_t from, length;
};

// A container, crafted as another program could write it, whose one payload
// is named by the entries "/e0", "/e1", ... each at the bytes given.
std::string sharingContainer(const std::string& payload, const std::vector<Stored>& stored) {
    std::vector<pvtest::RawEntry> entries;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        pvtest::RawEntry e;
        e.name = "/e" + std::to_string(i);
        entries.push_back(e);
    }
    entries[0].payload = payload;
    std::string file = pvtest::rawContainer("pw", entries);
    const std::uint64_t directory = format::kHeaderSize + payload.size();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::uint64_t record = directory + i * format::kRecordSize;
        using pvtest::raw_detail::putLE;
        putLE<std::uint32_t>(file, record + format::record::kOffset,
                             static_cast<std::uint32_t>(format::kHeaderSize) + stored[i].from);
        putLE<std::uint32_t>(file, record + format::record::kDataLength, stored[i].length);
        putLE<std::int32_t>(file, record + format::record::kFileSize,
                            static_cast<std::int32_t>(stored[i].length));
    }
    return file;
}

class CompactTest : public pvtest::StoreTest {
protected:
    std::string bytesOf(TDV& dv, int index) {
        std::string bytes;
        EXPECT_TRUE(dv.readItem(index, [&](std::span<const char> b) {
                          bytes.append(b.data(), b.size());
                          return Status();
                      }).ok());
        return bytes;
    }

    std::vector<Problem> problems() {
        std::vector<Problem> found;
        EXPECT_TRUE(checkContainer(at("c.wp"), "pw", &found).ok());
        return found;
    }

    bool leftoverBeside() const {
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            if (e.path().filename().string().starts_with("c.wp.")) return true;
        }
        return false;
    }
};

// Entries naming the same bytes, or bytes inside each other's, keep sharing
// them: each byte is copied once, so the new file is never larger than the
// bytes the entries name (their sum may pass the 4 GiB the format's offsets
// reach), and each entry reads what it read before.
TEST_F(CompactTest, EntriesThatShareBytesKeepSharingThemAndEachByteIsCopiedOnce) {
    struct Case {
        const char* what;
        std::string payload;
        std::vector<Stored> stored;
        std::uint64_t distinct;  // bytes named by at least one entry
    };
    std::vector<Stored> oneRegion(1000, Stored{1000, 4'300'000});
    const Case cases[] = {
        {"one region named by every entry, past 4 GiB in sum", pvtest::pattern(4'301'500, 1),
         oneRegion, 4'300'000},
        // [0,100) holds [10,20) and [50,60), and [90,150) reaches past it.
        {"nested, partial and equal ranges between gaps",
         pvtest::pattern(2000, 2),
         {{0, 100}, {10, 10}, {50, 10}, {90, 60}, {300, 100}, {300, 100}, {600, 100}, {1990, 10}},
         360},
        {"a range inside one that follows it in the directory",
         pvtest::pattern(1000, 3),
         {{500, 10}, {400, 200}, {0, 50}, {450, 0}},
         250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(at("c.wp"), sharingContainer(c.payload, c.stored));
        const std::size_t shared = problems().size();
        ASSERT_GT(shared, 0u);
        {
            // What a compaction would reclaim counts shared bytes once.
            auto before = open();
            EXPECT_EQ(before->liveBytes(), c.distinct);
            EXPECT_EQ(before->gapBytes(), c.payload.size() - c.distinct);
        }

        ASSERT_TRUE(open()->compact().ok());
        const std::uint64_t records = c.stored.size() * format::kRecordSize;
        EXPECT_EQ(std::filesystem::file_size(at("c.wp")),
                  format::kHeaderSize + c.distinct + records);
        EXPECT_FALSE(leftoverBeside());
        // The sharing is kept, and nothing else is wrong.
        const std::vector<Problem> after = problems();
        ASSERT_EQ(after.size(), shared);
        for (const Problem& p : after) {
            EXPECT_NE(p.text.find("shares stored bytes"), std::string::npos) << p.text;
        }
        auto dv = open();
        ASSERT_EQ(dv->directory().count(), static_cast<int>(c.stored.size()));
        // Entries that named one range name one range still; each is read once.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> placed;
        for (int i = 0; i < dv->directory().count(); ++i) {
            const Stored s = c.stored[static_cast<std::size_t>(i)];
            const std::uint32_t offset = dv->directory().items(i).offset();
            const auto [where, fresh] = placed.emplace(std::pair{s.from, s.length}, offset);
            EXPECT_EQ(where->second, offset) << "entry " << i;
            if (fresh) {
                EXPECT_TRUE(bytesOf(*dv, i) == c.payload.substr(s.from, s.length)) << "entry " << i;
            }
        }
    }
}

// A disk that does not keep what it was given: the new file is read back
// before it replaces the container, so the container stays as it was, the new
// file goes, and the engine goes on with the container.
class LyingDisk final : public pvtest::DelegatingFileSystem {
public:
    // Changes the bytes of a write to the new file before they reach it.
    using Damage = std::function<void(std::uint64_t offset, std::string* bytes)>;
    explicit LyingDisk(Damage damage) : damage_(std::move(damage)) {}

    class Handle final : public FileHandle {
    public:
        Handle(std::unique_ptr<FileHandle> real, const Damage* damage)
            : real_(std::move(real)), damage_(damage) {}
        Status readAt(std::uint64_t o, void* b, std::size_t n) override {
            return real_->readAt(o, b, n);
        }
        Status readSome(std::uint64_t o, void* b, std::size_t n, std::size_t* g) override {
            return real_->readSome(o, b, n, g);
        }
        Status writeAt(std::uint64_t o, const void* b, std::size_t n) override {
            std::string bytes(static_cast<const char*>(b), n);
            (*damage_)(o, &bytes);
            return real_->writeAt(o, bytes.data(), bytes.size());
        }
        Status sync() override { return real_->sync(); }
        Status truncate(std::uint64_t l) override { return real_->truncate(l); }
        Status size(std::uint64_t* l) override { return real_->size(l); }
        Status lockExclusive() override { return real_->lockExclusive(); }
        Status copyModeFrom(const std::string& p) override { return real_->copyModeFrom(p); }
        Status info(PathInfo* out) override { return real_->info(out); }

    private:
        std::unique_ptr<FileHandle> real_;
        const Damage* damage_;
    };

    Status createUnique(const std::string& prefix, std::string* p,
                        std::unique_ptr<FileHandle>* out) override {
        PV_RETURN_IF_ERROR(real().createUnique(prefix, p, out));
        *out = std::make_unique<Handle>(std::move(*out), &damage_);
        return {};
    }

private:
    Damage damage_;
};

TEST_F(CompactTest, ANewFileThatDoesNotReadBackNeverReplacesTheContainer) {
    writeFile(at("p.htm"), pvtest::pattern(1000, 1));
    writeFile(at("p.files/a.css"), pvtest::pattern(77, 2));
    writeFile(at("q.htm"), pvtest::pattern(500, 3));
    {
        auto dv = create();
        add(*dv, -1, at("q.htm"));
        add(*dv, -1, at("p.htm"));
        dv->deleteEntry(0);  // a gap, so that compaction moves every entry
    }
    const std::string before = readFile(at("c.wp"));
    // The directory is the one write of whole records.
    auto records = [](const std::string& b) {
        return !b.empty() && b.size() % format::kRecordSize == 0;
    };
    const struct {
        const char* what;
        LyingDisk::Damage damage;
    } cases[] = {
        {"the header is lost",
         [](std::uint64_t offset, std::string* b) {
             if (offset == 0) b->assign(b->size(), '\0');
         }},
        {"a byte of a name comes back changed",
         [&](std::uint64_t, std::string* b) {
             if (records(*b)) (*b)[b->size() - format::kRecordSize + 3] ^= 1;
         }},
        {"an entry's offset comes back changed",
         [&](std::uint64_t, std::string* b) {
             if (records(*b)) (*b)[format::record::kOffset + 1] ^= 0x40;
         }},
        {"the last record is lost",
         [&](std::uint64_t, std::string* b) {
             if (records(*b)) b->resize(b->size() - format::kRecordSize);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(at("c.wp"), before);
        LyingDisk disk(c.damage);
        Status st;
        auto dv = TDV::openExisting(at("c.wp"), "pw", &st, disk);
        ASSERT_TRUE(st.ok()) << st.message();
        st = dv->compact();
        EXPECT_EQ(st.reason(), Reason::compactedUnsound) << st.message();
        EXPECT_EQ(st.subject(), at("c.wp"));
        EXPECT_TRUE(readFile(at("c.wp")) == before);
        EXPECT_FALSE(leftoverBeside());
        // The engine still reads the container it had.
        EXPECT_EQ(bytesOf(*dv, dv->directory().indexOfName("/a.css")), pvtest::pattern(77, 2));
        dv.reset();
        EXPECT_TRUE(readFile(at("c.wp")) == before);
    }
}

}  // namespace
}  // namespace pv
