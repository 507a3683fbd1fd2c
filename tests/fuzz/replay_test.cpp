// Replays the fuzzing corpus and every input that once crashed the store.

#include "fuzz_body.h"
#include "test_util.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryInputIsReadWithoutHarm) {
    pvtest::ScratchDir scratch;
    int inputs = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(PAGEVAULT_TEST_DATA) / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().filename() == "README.md") continue;
            SCOPED_TRACE(e.path().string());
            std::ifstream in(e.path(), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            pvfuzz::exercise(bytes.data(), bytes.size(), scratch.path());
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "the corpus is missing";
}

}  // namespace
