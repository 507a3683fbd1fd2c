#include "change.h"

namespace pv {

Status commitChange(TDV& dv) {
    PV_RETURN_IF_ERROR(dv.flush());
    return dv.deleteBackup();
}

Status changeContainer(TDV& dv, const std::function<Status()>& change) {
    // The engine backs up what is on disk before it writes over it: an
    // addition before its bytes go over the directory, the flush before it
    // rewrites records. A change that changes nothing writes nothing.
    const Status changed = change();
    const Status committed = commitChange(dv);
    if (!changed.ok()) return changed;
    return committed;
}

OpenedContainer openWithRecovery(const std::string& path, std::string_view password,
                                 IfMissing ifMissing, FileSystem& fs,
                                 const ContainerOptions& options) {
    OpenedContainer out;
    out.status = recoverFromBackup(path, &out.recovery, fs);
    if (!out.status.ok()) {
        out.recoveryFailed = true;
        return out;
    }
    out.dv = ifMissing == IfMissing::create
                 ? TDV::Create(path, password, &out.status, fs, options)
                 : TDV::openExisting(path, password, &out.status, fs, options);
    if (!out.dv && out.status.ok()) {
        out.status = Status::error(Code::ioError, Reason::couldNotOpen, path);
    }
    return out;
}

}  // namespace pv
