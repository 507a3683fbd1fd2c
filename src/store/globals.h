#pragma once
// Program-wide values that connect the container handling of the main window
// with the engine. The engine itself takes path and password as arguments; the
// window keeps these and reads the outcome of an open from gOpenResult.

#include "status.h"

#include <string>

namespace pv {

extern std::string gDVPath;      // the container being opened or open
extern std::string gDVPassword;  // the password last accepted in the password dialog
extern int gOpenResult;          // outcome of the last open, see openResultFor

// 0 opened or created, 1 not a container of this kind, 2 wrong password; any
// other failure (damaged, in use, unreadable) is 3 and its message tells why.
int openResultFor(const Status& status);

}  // namespace pv
