#pragma once
// The titles of the desktop's top-level windows.

#include <string>
#include <vector>

namespace pv::platform {

// Titles (UTF-8) of the top-level windows on the X display named by $DISPLAY:
// the window manager's client list (_NET_CLIENT_LIST) when it keeps one, else the
// root window's children; the title is _NET_WM_NAME, else WM_NAME. Windows without
// a title are left out. Empty when DISPLAY is unset or the display cannot be
// reached; a remote display gets a short connection probe first, so an unreachable
// host does not stall the caller. Not for use from several threads at once: the
// X error handler is replaced for the length of the call.
std::vector<std::string> topLevelWindowTitles();

}  // namespace pv::platform
