#pragma once
// Program-wide values of the windows: what the dialogs leave for their callers,
// and the container the session has open (set by ContainerSession only).

#include <QString>

#include <string>

namespace pv {

extern std::string gDVPath;      // the container being opened or open
extern std::string gDVPassword;  // its password
extern int gOpenResult;  // the last open: 0 opened, 1 not a container, 2 wrong password, 3 other

extern int gPassCancelled;    // 1 after Cancel (or a close by the system), 0 after an accepted OK
extern int gMessResult;       // button that closed the last message box: 1 Yes, 2 No, 3 OK
extern QString gMessageText;  // the text of the transient message window

// Set once when the main window is created.
extern QString gAppName;  // "Pagevault": base name of the settings and help files
extern QString gAppKind;  // "wp": the container kind this program runs as
extern QString gAppDir;   // folder of the executable, ending in "/"
extern QString gExeName;  // full path of the executable

}  // namespace pv
