/*
 * Holds the window's shared open state and reduces a Status to a number.
 */
#include "globals.h"

namespace pv {

std::string gDVPath;
std::string gDVPassword;
// Also 0 before any open, just like success.
int gOpenResult = 0;

int openResultFor(const Status& status) {
    switch (status.code()) {
        case Code::ok:
            return 0;
        case Code::notContainer:
            return 1;
        case Code::wrongPassword:
            return 2;
        default:
            return 3;
    }
}

}  // namespace pv
