#pragma once
// What the fuzzer does with one input, shared with the test that replays the
// corpus: the bytes are opened as a container and as a backup file, and the
// store's readers run over them. Nothing may crash, hang or write outside the
// scratch folder: every file the readers are asked to write goes below it.

#include "store/status.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pvfuzz {

// What the readers made of one container file.
struct ReadOutcome {
    pv::Code check = pv::Code::ok;     // checkContainer
    int problems = 0;                  // the problems it found
    pv::Code open = pv::Code::ok;      // opening with the password
    int entries = 0;                   // directory entries, once open
    int items = 0;                     // main items among the first 64 entries
    int extracted = 0;                 // of those, written by extractItem
    int refused = 0;                   // of those, refused (Code::refused)
    pv::Code exported = pv::Code::ok;  // exportDirectory of the whole container
    int exportWritten = 0;
    int exportSkipped = 0;
};

struct Outcome {
    ReadOutcome container;             // the input as a container
    pv::Code recovery = pv::Code::ok;  // the input as the backup of a sound container
    bool restored = false;             // recovery put the backup's directory back
    bool discarded = false;            // recovery removed the backup unused
    ReadOutcome recovered;             // the sound container afterwards, when recovery succeeded
};

// One line, "open=ok entries=3 ... | recovery=damaged", for the replay test's
// table of expected outcomes.
std::string describe(const Outcome& outcome);

// scratch: a folder of the caller's; exercise works in scratch/input, which it
// empties first, and makes scratch/seed once.
Outcome exercise(const std::uint8_t* data, std::size_t size, const std::string& scratch);

}  // namespace pvfuzz
