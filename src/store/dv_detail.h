#pragma once
// Helpers shared by the units of the engine (dv*.cpp); not for other layers.

#include "file.h"
#include "status.h"

#include <string>
#include <string_view>
#include <vector>

namespace pv::dv_internal {

// The format's limits reached: no more entries, or the 4 GiB end.
Status entryLimit();
Status sizeLimit();

// A file written aside and renamed into place could not be created: the
// message names the file the user chose, not the temporary one.
Status cannotWriteBeside(FileSystem& fs, const std::string& chosen, const Status& st);

}  // namespace pv::dv_internal
