#pragma once
// Deleting to the user's trash.

#include <string>

namespace pv::platform {

// Moves the file or folder at path, with everything inside, to the
// freedesktop.org trash without asking and without a progress window, so the
// user can restore it. Returns false when it could not be moved; then the path
// is left as it was.
bool recycleFile(const std::string& path);

}  // namespace pv::platform
