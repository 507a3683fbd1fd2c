// The integrity check on sound and broken containers.

#include "store/check.h"

#include "store/format.h"
#include "store_fixture.h"

namespace pv {
namespace {

using pvtest::patchU32;
using pvtest::writeFile;

// Starts each test with a flushed container c.wp of three entries: a page, its companion a.gif and
// a second page without companions. The members are public because the damage lambdas reach them
// through a CheckTest&, which protected access from a derived test class does not allow.
class CheckTest : public pvtest::StoreTest {
public:
    void SetUp() override {
        writeFile(at("web/p.htm"), pvtest::pattern(1000, 1));
        writeFile(at("web/p.files/a.gif"), pvtest::pattern(100, 2));
        writeFile(at("web/q.htm"), pvtest::pattern(500, 3));
        auto dv = create();
        add(*dv, -1, at("web/p.htm"));  // entries 0 and 1
        add(*dv, -1, at("web/q.htm"));  // entry 2
        ASSERT_TRUE(dv->flush().ok());
        directoryOffset_ = dv->header().directoryOffset;
    }

    std::string file() const { return at("c.wp"); }

    // Position in the file of a field of entry i. The index is widened first so that the product
    // is computed in 64 bits.
    std::uint64_t record(int i, std::size_t field) const {
        return directoryOffset_ + std::uint64_t(i) * format::kRecordSize + field;
    }

    // Damage comes back as problems while the status stays ok; another code means the check itself
    // could not run. EXPECT is used because ASSERT cannot leave a function that returns a value.
    std::vector<Problem> check(Code expected = Code::ok) {
        std::vector<Problem> problems;
        Status st = checkContainer(at("c.wp"), "pw", &problems);
        EXPECT_EQ(st.code(), expected) << st.message();
        return problems;
    }

    std::uint32_t directoryOffset_ = 0;
};

TEST_F(CheckTest, SoundContainerHasNoProblems) {
    EXPECT_TRUE(check().empty());
}

TEST_F(CheckTest, EachKindOfDamageIsReportedForItsEntry) {
    struct Case {
        std::string what;
        std::function<void(CheckTest&)> damage;
        // The entry that at least one reported problem must name; further problems are allowed.
        int index;
    } cases[] = {
        {"bytes past the data area",
         [](CheckTest& t) {
             patchU32(t.file(), t.record(2, format::record::kOffset), t.directoryOffset_);
         },
         2},
        {"bytes inside the header",
         [](CheckTest& t) { patchU32(t.file(), t.record(0, format::record::kOffset), 3); }, 0},
        {"overlapping ranges",
         [](CheckTest& t) { patchU32(t.file(), t.record(2, format::record::kOffset), 35 + 900); },
         1},
        // p.htm [35, 1035) holds a.gif at [45, 145) and q.htm at [535, 1035):
        // q.htm overlaps p.htm, which is not its neighbour in offset order.
        {"an overlap with an entry before the one before",
         [](CheckTest& t) {
             patchU32(t.file(), t.record(1, format::record::kOffset), 35 + 10);
             // Comparing neighbours alone would test 535 against a.gif's end at 145 and miss the
             // overlap.
             patchU32(t.file(), t.record(2, format::record::kOffset), 35 + 500);
         },
         2},
        {"companion without its page",
         [](CheckTest& t) {
             pvtest::patchBytes(t.file(), t.record(1, format::record::kOwner), "/gone.htm");
         },
         1},
        // "/q.htm" becomes "/p.htm": a delete of one would take both.
        {"two items of one name",
         [](CheckTest& t) {
             // Only two bytes are replaced, so the rest of the stored name, ".htm", stays.
             pvtest::patchBytes(t.file(), t.record(2, format::record::kName), "/p");
         },
         2},
        {"two pages keeping their companion files in one folder",
         [](CheckTest& t) {
             pvtest::patchBytes(t.file(), t.record(2, format::record::kCompanionFolder), "p");
         },
         2},
        {"companion path that climbs out",
         [](CheckTest& t) {
             // The explicit length keeps the zero byte, which ends the field's text right after
             // the patch.
             pvtest::patchBytes(t.file(), t.record(1, format::record::kCompanionPath),
                                std::string("..\\\0", 4));
         },
         1},
        {"companion path that starts at the top",
         [](CheckTest& t) {
             pvtest::patchBytes(t.file(), t.record(1, format::record::kCompanionPath),
                                std::string("\\x\\\0", 4));
         },
         1},
        {"companion folder that climbs out",
         [](CheckTest& t) {
             pvtest::patchBytes(t.file(), t.record(1, format::record::kCompanionFolder),
                                std::string("..\0", 3));
         },
         1},
        {"page whose companion folder climbs out",
         [](CheckTest& t) {
             pvtest::patchBytes(t.file(), t.record(0, format::record::kCompanionFolder),
                                std::string("..\0", 3));
         },
         0},
    };
    const std::string sound = pvtest::readFile(at("c.wp"));
    for (const auto& c : cases) {
        // Restores the container, so that damage does not add up from case to case.
        writeFile(at("c.wp"), sound);
        c.damage(*this);
        const auto problems = check();
        // Stops the test on an empty list, since the message below reads problems[0].
        ASSERT_FALSE(problems.empty()) << c.what;
        bool found = false;
        for (const auto& p : problems) found = found || p.index == c.index;
        EXPECT_TRUE(found) << c.what << ": " << problems[0].text;
    }
}

TEST_F(CheckTest, DirectoryOutsideTheFileIsAProblemNotACrash) {
    // So small a file cannot hold 4000 records. The single problem has index -1 because it belongs
    // to no entry.
    patchU32(at("c.wp"), format::header::kEntryCount, 4000);
    auto problems = check();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].index, -1);
    // The largest 32-bit count: multiplied by the record size it would wrap in 32 bits, and read
    // as signed it is -1, so neither form may pass for a directory that fits.
    patchU32(at("c.wp"), format::header::kEntryCount, 0xFFFFFFFFu);
    EXPECT_EQ(check().size(), 1u);
}

TEST_F(CheckTest, WrongPasswordAndOtherFilesAreNotChecked) {
    std::vector<Problem> problems;
    EXPECT_EQ(checkContainer(at("c.wp"), "nope", &problems).code(), Code::wrongPassword);
    // Five bytes are fewer than the 35 that come before the first entry's data, so there is no
    // complete header to read.
    writeFile(at("x.wp"), "hello");
    EXPECT_EQ(checkContainer(at("x.wp"), "pw", &problems).code(), Code::notContainer);
}

}  // namespace
}  // namespace pv
