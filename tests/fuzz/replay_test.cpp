// Replays the fuzzing corpus and every input that once broke the store, and
// holds each to the outcome tests/data/fuzz-outcomes.txt expects of it.

#include "fuzz_body.h"
#include "test_util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = PAGEVAULT_TEST_DATA;
const fs::path kTable = kData / "fuzz-outcomes.txt";

// The table: "folder/file" -> its outcome line (see describe in fuzz_body.h).
std::map<std::string, std::string> expectedOutcomes() {
    std::map<std::string, std::string> table;
    std::ifstream in(kTable);
    EXPECT_TRUE(in) << "cannot read " << kTable;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream words(line);
        std::string file;
        words >> file;
        std::string outcome;
        std::getline(words >> std::ws, outcome);
        EXPECT_TRUE(table.emplace(file, outcome).second) << file << " is in the table twice";
    }
    return table;
}

// Every folder, file and link below root but outside skip, with a file's size
// and hash: what a reader wrote anywhere else shows as a difference.
std::vector<std::string> treeOutside(const fs::path& root, const fs::path& skip) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        std::string line = fs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            line += " -> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            const std::string bytes = pvtest::readFile(it->path().string());
            line += ": " + std::to_string(bytes.size()) + " bytes, " +
                    std::to_string(std::hash<std::string>{}(bytes));
        } else {
            line += "/";
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FuzzCorpus, EveryInputHasItsExpectedOutcomeAndWritesOnlyInItsScratchFolder) {
    const std::map<std::string, std::string> expected = expectedOutcomes();
    pvtest::ScratchDir root;
    // The readers work a few folders down, so that a stored name climbing out
    // of their folder lands beside a sentinel file, where the snapshot sees it.
    const fs::path scratch = fs::path(root.path()) / "a" / "b" / "c" / "scratch";
    const fs::path input = scratch / "input";  // what exercise writes
    fs::create_directories(scratch);
    pvtest::writeFile(root / "sentinel", "left alone");
    // Inside input: the input as c.wp, the sound container d.wp with the input
    // as its backup, and what extraction and export wrote (out, out2).
    const std::set<std::string> written = {"c.wp", "d.wp", "d.~wp", "out", "out2"};

    std::set<std::string> seen;
    for (const char* folder : {"corpus", "regressions"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(kData / folder)) {
            if (e.path().filename() != "README.md") files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string name = std::string(folder) + "/" + file.filename().string();
            SCOPED_TRACE(name);
            seen.insert(name);
            std::ifstream in(file, std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
            const std::vector<std::string> before = treeOutside(root.path(), input);
            const std::string outcome =
                pvfuzz::describe(pvfuzz::exercise(bytes.data(), bytes.size(), scratch.string()));

            const auto it = expected.find(name);
            if (it == expected.end()) {
                ADD_FAILURE() << name << " has no expected outcome in " << kTable
                              << "; after checking that it is sound, add the line\n"
                              << name << "  " << outcome;
            } else {
                EXPECT_EQ(outcome, it->second);
            }
            EXPECT_EQ(treeOutside(root.path(), input), before) << "written outside " << input;
            for (const auto& e : fs::directory_iterator(input)) {
                // A backup that is not applied is kept aside beside it, not removed.
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(written.count(name) || name.rfind("d.~wp.stale-", 0) == 0)
                    << e.path() << " written beside the extraction and export folders";
            }
        }
    }
    EXPECT_FALSE(seen.empty()) << "the corpus is missing";
    for (const auto& [name, outcome] : expected) {
        EXPECT_TRUE(seen.count(name)) << name << " is in " << kTable << " but not on disk";
    }
}

}  // namespace
