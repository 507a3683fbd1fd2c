#include "recovery.h"

#include "dv_contents.h"
#include "dv_directory.h"
#include "dv_header.h"
#include "dv_pub.h"
#include "endian.h"
#include "format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pv {

namespace {

constexpr char kIdentityMagic[] = "PVBKID01";  // 8 bytes, no terminator written
constexpr std::uint32_t kSampleBytes = 64 * 1024;

// The last path component, as the identity compares it.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 255) name.resize(255);
    return name;
}

// FNV-1a, 64 bits: enough to tell the payload of one container from another's.
std::uint64_t fnv1a(const std::uint8_t* p, std::size_t n, std::uint64_t h) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

Status payloadSample(FileHandle& container, std::uint32_t directoryOffset, std::uint64_t* hash) {
    *hash = 0xcbf29ce484222325ull;
    if (directoryOffset <= format::kHeaderSize) return {};
    const std::uint32_t n =
        std::min<std::uint32_t>(kSampleBytes, directoryOffset - std::uint32_t{format::kHeaderSize});
    std::vector<std::uint8_t> bytes(n);
    PV_RETURN_IF_ERROR(container.readAt(directoryOffset - n, bytes.data(), n));
    *hash = fnv1a(bytes.data(), n, *hash);
    return {};
}

// What the backup beside a container holds and whether it may be applied.
struct Examined {
    enum Verdict { applies, incomplete, notBackup, damaged } verdict = applies;
    TDVHeader header;
    std::uint8_t headerBytes[format::kHeaderSize] = {};  // put back as they are
    std::vector<std::uint8_t> records;
    // A backup of some records: records holds them each after its index.
    bool partial = false;
};

Status foreignBackup(const std::string& backup, const std::string& containerPath, Reason why,
                     const std::string& madeFrom = {}) {
    return Status::error(Code::damaged, why, backup, containerPath, madeFrom);
}

// Checks the identity a backup carries from at on; *cut when it is cut
// short (the backup was still being written).
Status checkIdentity(FileHandle& in, std::uint64_t backupSize, std::uint64_t at,
                     FileHandle& container, std::uint64_t containerSize,
                     const std::string& containerPath, const std::string& backup,
                     const TDVHeader& header, bool* hasIdentity, bool* cut, bool* exact) {
    const std::uint64_t trailer = backupSize - at;
    std::vector<std::uint8_t> identity(
        static_cast<std::size_t>(std::min<std::uint64_t>(trailer, kBackupIdentityFixed + 255)));
    if (!identity.empty()) PV_RETURN_IF_ERROR(in.readAt(at, identity.data(), identity.size()));
    const bool hasMagic =
        identity.size() >= 8 && std::memcmp(identity.data(), kIdentityMagic, 8) == 0;
    const std::size_t nameLength =
        identity.size() >= kBackupIdentityFixed ? loadLE<std::uint16_t>(identity.data() + 16) : 0;
    *hasIdentity = hasMagic;
    *exact = hasMagic && trailer == kBackupIdentityFixed + nameLength;
    // The identity is the last thing written: cut short, the backup was
    // still being written and the container not yet touched.
    *cut = (trailer > 0 && trailer < kBackupIdentityFixed) ||
           (hasMagic && identity.size() < kBackupIdentityFixed + nameLength);
    if (*cut || !hasMagic) return {};
    const std::string name(reinterpret_cast<const char*>(identity.data()) + kBackupIdentityFixed,
                           nameLength);
    if (name != fileNameOf(containerPath)) {
        return foreignBackup(backup, containerPath, Reason::foreignBackupName, name);
    }
    if (header.entryCount > 0) {
        if (header.directoryOffset > containerSize) {
            return foreignBackup(backup, containerPath, Reason::foreignBackupBeyondEnd);
        }
        std::uint64_t sample = 0;
        PV_RETURN_IF_ERROR(payloadSample(container, header.directoryOffset, &sample));
        if (loadLE<std::uint64_t>(identity.data() + 8) != sample) {
            return foreignBackup(backup, containerPath, Reason::foreignBackupBytes);
        }
    }
    return {};
}

