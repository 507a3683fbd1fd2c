#pragma once
// Program-wide values of the windows. gDVPassword lives with the store's values
// in store/globals.h; these are the outcomes the dialogs leave for their callers.

#include <QString>

namespace pv {

extern int gPassCancelled;    // 1 after Cancel (or a close by the system), 0 after an accepted OK
extern int gMessResult;       // button that closed the last message box: 1 Yes, 2 No, 3 OK
extern QString gMessageText;  // the text of the transient message window

// Set once when the main window is created.
extern QString gAppName;  // "Pagevault": base name of the settings and help files
extern QString gAppKind;  // "wp": the container kind this program runs as
extern QString gAppDir;   // folder of the executable, ending in "/"
extern QString gExeName;  // full path of the executable

}  // namespace pv
