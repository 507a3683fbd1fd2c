#pragma once
// The keys of the interface texts and of the quick-help pages. Standard library only.

#include "store/status.h"

#include <string>
#include <vector>

namespace pv {

// Every key the program looks up in section "interface" of the settings file, once
// each, in the spelling the windows use: generated keys (window prefix + control
// name), fixed keys and the numbered keys of the delivered skins. Keys match without
// regard to case, so no two entries differ in case only.
const std::vector<std::string>& interfaceTextKeys();

// The key of the text that words a store error's reason (its subject follows on
// a line of its own); null for Reason::none and Reason::count. Every such key
// is one of interfaceTextKeys.
const char* reasonTextKey(Reason reason);

// The fixed keys of section "quickhelp": "showhelp" and "helpcount". The pages are
// "help_" + N for N from 1 to the value of "helpcount".
const std::vector<std::string>& quickHelpKeys();

}  // namespace pv
