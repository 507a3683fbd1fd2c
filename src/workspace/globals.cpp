#include "globals.h"

namespace pv {

int gPassCancelled = 0;
int gMessResult = 0;
QString gMessageText;
QString gAppName;
QString gAppKind;
QString gAppDir;
QString gExeName;

}  // namespace pv
