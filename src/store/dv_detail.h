#pragma once
// Helpers shared by the units of the engine (dv*.cpp); not for other layers.

#include "file.h"
#include "status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pv {
class TDVDirectory;
}

namespace pv::dv_internal {

// The format's limits reached: no more entries, or the 4 GiB end.
Status entryLimit();
Status sizeLimit();

// A file written aside and renamed into place could not be created: the
// message names the file the user chose, not the temporary one.
Status cannotWriteBeside(FileSystem& fs, const std::string& chosen, const Status& st);

// The stored bytes of the entries as disjoint spans of the file: ranges that
// share bytes (as containers from elsewhere may have them) merge into one
// span, so compaction copies each byte once and the entries keep sharing it,
// and the live bytes count it once.
struct Spans {
    struct Span {
        std::uint64_t begin = 0, end = 0;
        std::uint64_t placed = UINT64_MAX;  // where it starts in the new file
    };
    std::vector<Span> spans;
    std::vector<std::uint32_t> spanOf;  // by entry; meaningful for stored bytes only
    std::uint64_t bytes = 0;            // their total
};

Spans spansOf(const TDVDirectory& directory);

}  // namespace pv::dv_internal