// A backup of some records (docs/file-format.md, section 8): the container's
// header, then records each after its index, then the identity, which it
// must carry. Everything must fit exactly: the records lie in the directory
// the header describes, each index once and in order, the directory inside
// the container, and every backed-up entry inside the payload.
Status examinePartial(FileHandle& in, std::uint64_t backupSize, FileHandle& container,
                      std::uint64_t containerSize, const TDVHeader& current,
                      const std::string& containerPath, const std::string& backup, Examined* e) {
    namespace part = format::partial;
    e->partial = true;
    if (backupSize < part::kRecords) {
        e->verdict = Examined::incomplete;
        return {};
    }
    std::uint8_t head[part::kRecords];
    PV_RETURN_IF_ERROR(in.readAt(0, head, sizeof head));
    std::memcpy(e->headerBytes, head + part::kHeader, format::kHeaderSize);
    e->header.readFrom(e->headerBytes);
    const std::uint32_t n = loadLE<std::uint32_t>(head + part::kCount);
    const auto misfit = [&] {
        return foreignBackup(backup, containerPath, Reason::foreignBackupMisfit);
    };
    if (!e->header.hasOwnSignature() || e->header.entryCount > format::kMaxEntries ||
        n > e->header.entryCount) {
        return misfit();
    }
    const std::uint64_t needed = part::kRecords + std::uint64_t{n} * part::kIndexedRecordSize;
    if (backupSize < needed) {
        e->verdict = Examined::incomplete;
        return {};
    }
    if (current.createdDate != e->header.createdDate) {
        return foreignBackup(backup, containerPath, Reason::foreignBackupDate);
    }
    bool hasIdentity = false;
    bool cut = false;
    bool exact = false;
    PV_RETURN_IF_ERROR(checkIdentity(in, backupSize, needed, container, containerSize,
                                     containerPath, backup, e->header, &hasIdentity, &cut, &exact));
    if (cut || (backupSize == needed)) {
        e->verdict = Examined::incomplete;
        return {};
    }
    if (!hasIdentity || !exact) return misfit();
    if (e->header.entryCount > 0 &&
        (e->header.directoryOffset < format::kHeaderSize ||
         e->header.directoryOffset + std::uint64_t{e->header.entryCount} * format::kRecordSize >
             containerSize)) {
        return misfit();
    }
    e->records.resize(static_cast<std::size_t>(needed - part::kRecords));
    if (!e->records.empty()) {
        PV_RETURN_IF_ERROR(in.readAt(part::kRecords, e->records.data(), e->records.size()));
    }
    TDVDirectory saved;
    std::int64_t last = -1;
    for (std::size_t at = 0; at < e->records.size(); at += part::kIndexedRecordSize) {
        const std::uint32_t index = loadLE<std::uint32_t>(e->records.data() + at);
        if (index >= e->header.entryCount || std::int64_t{index} <= last) return misfit();
        last = index;
        saved.readFrom(e->records.data() + at + 4, 1);
    }
    if (firstEntryOutsidePayload(saved, e->header.directoryOffset) >= 0) return misfit();
    return {};
}

