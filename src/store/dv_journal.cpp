// Flushing and the backup that makes every change all or nothing.

#include "container_path.h"
#include "dv.h"
#include "dv_detail.h"
#include "endian.h"
#include "format.h"

#include <vector>

namespace pv {

using namespace dv_internal;

Status TDV::flush() {
    if (!file_) return Status::error(Code::ioError, Reason::notOpen);
    PV_RETURN_IF_ERROR(writable());
    // No directory is written that would end past the format's 4 GiB.
    if (!directoryFits(static_cast<std::uint64_t>(directory_.count()))) return sizeLimit();
    // The directory is rewritten in place: the state on disk goes to the
    // backup first, unless a backup of the change is already there.
    PV_RETURN_IF_ERROR(beginChange());
    header_.entryCount = static_cast<std::uint32_t>(directory_.count());
    // The directory goes first, so the header never points at records not yet written.
    const std::size_t directoryBytes =
        static_cast<std::size_t>(directory_.count()) * format::kRecordSize;
    if (directoryBytes > 0) {
        const std::vector<std::uint8_t> records = directory_.rawRecords();
        PV_RETURN_IF_ERROR(file_->writeAt(header_.directoryOffset, records.data(), directoryBytes));
    }
    std::uint8_t bytes[format::kHeaderSize];
    header_.writeTo(bytes);
    PV_RETURN_IF_ERROR(file_->writeAt(0, bytes, sizeof bytes));
    PV_RETURN_IF_ERROR(file_->sync());
    fileSize_ = std::max<std::uint64_t>(fileSize_, header_.directoryOffset + directoryBytes);
    committedOffset_ = header_.directoryOffset;
    committedCount_ = header_.entryCount;
    changed_ = false;
    // Removing a backup the engine made itself is the moment the change counts.
    if (ownJournal_) PV_RETURN_IF_ERROR(deleteBackup());
    return {};
}

Status TDV::beginChange() {
    if (journal_) return {};
    std::uint8_t bytes[format::kHeaderSize];
    PV_RETURN_IF_ERROR(file_->readAt(0, bytes, sizeof bytes));
    std::vector<std::uint8_t> records(std::size_t{committedCount_} * format::kRecordSize);
    if (!records.empty()) {
        PV_RETURN_IF_ERROR(file_->readAt(committedOffset_, records.data(), records.size()));
    }
    PV_RETURN_IF_ERROR(storeBackup(bytes, records.data(), records.size()));
    ownJournal_ = true;
    return {};
}

Status TDV::storeBackup(const std::uint8_t* header, const std::uint8_t* records,
                        std::size_t recordBytes) {
    PV_RETURN_IF_ERROR(deleteBackup());
    const std::string path = backupPath();
    std::vector<std::uint8_t> identity;
    // Without entries the stored offset means nothing (it is taken as 35).
    const bool empty = loadLE<std::uint32_t>(header + format::header::kEntryCount) == 0;
    const std::uint32_t offset =
        empty ? std::uint32_t{format::kHeaderSize}
              : loadLE<std::uint32_t>(header + format::header::kDirectoryOffset);
    PV_RETURN_IF_ERROR(backupIdentity(*file_, path_, offset, &identity));
    std::unique_ptr<FileHandle> out;
    Status st = fs_.open(path, {OpenMode::createNew, /*noFollow=*/true, 0600}, &out);
    if (!st.ok()) {
        return Status::error(st.code(), Reason::cannotWriteBackup, path, path_).because(st);
    }
    st = out->writeAt(0, header, format::kHeaderSize);
    if (st.ok() && recordBytes > 0) st = out->writeAt(format::kHeaderSize, records, recordBytes);
    // The identity last: a backup cut short before it is seen as incomplete.
    if (st.ok())
        st = out->writeAt(format::kHeaderSize + recordBytes, identity.data(), identity.size());
    // Complete on disk, file and name, before the container may be touched.
    if (st.ok()) st = out->sync();
    out.reset();
    if (st.ok()) st = fs_.syncDirectory(directoryOf(path));
    if (!st.ok()) {
        fs_.remove(path);
        return st;
    }
    backupIdentity_ = fs_.stat(path);
    journal_ = true;
    ownJournal_ = false;
    return {};
}

Status TDV::writeBackup() {
    PV_RETURN_IF_ERROR(writable());
    TDVHeader header = header_;
    header.entryCount = static_cast<std::uint32_t>(directory_.count());
    std::uint8_t bytes[format::kHeaderSize];
    header.writeTo(bytes);
    const std::vector<std::uint8_t> records = directory_.rawRecords();
    return storeBackup(bytes, records.data(), records.size());
}

Status TDV::deleteBackup() {
    const std::string path = backupPath();
    journal_ = false;
    ownJournal_ = false;
    if (!fs_.lstat(path).exists) return {};
    PV_RETURN_IF_ERROR(fs_.remove(path));
    backupIdentity_ = {};
    return fs_.syncDirectory(directoryOf(path));
}

}  // namespace pv
