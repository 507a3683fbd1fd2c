// libFuzzer entry: build with the fuzz preset (clang) and run, for example,
//   build-fuzz/tests/fuzz/container_fuzzer tests/data/corpus -max_total_time=60
#include "fuzz_body.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string scratch = [] {
        std::string tmpl = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/pagevault-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    pvfuzz::exercise(data, size, scratch);
    return 0;
}
