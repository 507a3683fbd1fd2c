// Flushing and the backup that makes every change all or nothing.

#include "container_path.h"
#include "dv.h"
#include "dv_detail.h"
#include "endian.h"
#include "format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pv {

using namespace dv_internal;

namespace {

// Records read or written at once by a flush in place: bounds its buffers
// when a change touches a long run of records.
constexpr std::size_t kRunRecords = 4096;

// Whether writing next over the header on disk would change what it says.
bool sameHeader(const TDVHeader& disk, const TDVHeader& next) {
    return disk.signature == next.signature && disk.createdDate == next.createdDate &&
           disk.password == next.password && disk.version == next.version &&
           disk.subVersion == next.subVersion && disk.entryCount == next.entryCount &&
           disk.directoryOffset == next.directoryOffset;
}

// Calls f(first, n) for each run of consecutive indexes in sorted, at most
// kRunRecords long.
template <typename F>
Status forEachRun(const std::vector<int>& sorted, F&& f) {
    for (std::size_t k = 0; k < sorted.size();) {
        std::size_t end = k + 1;
        while (end < sorted.size() && sorted[end] == sorted[end - 1] + 1 && end - k < kRunRecords) {
            ++end;
        }
        PV_RETURN_IF_ERROR(f(sorted[k], end - k));
        k = end;
    }
    return {};
}

}  // namespace

Status TDV::flush() {
    const Status st = flushChanges();
    flushFailed_ = !st.ok();
    return st;
}

Status TDV::flushChanges() {
    if (!file_) return Status::error(Code::ioError, Reason::notOpen);
    PV_RETURN_IF_ERROR(writable());
    // No directory is written that would end past the format's 4 GiB.
    if (!directoryFits(static_cast<std::uint64_t>(directory_.count()))) return sizeLimit();
    PV_RETURN_IF_ERROR(settlePartialBackup());
    // A directory that stays where it stands on disk, with nothing written
    // over it, changes record by record.
    if (!journal_ && (committedCount_ == 0 || header_.directoryOffset == committedOffset_)) {
        return flushInPlace();
    }
    // The directory is rewritten whole: the state on disk goes to the backup
    // first, unless a backup of the change is already there.
    PV_RETURN_IF_ERROR(beginChange());
    header_.entryCount = static_cast<std::uint32_t>(directory_.count());
    // The directory goes first, so the header never points at records not yet written.
    const std::size_t directoryBytes =
        static_cast<std::size_t>(directory_.count()) * format::kRecordSize;
    PV_RETURN_IF_ERROR(directory_.writeInSlices(
        [&](std::size_t first, const std::uint8_t* records, std::size_t n) {
            return file_->writeAt(header_.directoryOffset + first * format::kRecordSize, records,
                                  n * format::kRecordSize);
        }));
    // On disk before the header that points at it: a header that differs from
    // the backup's then proves the whole change was written.
    PV_RETURN_IF_ERROR(file_->sync());
    std::uint8_t bytes[format::kHeaderSize];
    header_.writeTo(bytes);
    PV_RETURN_IF_ERROR(file_->writeAt(0, bytes, sizeof bytes));
    PV_RETURN_IF_ERROR(file_->sync());
    fileSize_ = std::max<std::uint64_t>(fileSize_, header_.directoryOffset + directoryBytes);
    committedOffset_ = header_.directoryOffset;
    committedCount_ = header_.entryCount;
    changed_ = false;
    directory_.forgetTouched();
    // Removing a backup the engine made itself is the moment the change counts.
    if (ownJournal_) PV_RETURN_IF_ERROR(deleteBackup());
    return {};
}

