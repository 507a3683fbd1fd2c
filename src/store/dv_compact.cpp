// Whole-file rewrites: a copy under another name, and compaction.

#include "container_path.h"
#include "dv.h"
#include "dv_contents.h"
#include "dv_detail.h"
#include "endian.h"
#include "format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

Spans dv_internal::spansOf(const TDVDirectory& directory) {
    struct Range {
        std::uint64_t begin, end;
        int index;
    };
    std::vector<Range> ranges;
    for (int i = 0; i < directory.count(); ++i) {
        const TDVDirectoryItem& e = directory.items(i);
        if (e.isFolder() || e.dataLength() == 0) continue;
        ranges.push_back({e.offset(), std::uint64_t{e.offset()} + e.dataLength(), i});
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    Spans out;
    out.spanOf.resize(static_cast<std::size_t>(directory.count()));
    for (const Range& r : ranges) {
        // Compared with the span so far, which reaches as far as any range in it.
        if (out.spans.empty() || r.begin >= out.spans.back().end) {
            out.spans.push_back({r.begin, r.end});
        } else {
            out.spans.back().end = std::max(out.spans.back().end, r.end);
        }
        out.spanOf[static_cast<std::size_t>(r.index)] =
            static_cast<std::uint32_t>(out.spans.size() - 1);
    }
    for (const Spans::Span& s : out.spans) out.bytes += s.end - s.begin;
    return out;
}

namespace {

// Reads the new file back as opening would, before it takes the container's
// name: its header, its directory in place, and every record as written.
Status readsBack(FileHandle& file, const std::string& path, const TDVDirectory& written,
                 const std::vector<std::uint32_t>& offsets, std::uint64_t expectedSize) {
    auto unsound = [&](std::string what) {
        return Status::error(Code::ioError, Reason::compactedUnsound, path, std::move(what));
    };
    std::uint64_t size = 0;
    PV_RETURN_IF_ERROR(file.size(&size));
    if (size != expectedSize) return unsound("size " + std::to_string(size));
    TDVHeader header;
    if (!readHeader(file, size, path, &header).ok()) return unsound("header");
    if (header.entryCount != static_cast<std::uint32_t>(written.count()) ||
        directoryPlace(header, size) != DirectoryPlace::fits ||
        header.directoryOffset + std::uint64_t{header.entryCount} * format::kRecordSize != size) {
        return unsound("header");
    }
    // The records a slice at a time, each compared with the one meant.
    RecordBuffer slice(std::min<std::size_t>(header.entryCount, TDVDirectory::kSliceRecords) *
                       format::kRecordSize);
    for (std::size_t first = 0; first < header.entryCount; first += TDVDirectory::kSliceRecords) {
        const std::size_t n =
            std::min<std::size_t>(header.entryCount - first, TDVDirectory::kSliceRecords);
        PV_RETURN_IF_ERROR(file.readAt(header.directoryOffset + first * format::kRecordSize,
                                       slice.data(), n * format::kRecordSize));
        for (std::size_t j = 0; j < n; ++j) {
            const int i = static_cast<int>(first + j);
            const TDVDirectoryItem& meant = written.items(i);
            auto expected = meant.record();
            storeLE<std::uint32_t>(expected.data() + format::record::kOffset, offsets[first + j]);
            const std::uint64_t begin = offsets[first + j], end = begin + meant.dataLength();
            const bool inPayload =
                meant.isFolder() || (begin >= format::kHeaderSize && end <= header.directoryOffset);
            if (std::memcmp(slice.data() + j * format::kRecordSize, expected.data(),
                            format::kRecordSize) != 0 ||
                !inPayload) {
                return unsound("entry " + std::to_string(i));
            }
        }
    }
    return {};
}

}  // namespace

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
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& item = directory_.items(i);
        if (!liesInPayload(item, header_.directoryOffset)) {
            return Status::error(Code::damaged, Reason::cannotCompactDamaged, item.getName());
        }
    }
    Spans spans = spansOf(directory_);
    const std::uint64_t directoryBytes = std::uint64_t(directory_.count()) * format::kRecordSize;
    const std::uint64_t needed = format::kHeaderSize + spans.bytes + directoryBytes;
    // Every offset of the new file must fit the format's 32 bits.
    if (needed > format::kMaxFileBytes) return sizeLimit();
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

    // The spans in the order of the first entry naming each; spans whose
    // bytes follow each other are copied as one run.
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
        auto& moved = newOffsets[static_cast<std::size_t>(i)];
        if (item.isFolder()) {
            moved = item.offset();
            continue;
        }
        if (item.dataLength() == 0) {
            moved = static_cast<std::uint32_t>(at);
            continue;
        }
        Spans::Span& span = spans.spans[spans.spanOf[static_cast<std::size_t>(i)]];
        if (span.placed == UINT64_MAX) {
            if (runLength > 0 && span.begin != runFrom + runLength) {
                st = copyRun();
                if (!st.ok()) return fail(st);
            }
            if (runLength == 0) runFrom = span.begin;
            span.placed = at;
            at += span.end - span.begin;
            runLength += span.end - span.begin;
        }
        moved = static_cast<std::uint32_t>(span.placed + (item.offset() - span.begin));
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
    // Only a file that reads back as this container, laid out anew, replaces it.
    if (st.ok()) st = readsBack(*out, path_, directory_, newOffsets, at + directoryBytes);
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
