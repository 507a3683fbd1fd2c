#include "dv.h"

#include "dv_detail.h"
#include "format.h"

namespace pv {
namespace dv_internal {

Status entryLimit() {
    return Status::error(Code::refused, Reason::entryLimit, {},
                         std::to_string(format::kMaxEntries));
}

Status sizeLimit() {
    return Status::error(Code::refused, Reason::sizeLimit);
}

// A file written aside and renamed into place could not be created: the
// error names the file the user chose, not the temporary one.
Status cannotWriteBeside(FileSystem& fs, const std::string& chosen, const Status& st) {
    const std::string folder = directoryOf(chosen);
    PathInfo info = fs.stat(folder);
    if (!info.exists || !info.isDirectory) {
        return Status::error(Code::notFound, Reason::folderMissing, chosen, folder);
    }
    // The cause keeps the system's words, not the temporary file's name.
    const Status cause = st.reason() == Reason::none
                             ? st
                             : Status::error(st.code(), st.reason(), {}, st.detail(), st.extra());
    return Status::error(st.code(), Reason::cannotWriteFile, chosen).because(cause);
}

}  // namespace dv_internal

using namespace dv_internal;

// ---------------------------------------------------------------- whole file

Status TDV::writable() const {
    if (!readOnly_) return {};
    return Status::error(Code::refused, Reason::readOnly, path_);
}

bool TDV::directoryFits(std::uint64_t entries) const {
    return header_.directoryOffset + entries * format::kRecordSize <= format::kMaxFileBytes;
}

Status TDV::notThisContainer(const std::string& path, const PathInfo& info) const {
    auto same = [&](const PathInfo& other) {
        return info.exists && other.exists && info.device == other.device &&
               info.inode == other.inode;
    };
    const std::string backup = backupPath();
    if (path == path_ || path == backup || same(identity_) || same(backupIdentity_)) {
        return Status::error(Code::refused, Reason::isOpenContainer, path_, path);
    }
    return {};
}

Status TDV::setPassword(std::string_view text) {
    // A legacy container keeps its password in its code page, as its other readers compare it.
    PV_RETURN_IF_ERROR(directory_.representable(trimBlanks(text)));
    const std::string pass =
        directory_.codec() ? directory_.codec()->encodeLossy(trimBlanks(text)) : trimBlanks(text);
    if (pass.size() > format::header::kPasswordSize) {
        return Status::error(Code::refused, Reason::passwordTooLong);
    }
    if (!TDVHeader::passwordStorable(pass)) {
        return Status::error(Code::refused, Reason::passwordNotStorable);
    }
    header_.setPassword(pass);
    changed_ = true;
    return {};
}

}  // namespace pv
