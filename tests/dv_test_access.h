#pragma once
// Reaches into an open engine's directory, so a test can plant the damage a
// container from outside may carry; the engine's own interface never allows it.

#include "store/dv.h"

namespace pv {

struct TDVTestAccess {
    // Marks the engine changed, as every change of its directory does.
    static TDVDirectory& directory(TDV& dv) {
        dv.changed_ = true;
        return dv.directory_;
    }
};

}  // namespace pv
