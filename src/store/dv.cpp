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
// message names the file the user chose, not the temporary one.
Status cannotWriteBeside(FileSystem& fs, const std::string& chosen, const std::string& what,
                         const Status& st) {
    const std::string folder = directoryOf(chosen);
    PathInfo info = fs.stat(folder);
    if (!info.exists || !info.isDirectory) {
        return Status::error(Code::notFound, "Cannot write " + what + " \"" + chosen +
                                                 "\": the folder \"" + folder +
                                                 "\" does not exist. Create it or choose another "
                                                 "place.");
    }
    const std::string& m = st.message();
    const std::size_t colon = m.rfind(": ");
    const std::string reason = colon == std::string::npos ? m : m.substr(colon + 2);
    return Status::error(st.code(), "Cannot write " + what + " \"" + chosen + "\": " + reason +
                                        ". Choose a folder you may write to, with free space.");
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

Status TDV::notThisContainer(const std::string& path, const PathInfo& info,
                             const char* what) const {
    auto same = [&](const PathInfo& other) {
        return info.exists && other.exists && info.device == other.device &&
               info.inode == other.inode;
    };
    const std::string backup = backupPath();
    if (path == path_ || path == backup || same(identity_) || same(backupIdentity_)) {
        return Status::error(Code::refused, std::string(what) + " cannot be the open container \"" +
                                                path_ + "\" or its backup; choose another file.");
    }
    return {};
}

Status TDV::setPassword(std::string_view text) {
    const std::string pass = trimBlanks(text);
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