Status TDV::flushInPlace() {
    const auto count = static_cast<std::uint32_t>(directory_.count());
    const std::uint64_t offset = header_.directoryOffset;
    std::uint8_t before[format::kHeaderSize];
    PV_RETURN_IF_ERROR(file_->readAt(0, before, sizeof before));
    TDVHeader disk;
    disk.readFrom(before);
    TDVHeader next = header_;
    next.entryCount = count;

    // The records the disk holds otherwise: the old ones go to the backup,
    // each after its index. Records past the old count lie behind the
    // directory on disk, where nothing is kept, and need no backup.
    std::vector<int> rewrite;
    std::vector<std::uint8_t> saved;
    std::vector<std::uint8_t> fresh;  // each backed-up record's new bytes
    std::vector<int> touched = directory_.touchedIndexes();
    const auto firstNew = std::lower_bound(touched.begin(), touched.end(),
                                           static_cast<int>(std::min(committedCount_, count)));
    touched.erase(firstNew, touched.end());
    std::vector<std::uint8_t> run;
    PV_RETURN_IF_ERROR(forEachRun(touched, [&](int first, std::size_t n) -> Status {
        run.resize(n * format::kRecordSize);
        PV_RETURN_IF_ERROR(file_->readAt(
            committedOffset_ + std::uint64_t(first) * format::kRecordSize, run.data(), run.size()));
        for (std::size_t j = 0; j < n; ++j) {
            const int i = first + static_cast<int>(j);
            const std::uint8_t* old = run.data() + j * format::kRecordSize;
            if (std::memcmp(old, directory_.items(i).record().data(), format::kRecordSize) == 0) {
                continue;
            }
            rewrite.push_back(i);
            const std::size_t at = saved.size();
            saved.resize(at + format::partial::kIndexedRecordSize);
            storeLE<std::uint32_t>(saved.data() + at, static_cast<std::uint32_t>(i));
            std::memcpy(saved.data() + at + 4, old, format::kRecordSize);
            fresh.resize(fresh.size() + format::kRecordSize);
            directory_.items(i).writeTo(fresh.data() + fresh.size() - format::kRecordSize);
        }
        return {};
    }));
    const std::uint32_t backedUp = static_cast<std::uint32_t>(rewrite.size());
    for (std::uint32_t i = committedCount_; i < count; ++i) rewrite.push_back(static_cast<int>(i));

    if (rewrite.empty() && sameHeader(disk, next)) {
        // Nothing to write: no backup, no header, no sync.
        changed_ = false;
        directory_.forgetTouched();
        return {};
    }

    std::uint8_t head[format::partial::kRecords] = {};
    TDVHeader mark;
    mark.entryCount = 0;
    mark.directoryOffset = 0;
    mark.password = {};
    std::memcpy(mark.createdDate.data(), format::partial::kMark, format::header::kDateSize);
    std::uint8_t markBytes[format::kHeaderSize];
    mark.writeTo(markBytes);
    std::memcpy(head, markBytes, sizeof markBytes);
    std::memcpy(head + format::partial::kHeader, before, sizeof before);
    storeLE<std::uint32_t>(head + format::partial::kCount, backedUp);
    // What this change writes, after the old records: recovery then tells a
    // change written whole from one cut short and from a later change.
    std::vector<std::uint8_t> ahead(format::partial::kNextFixed);
    std::memcpy(ahead.data(), format::partial::kNextMark, 8);
    std::uint8_t nextBytes[format::kHeaderSize];
    next.writeTo(nextBytes);
    std::memcpy(ahead.data() + 8, nextBytes, sizeof nextBytes);
    PV_RETURN_IF_ERROR(
        storeBackup(before, head, saved.size() + ahead.size() + fresh.size(),
                    [&](FileHandle& out, std::uint64_t at) {
                        if (!saved.empty()) {
                            PV_RETURN_IF_ERROR(out.writeAt(at, saved.data(), saved.size()));
                        }
                        at += saved.size();
                        PV_RETURN_IF_ERROR(out.writeAt(at, ahead.data(), ahead.size()));
                        if (fresh.empty()) return Status{};
                        return out.writeAt(at + ahead.size(), fresh.data(), fresh.size());
                    }));
    ownJournal_ = true;
    partial_.active = true;
    std::memcpy(partial_.header, before, sizeof before);
    partial_.records = std::move(saved);

    // Records first, so the header never counts records not yet written.
    PV_RETURN_IF_ERROR(forEachRun(rewrite, [&](int first, std::size_t n) -> Status {
        run.resize(n * format::kRecordSize);
        for (std::size_t j = 0; j < n; ++j) {
            directory_.items(first + static_cast<int>(j))
                .writeTo(run.data() + j * format::kRecordSize);
        }
        return file_->writeAt(offset + std::uint64_t(first) * format::kRecordSize, run.data(),
                              run.size());
    }));
    // The records on disk before the header: a header that differs from the
    // backed-up one then proves the change was written whole.
    if (!rewrite.empty()) PV_RETURN_IF_ERROR(file_->sync());
    PV_RETURN_IF_ERROR(file_->writeAt(0, nextBytes, sizeof nextBytes));
    PV_RETURN_IF_ERROR(file_->sync());
    header_.entryCount = count;
    fileSize_ =
        std::max<std::uint64_t>(fileSize_, offset + std::uint64_t(count) * format::kRecordSize);
    committedOffset_ = header_.directoryOffset;
    committedCount_ = count;
    changed_ = false;
    directory_.forgetTouched();
    partial_ = {};
    return deleteBackup();
}

