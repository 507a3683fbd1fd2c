// The JSON listings of ls, find and bookmarks, byte for byte against outputs
// recorded in tests/data/cli-json: scripts parse them, and the listing is
// written entry by entry, so every key order, indent and escape must stay as it
// was. PAGEVAULT_WRITE_GOLDEN=1 in the environment writes the recorded outputs
// instead of comparing (only ever from a build whose output is known good).

#include "cli_harness.h"
#include "legacy_container.h"

#include <cstdlib>
#include <filesystem>

namespace pvtest {
namespace {

namespace fs = std::filesystem;

// The recorded outputs name the container by this instead of the scratch folder.
constexpr char kScratchWord[] = "SCRATCH";

// Puts bytes into a fixed field of the record at index of a container made by
// rawContainer (the directory is its last count * 1590 bytes).
void patchRecord(std::string* container, std::size_t count, std::size_t index, std::size_t at,
                 const std::string& bytes) {
    const std::size_t record = container->size() - (count - index) * 1590;
    container->replace(record + at, bytes.size(), bytes);
}

struct Listing {
    const char* golden;             // file name below tests/data/cli-json
    std::vector<std::string> args;  // after the command word; "C" stands for the container
};

struct ContainerCase {
    const char* name;
    std::string file;  // the container's file name in the scratch folder
    std::vector<RawEntry> entries;
    std::vector<Listing> listings;
};

std::vector<RawEntry> nestedEntries() {
    return {
        {"Travel", true, {}, {}, {}, {}, "trips", {}},
        {"Travel/rome.htm", false, "<html>Rome</html>", {}, "rome.files", {}, "eternal", "Roma"},
        {"Travel/logo.gif", false, "GIF89a", "Travel/rome.htm", "rome.files", "img\\", {}, {}},
        {"Travel/a.css", false, "body{}", "Travel/rome.htm", "rome.files", {}, {}, {}},
        {"Travel/Italy", true, {}, {}, {}, {}, {}, {}},
        {"Travel/Italy/Venice", true, {}, {}, {}, {}, {}, "lagoon"},
        {"Travel/Italy/Venice/canal.htm", false, "<p>canal</p>", {}, "canal.files", {}, {}, {}},
        {"Travel/Italy/pisa.htm", false, "<p>tower</p>", {}, "pisa.files", {}, "leaning", {}},
        {"Archive", true, {}, {}, {}, {}, {}, {}},
        {"/top.htm", false, "<html>top</html>", {}, "top.files", {}, {}, {}},
        {"/notes.txt", false, "plain", {}, {}, {}, {}, "a memo"},
    };
}

// Names and notes a script must still read: quotes, backslashes, controls, C1
// controls, four-byte characters and bytes that are no UTF-8 at all.
std::vector<RawEntry> oddEntries() {
    return {
        {"q\"uote", true, {}, {}, {}, {}, "say \"hi\"", "tab\there"},
        {"q\"uote/back\\slash.htm", false, "x", {}, "back\\slash.files", {}, "\\", "\x01\x1f\x7f"},
        {"q\"uote/ctl\x01\x1b[2J.htm", false, "xy", {}, {}, {}, "line\nbreak\r", "\b\f"},
        {"/c1\xc2\x9b"
         "31m.htm",
         false,
         "xyz",
         {},
         {},
         {},
         "\xf0\x9f\x98\x80 smile",
         "\xe2\x80\xa8"},
        {"/caf\xe9.htm", false, "abcd", {}, "caf\xe9.files", {}, "\xff\xfe", "\xe4\xb8"},
        {"/cut\xe4\xb8.htm", false, "abcde", {}, {}, {}, "over\xc0\xaflong", "sur\xed\xa0\x80gate"},
        {"/x\x80.gif",
         false,
         "z",
         "/caf\xe9.htm",
         "caf\xe9.files",
         "img\\\x80",
         {},
         "\xf4\x90\x80\x80"},
    };
}

const std::vector<ContainerCase>& cases() {
    static const std::vector<ContainerCase> all = {
        {"empty",
         "c.wp",
         {},
         {{"empty-ls.json", {"ls", "C"}},
          {"empty-ls-all.json", {"ls", "C", "--all"}},
          {"empty-find.json", {"find", "C", "x"}},
          {"empty-bookmarks.json", {"bookmarks", "C"}}}},
        {"nested",
         "c.wp",
         nestedEntries(),
         {{"nested-ls.json", {"ls", "C"}},
          {"nested-ls-travel.json", {"ls", "C", "Travel"}},
          {"nested-ls-all.json", {"ls", "C", "--all"}},
          {"nested-ls-italy-all.json", {"ls", "C", "Travel/Italy", "--all"}},
          {"nested-find.json", {"find", "C", "I"}},
          {"nested-find-folders.json", {"find", "C", "i", "--folders"}},
          {"nested-find-items.json", {"find", "C", ".HTM", "--items"}},
          {"nested-bookmarks.json", {"bookmarks", "C"}}}},
        {"codepage",
         "c.wp",
         legacyEntries({"\xC2\xC3\xD0\xD0", "\xC2\xDE\xC2\xED.htm", "\xC2\xDE\xC2\xED.files",
                        "\xCD\xBC\xC6\xAC", "\xB9\xC5\xB3\xC7", "\xB6\xB7\xCA\xDE\xB3\xA1"}),
         {{"codepage-ls-all-gbk.json", {"ls", "C", "--all", "--codepage", "936"}},
          {"codepage-ls-folder-gbk.json",
           {"ls", "C", "\xe6\x97\x85\xe8\xa1\x8c", "--codepage", "GBK"}},
          {"codepage-find-gbk.json", {"find", "C", "\xe7\xbd\x97", "--codepage", "936"}},
          {"codepage-bookmarks-gbk.json", {"bookmarks", "C", "--codepage", "936"}},
          {"codepage-ls-all-default.json", {"ls", "C", "--all"}},
          {"codepage-bookmarks-utf8.json", {"bookmarks", "C", "--codepage=UTF-8"}}}},
        {"odd",
         "odd\xff\xe4\xb8.wp",
         oddEntries(),
         {{"odd-ls.json", {"ls", "C", "--codepage=UTF-8"}},
          {"odd-ls-all.json", {"ls", "C", "--all", "--codepage=UTF-8"}},
          {"odd-ls-all-default.json", {"ls", "C", "--all"}},
          {"odd-ls-folder.json", {"ls", "C", "q\"uote", "--codepage=UTF-8"}},
          {"odd-find.json", {"find", "C", ".htm", "--codepage=UTF-8"}},
          {"odd-find-text.json", {"find", "C", "\xff\\\"", "--codepage=UTF-8"}},
          {"odd-bookmarks.json", {"bookmarks", "C", "--codepage=UTF-8"}}}},
    };
    return all;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class JsonListingTest : public CliTest, public ::testing::WithParamInterface<ContainerCase> {
protected:
    void SetUp() override {
        // The code page of a container that is not UTF-8 follows the locale.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(JsonListingTest, MatchesTheRecordedOutputByteForByte) {
    const ContainerCase& c = GetParam();
    const std::string path = at(c.file);
    std::string bytes = rawContainer("secret", c.entries);
    if (std::string(c.name) == "odd") {
        // Fixed fields are shown as stored, whatever their bytes.
        const std::size_t n = c.entries.size();
        patchRecord(&bytes, n, 0, 266, "2024\xff\"\\\x01");
        patchRecord(&bytes, n, 1, 274, "\xe4\xb8\xad\xe6\x96\x87\x0a\x7f");
        patchRecord(&bytes, n, 2, 290, "\xc3");
    }
    writeFile(path, bytes);
    const bool record = std::getenv("PAGEVAULT_WRITE_GOLDEN") != nullptr;
    for (const Listing& listing : c.listings) {
        SCOPED_TRACE(listing.golden);
        std::vector<std::string> args = listing.args;
        for (std::string& a : args) {
            if (a == "C") a = path;
        }
        args.push_back("--json");
        const CliResult r = cli(args);
        ASSERT_EQ(r.status, 0) << r;
        const std::string out = replaceAll(r.out, scratch_.path(), kScratchWord);
        const std::string golden = std::string(PAGEVAULT_TEST_DATA) + "/cli-json/" + listing.golden;
        if (record) {
            fs::create_directories(fs::path(golden).parent_path());
            writeFile(golden, out);
            continue;
        }
        ASSERT_TRUE(fs::exists(golden));
        EXPECT_EQ(out, readFile(golden));
        // Still one JSON document a script can read.
        EXPECT_TRUE(nlohmann::json::accept(r.out));
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, JsonListingTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvtest
