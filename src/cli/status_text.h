#pragma once
// The English words for the store's errors.

#include "store/recovery.h"
#include "store/status.h"

#include <string>

namespace pv::cli {

// The sentence for a status with a reason, its subject and detail put in
// place; empty for a status without one (Reason::none).
std::string reasonText(const Status& status);

// The reason's sentence, or for a status without one (a refused name, a text
// from outside the store) its own text.
std::string statusWords(const Status& status);

// What the recovery before an open did, as a sentence; empty when it found
// no backup. Names the backup, the other name (hard link) it lay beside and
// where a backup that was not applied was kept.
std::string recoveryText(const RecoveryReport& report);

}  // namespace pv::cli
