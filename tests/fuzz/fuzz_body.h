#pragma once
// What the fuzzer does with one input, shared with the test that replays the
// corpus: the bytes are opened as a container and as a backup file, and the
// store's readers run over them. Nothing may crash, hang or write outside the
// scratch folder.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pvfuzz {

// scratch: a folder of the caller's, emptied and reused for each input.
void exercise(const std::uint8_t* data, std::size_t size, const std::string& scratch);

}  // namespace pvfuzz
