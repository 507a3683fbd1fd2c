#pragma once
// The two procedures every front end runs around the engine: a change kept
// safe by a backup, and an open that first repairs an interrupted change.

#include "dv.h"
#include "file.h"
#include "recovery.h"
#include "status.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pv {

// Writes the header and directory, then removes the backup: the change is
// saved. A failed flush keeps the backup, so the next open undoes the change.
Status commitChange(TDV& dv);

// A change, then commitChange; the engine backs up what it writes over. The
// commit runs after a failed change too (the engine leaves its directory
// consistent, and a backup must not outlive the change). Gives the change's
// failure, else the commit's.
Status changeContainer(TDV& dv, const std::function<Status()>& change);

// What to do when no file is at the path.
enum class IfMissing { fail, create };

struct OpenedContainer {
    std::unique_ptr<TDV> dv;      // null when not opened
    Status status;                // why not
    bool recoveryFailed = false;  // status comes from the recovery; the open was not tried
    RecoveryReport recovery;      // what the recovery found and did
};

// Puts back an interrupted change from its backup, then opens the container
// (creating an empty one when the file is missing and ifMissing says so).
OpenedContainer openWithRecovery(const std::string& path, std::string_view password,
                                 IfMissing ifMissing, FileSystem& fs = systemFileSystem(),
                                 const ContainerOptions& options = {});

}  // namespace pv
