/*
 * Gives the program-wide values shared by the windows their single definition.
 */
#include "globals.h"

namespace pv {

std::string gDVPath;
std::string gDVPassword;
int gOpenResult = 0;

int gPassCancelled = 0;
int gMessResult = 0;
QString gMessageText;
QString gAppName;
QString gAppKind;
QString gAppDir;
QString gExeName;

}  // namespace pv