Status examineBackup(FileSystem& fs, FileHandle& container, const std::string& containerPath,
                     const std::string& backup, Examined* e) {
    std::uint64_t containerSize = 0;
    PV_RETURN_IF_ERROR(container.size(&containerSize));
    TDVHeader current;
    const Status read = readHeader(container, containerSize, containerPath, &current);
    if (read.code() == Code::notContainer) {
        return foreignBackup(backup, containerPath, Reason::foreignBackupOfNonContainer);
    }
    PV_RETURN_IF_ERROR(read);

    std::unique_ptr<FileHandle> in;
    Status st = fs.open(backup, {OpenMode::readOnly, /*noFollow=*/true}, &in);
    if (!st.ok()) {
        if (fs.lstat(backup).isSymlink) {
            e->verdict = Examined::notBackup;
            return {};
        }
        if (st.code() == Code::refused) {
            return Status::error(Code::refused, Reason::backupNotAFile, backup, containerPath);
        }
        return st;
    }
    std::uint64_t backupSize = 0;
    PV_RETURN_IF_ERROR(in->size(&backupSize));
    if (backupSize < format::kHeaderSize) {
        e->verdict = Examined::incomplete;
        return {};
    }
    PV_RETURN_IF_ERROR(in->readAt(0, e->headerBytes, sizeof e->headerBytes));
    e->header.readFrom(e->headerBytes);
    if (!e->header.hasOwnSignature()) {
        e->verdict = Examined::notBackup;
        return {};
    }
    if (std::memcmp(e->header.createdDate.data(), format::partial::kMark,
                    format::header::kDateSize) == 0) {
        return examinePartial(*in, backupSize, container, containerSize, current, containerPath,
                              backup, e);
    }
    if (e->header.entryCount > format::kMaxEntries) {
        e->verdict = Examined::damaged;
        return {};
    }
    const std::uint64_t needed =
        format::kHeaderSize + std::uint64_t{e->header.entryCount} * format::kRecordSize;
    if (backupSize < needed) {
        e->verdict = Examined::incomplete;
        return {};
    }

    // The container's creation date never changes, so it must be the backup's.
    if (current.createdDate != e->header.createdDate) {
        return foreignBackup(backup, containerPath, Reason::foreignBackupDate);
    }
    // The identity after the records, when the backup has one.
    bool hasIdentity = false;
    bool cut = false;
    bool exact = false;
    PV_RETURN_IF_ERROR(checkIdentity(*in, backupSize, needed, container, containerSize,
                                     containerPath, backup, e->header, &hasIdentity, &cut, &exact));
    if (cut) {
        e->verdict = Examined::incomplete;
        return {};
    }
    if (e->header.entryCount == 0) return {};

    // Every backup, with identity or without, must fit: its directory lies
    // where the container's payload ended, and every entry inside that payload.
    if (e->header.directoryOffset < format::kHeaderSize ||
        e->header.directoryOffset > containerSize) {
        return foreignBackup(backup, containerPath, Reason::foreignBackupMisfit);
    }
    e->records.resize(static_cast<std::size_t>(needed - format::kHeaderSize));
    PV_RETURN_IF_ERROR(in->readAt(format::kHeaderSize, e->records.data(), e->records.size()));
    TDVDirectory directory;
    directory.readFrom(e->records.data(), e->header.entryCount);
    if (firstEntryOutsidePayload(directory, e->header.directoryOffset) >= 0) {
        return foreignBackup(backup, containerPath, Reason::foreignBackupMisfit);
    }
    return {};
}

}  // namespace

Status backupIdentity(FileHandle& container, const std::string& containerPath,
                      std::uint32_t directoryOffset, std::vector<std::uint8_t>* out) {
    std::uint64_t sample = 0;
    PV_RETURN_IF_ERROR(payloadSample(container, directoryOffset, &sample));
    std::string name = fileNameOf(containerPath);
    if (name.size() > 255) name.resize(255);
    out->assign(kBackupIdentityFixed + name.size(), 0);
    std::memcpy(out->data(), kIdentityMagic, 8);
    storeLE<std::uint64_t>(out->data() + 8, sample);
    storeLE<std::uint16_t>(out->data() + 16, static_cast<std::uint16_t>(name.size()));
    std::memcpy(out->data() + kBackupIdentityFixed, name.data(), name.size());
    return {};
}

Status backupBelongsTo(FileSystem& fs, FileHandle& container, const std::string& containerPath) {
    const std::string backup = backupPathFor(containerPath);
    Examined e;
    PV_RETURN_IF_ERROR(examineBackup(fs, container, containerPath, backup, &e));
    if (e.verdict == Examined::applies) return {};
    return Status::error(Code::damaged, Reason::backupUnusable, backup, containerPath);
}

