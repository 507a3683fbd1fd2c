// Whole-file rewrites: a copy under another name, and compaction.

#include "container_path.h"
#include "dv.h"
#include "dv_contents.h"
#include "dv_detail.h"
#include "endian.h"
#include "format.h"

#include <vector>

namespace pv {

using namespace dv_internal;

Status TDV::saveAs(const std::string& target) {
    PV_RETURN_IF_ERROR(notThisContainer(target, fs_.stat(target)));
    if (isBackupName(target)) return Status::error(Code::refused, Reason::backupName, target);
    const PathInfo other = fs_.stat(target);
    if (other.exists && other.isDirectory) {
        return Status::error(Code::refused, Reason::targetIsFolder, target);
    }
    // The copy takes the file as it stands, so the file must hold the current state.
    if (changed_ || ownJournal_) PV_RETURN_IF_ERROR(flush());
    std::string temp;
    std::unique_ptr<FileHandle> out;
    Status created = fs_.createUnique(target + ".part-", &temp, &out);
    if (!created.ok()) return cannotWriteBeside(fs_, target, created);
    Status st = copyBytes(*file_, 0, *out, 0, fileSize_);
    if (st.ok()) st = out->sync();
    out.reset();
    if (st.ok()) st = fs_.rename(temp, target);
    if (st.ok()) st = fs_.syncDirectory(directoryOf(target));
    if (!st.ok()) {
        fs_.remove(temp);
        return cannotWriteBeside(fs_, target, st);
    }
    return {};
}

Status TDV::compact(std::unique_ptr<FileHandle>* replaced) {
    PV_RETURN_IF_ERROR(writable());
    // Compaction replaces the file by a new one: other names of the file would
    // keep the old one, and the two would part.
    PathInfo held;
    PV_RETURN_IF_ERROR(file_->info(&held));
    if (held.links > 1) {
        return Status::error(Code::refused, Reason::hardLinks, path_, std::to_string(held.links));
    }
    // A backup describes the old layout and must not outlive it: make the
    // file consistent and drop the backup before the new layout is written.
    if (changed_ || journal_) {
        PV_RETURN_IF_ERROR(flush());
        PV_RETURN_IF_ERROR(deleteBackup());
    }
    // The new file is written from the directory in memory, so changes not yet
    // flushed go into it as well; the old file is only read.
    std::uint64_t live = 0;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& item = directory_.items(i);
        if (item.isFolder()) continue;
        if (!liesInPayload(item, header_.directoryOffset)) {
            return Status::error(Code::damaged, Reason::cannotCompactDamaged, item.getName());
        }
        live += item.dataLength();
    }
    const std::uint64_t directoryBytes = std::uint64_t(directory_.count()) * format::kRecordSize;
    const std::uint64_t needed = format::kHeaderSize + live + directoryBytes;
    std::uint64_t free = 0;
    PV_RETURN_IF_ERROR(fs_.freeSpace(directoryOf(path_), &free));
    if (free < needed) {
        return Status::error(Code::refused, Reason::noFreeSpace, path_, std::to_string(needed),
                             std::to_string(free));
    }

    std::string temp;
    std::unique_ptr<FileHandle> out;
    Status created = fs_.createUnique(path_ + ".compact-", &temp, &out);
    if (!created.ok()) return cannotWriteBeside(fs_, path_, created);
    auto fail = [&](Status st) {
        out.reset();
        fs_.remove(temp);
        return st;
    };
    // Lock the new file before it takes the container's name, so the
    // container is never free for another writer.
    Status st = out->lockExclusive();
    if (st.ok()) st = out->copyModeFrom(path_);
    if (!st.ok()) return fail(st);

    // Entries whose bytes follow each other are copied as one run.
    std::vector<std::uint32_t> newOffsets(static_cast<std::size_t>(directory_.count()));
    std::uint64_t at = format::kHeaderSize;
    std::uint64_t runFrom = 0, runLength = 0;
    auto copyRun = [&]() -> Status {
        Status copied = copyBytes(*file_, runFrom, *out, at - runLength, runLength);
        runLength = 0;
        return copied;
    };
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& item = directory_.items(i);
        if (item.isFolder()) {
            newOffsets[static_cast<std::size_t>(i)] = item.offset();
            continue;
        }
        if (runLength > 0 && item.offset() != runFrom + runLength) {
            st = copyRun();
            if (!st.ok()) return fail(st);
        }
        if (runLength == 0) runFrom = item.offset();
        newOffsets[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(at);
        at += item.dataLength();
        runLength += item.dataLength();
    }
    if (runLength > 0) {
        st = copyRun();
        if (!st.ok()) return fail(st);
    }
    // The old file is not read again. Dropping its pages from memory now, while
    // the disk takes the new file's bytes, saves the final close that work;
    // a caller who takes the old file leaves it all to that close.
    if (!replaced) file_->dropCachedPages();
    TDVHeader header = header_;
    header.directoryOffset = static_cast<std::uint32_t>(at);
    header.entryCount = static_cast<std::uint32_t>(directory_.count());
    // The records with their new offsets; the entries take them once the new
    // file has the container's name.
    st = directory_.writeInSlices([&](std::size_t first, std::uint8_t* records, std::size_t n) {
        for (std::size_t j = 0; j < n; ++j) {
            storeLE<std::uint32_t>(records + j * format::kRecordSize + format::record::kOffset,
                                   newOffsets[first + j]);
        }
        return out->writeAt(at + first * format::kRecordSize, records, n * format::kRecordSize);
    });
    if (!st.ok()) return fail(st);
    std::uint8_t bytes[format::kHeaderSize];
    header.writeTo(bytes);
    st = out->writeAt(0, bytes, sizeof bytes);
    if (st.ok()) st = out->sync();
    if (st.ok()) st = fs_.rename(temp, path_);
    if (!st.ok()) return fail(st);
    st = fs_.syncDirectory(directoryOf(path_));
    if (replaced) *replaced = std::move(file_);
    file_ = std::move(out);
    identity_ = fs_.stat(path_);
    committedOffset_ = header.directoryOffset;
    committedCount_ = header.entryCount;
    for (int i = 0; i < directory_.count(); ++i) {
        const std::uint32_t moved = newOffsets[static_cast<std::size_t>(i)];
        if (directory_.items(i).offset() != moved) directory_.mutableItem(i).setOffset(moved);
    }
    directory_.forgetTouched();
    header_ = header;
    fileSize_ = at + directoryBytes;
    changed_ = false;
    return st;
}

}  // namespace pv