Status TDV::settlePartialBackup() {
    if (!partial_.active) return {};
    // A flush in place that failed after its backup leaves the records on
    // disk partly rewritten. Any other write would mix them with records the
    // backup does not hold: the state before that flush is put back first,
    // as a recovery would, and the directory in memory stays as it is.
    TDVHeader before;
    before.readFrom(partial_.header);
    const std::vector<std::uint8_t>& saved = partial_.records;
    std::vector<std::uint8_t> record;
    for (std::size_t at = 0; at < saved.size(); at += format::partial::kIndexedRecordSize) {
        const std::uint32_t index = loadLE<std::uint32_t>(saved.data() + at);
        PV_RETURN_IF_ERROR(
            file_->writeAt(before.directoryOffset + std::uint64_t(index) * format::kRecordSize,
                           saved.data() + at + 4, format::kRecordSize));
    }
    if (!saved.empty()) PV_RETURN_IF_ERROR(file_->sync());
    PV_RETURN_IF_ERROR(file_->writeAt(0, partial_.header, format::kHeaderSize));
    PV_RETURN_IF_ERROR(file_->sync());
    partial_ = {};
    PV_RETURN_IF_ERROR(deleteBackup());
    committedOffset_ = before.directoryOffset;
    committedCount_ = before.entryCount;
    return {};
}

Status TDV::beginChange() {
    PV_RETURN_IF_ERROR(settlePartialBackup());
    if (journal_) return {};
    std::uint8_t bytes[format::kHeaderSize];
    PV_RETURN_IF_ERROR(file_->readAt(0, bytes, sizeof bytes));
    // The records go from file to file, without passing through memory.
    const std::uint64_t size = std::uint64_t{committedCount_} * format::kRecordSize;
    PV_RETURN_IF_ERROR(
        storeBackup(bytes, {bytes, sizeof bytes}, size, [&](FileHandle& out, std::uint64_t at) {
            return copyBytes(*file_, committedOffset_, out, at, size);
        }));
    ownJournal_ = true;
    return {};
}

Status TDV::storeBackup(const std::uint8_t* header, std::span<const std::uint8_t> head,
                        std::span<const std::uint8_t> body) {
    return storeBackup(header, head, body.size(), [&](FileHandle& out, std::uint64_t at) {
        return out.writeAt(at, body.data(), body.size());
    });
}

Status TDV::storeBackup(const std::uint8_t* header, std::span<const std::uint8_t> head,
                        std::uint64_t bodySize,
                        const std::function<Status(FileHandle& out, std::uint64_t at)>& body) {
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
    st = out->writeAt(0, head.data(), head.size());
    if (st.ok() && bodySize > 0) st = body(*out, head.size());
    // The identity last: a backup cut short before it is seen as incomplete.
    if (st.ok()) st = out->writeAt(head.size() + bodySize, identity.data(), identity.size());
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
    PV_RETURN_IF_ERROR(settlePartialBackup());
    TDVHeader header = header_;
    header.entryCount = static_cast<std::uint32_t>(directory_.count());
    std::uint8_t bytes[format::kHeaderSize];
    header.writeTo(bytes);
    const std::vector<std::uint8_t> records = directory_.rawRecords();
    return storeBackup(bytes, {bytes, sizeof bytes}, records);
}

Status TDV::deleteBackup() {
    // A backup of some records whose flush failed is put back, never dropped:
    // the records on disk may be only partly rewritten.
    if (partial_.active) return settlePartialBackup();
    const std::string path = backupPath();
    journal_ = false;
    ownJournal_ = false;
    if (!fs_.lstat(path).exists) return {};
    PV_RETURN_IF_ERROR(fs_.remove(path));
    backupIdentity_ = {};
    return fs_.syncDirectory(directoryOf(path));
}

}  // namespace pv