Status recoverFromBackup(const std::string& givenPath, RecoveryReport* report, FileSystem& fs) {
    RecoveryReport local;
    RecoveryReport& r = report ? *report : local;
    r = {};
    const std::string containerPath = resolvedContainerPath(givenPath, fs);
    const std::string backup = backupPathFor(containerPath);
    r.backupPath = backup;
    if (!fs.lstat(backup).exists) return {};
    r.backupFound = true;

    // Lock the container first: a backup beside a container that another
    // program holds belongs to a change still under way there.
    std::unique_ptr<FileHandle> container;
    Status st = openLocked(fs, containerPath, {OpenMode::readWrite, /*noFollow=*/true}, &container);
    if (!st.ok()) {
        if (st.code() == Code::inUse || st.code() == Code::refused) return st;
        return Status::error(st.code(), Reason::recoveryBlocked, backup, containerPath).because(st);
    }
    // The holder before us may have finished its change meanwhile.
    if (!fs.lstat(backup).exists) {
        r.backupFound = false;
        return {};
    }

    auto discard = [&](const std::string& why) -> Status {
        PV_RETURN_IF_ERROR(fs.remove(backup));
        PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
        r.discarded = true;
        r.message =
            "The backup file \"" + backup + "\" was " + why +
            "; it was removed unused. The container is as it was before the interrupted change.";
        return {};
    };

    Examined e;
    PV_RETURN_IF_ERROR(examineBackup(fs, *container, containerPath, backup, &e));
    switch (e.verdict) {
        case Examined::incomplete:
            return discard("incomplete");
        case Examined::notBackup:
            return discard(fs.lstat(backup).isSymlink ? "a link, not a file"
                                                      : "not a backup of this kind");
        case Examined::damaged:
            return discard("damaged");
        case Examined::applies:
            break;
    }

    if (e.partial) {
        // The backed-up records back at their indexes, then the header, both
        // synced before the backup goes. Every write puts the same bytes at
        // the same place, so an interrupted recovery can simply run again.
        const std::vector<std::uint8_t>& saved = e.records;
        constexpr std::size_t kStep = format::partial::kIndexedRecordSize;
        std::vector<std::uint8_t> run;
        for (std::size_t at = 0; at < saved.size();) {
            const std::uint32_t first = loadLE<std::uint32_t>(saved.data() + at);
            std::uint32_t n = 0;
            run.clear();
            while (at < saved.size() && loadLE<std::uint32_t>(saved.data() + at) == first + n) {
                run.insert(run.end(), saved.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           saved.begin() + static_cast<std::ptrdiff_t>(at + kStep));
                at += kStep;
                ++n;
            }
            PV_RETURN_IF_ERROR(container->writeAt(
                e.header.directoryOffset + std::uint64_t{first} * format::kRecordSize, run.data(),
                run.size()));
        }
        if (!saved.empty()) PV_RETURN_IF_ERROR(container->sync());
        PV_RETURN_IF_ERROR(container->writeAt(0, e.headerBytes, sizeof e.headerBytes));
        PV_RETURN_IF_ERROR(container->sync());
        PV_RETURN_IF_ERROR(fs.remove(backup));
        PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
        r.restored = true;
        r.message =
            "An interrupted change to \"" + containerPath +
            "\" was undone from its backup file; the container is as it was before that change.";
        return {};
    }

    if (e.header.entryCount == 0) {
        // The container had no entries when the change began, and the change
        // wrote its header last, once the rest was synced: the container is
        // as it was before, or holds the whole change. Either way it is sound,
        // and nothing is written, so that a stray backup of an empty container
        // can never empty this one.
        std::uint8_t onDisk[format::kHeaderSize];
        PV_RETURN_IF_ERROR(container->readAt(0, onDisk, sizeof onDisk));
        PV_RETURN_IF_ERROR(fs.remove(backup));
        PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
        const bool asBefore = std::memcmp(onDisk, e.headerBytes, sizeof onDisk) == 0;
        r.message = asBefore
                        ? "An interrupted change to \"" + containerPath + "\" was undone."
                        : "An interrupted change to \"" + containerPath +
                              "\" had been saved before it was cut off; its backup file was "
                              "removed.";
        return {};
    }

    // Directory first, header last, both synced before the backup goes: the
    // backup's removal is the moment the recovery counts as done.
    PV_RETURN_IF_ERROR(
        container->writeAt(e.header.directoryOffset, e.records.data(), e.records.size()));
    PV_RETURN_IF_ERROR(container->sync());
    PV_RETURN_IF_ERROR(container->writeAt(0, e.headerBytes, sizeof e.headerBytes));
    PV_RETURN_IF_ERROR(container->sync());
    PV_RETURN_IF_ERROR(fs.remove(backup));
    PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
    r.restored = true;
    r.message =
        "An interrupted change to \"" + containerPath +
        "\" was undone from its backup file; the container is as it was before that change.";
    return {};
}

}  // namespace pv
