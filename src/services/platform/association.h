#pragma once
// The association of container files (*.wp) with this program on a
// freedesktop.org desktop.

#include "store/status.h"

#include <string>
#include <vector>

namespace pv::platform {

inline constexpr const char* kMimeType = "application/x-pagevault";
inline constexpr const char* kDesktopFileName = "pagevault.desktop";

// The name of the program's icon in the icon theme, named by the desktop entry.
inline constexpr const char* kIconName = "pagevault";

// One size of the program's icon: a square PNG of size x size pixels.
struct IconImage {
    int size = 0;
    std::string png;
};

// The program's icon in every size it is built with (read from the program's
// resources); empty when they are not linked in.
std::vector<IconImage> programIcons();

// Writes the association for the running executable (/proc/self/exe) with the
// program's icons; see below.
Status setFileAssociation(int mode);

// Mode 1 associates *.wp files with executablePath, in the user's folders:
//   <data>/mime/packages/pagevault.xml   declares kMimeType with the glob *.wp;
//   <data>/applications/pagevault.desktop  runs executablePath with the file (%f)
//                                          and lists kMimeType;
//   <config>/mimeapps.list               names the entry as default for kMimeType
//                                          in [Default Applications].
// (<data> is $XDG_DATA_HOME, default ~/.local/share; <config> is $XDG_CONFIG_HOME,
// default ~/.config.) Any other mode empties the association and leaves the files:
// the package declares no type, the entry lists none, and only the default line
// for kMimeType leaves mimeapps.list. Every other line of mimeapps.list is kept.
// Each file is replaced atomically and only when its content changes; then the
// desktop's caches are refreshed with update-mime-database and
// update-desktop-database when they are installed. A file that cannot be written
// gives ioError "Failed to set data for '<path>'", and the later files are left.
//
// The entry names its icon (Icon=kIconName) in both modes; each of icons is
// installed in the user's icon theme as
//   <data>/icons/hicolor/<size>x<size>/apps/pagevault.png
// so that file managers show it for the program and its files.
Status setFileAssociation(int mode, const std::string& executablePath,
                          const std::vector<IconImage>& icons = {});

// The Exec value for executablePath: the path, double-quoted and escaped when it
// holds a blank or a reserved character, followed by " %f", written with the
// escapes of a desktop entry's string values.
std::string desktopExecLine(const std::string& executablePath);

}  // namespace pv::platform
