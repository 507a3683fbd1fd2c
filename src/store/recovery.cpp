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
    // stale: the container moved on from the backup (or its change had been
    // saved); emptyUnproven: a backup of an empty container without identity,
    // which could as well be an empty container of its own.
    enum Verdict {
        applies,
        incomplete,
        notBackup,
        damaged,
        emptyUnproven,
        stale,
        saved  // a backup of some records whose change is on disk whole
    } verdict = applies;
    TDVHeader header;
    std::uint8_t headerBytes[format::kHeaderSize] = {};  // put back as they are
    std::vector<std::uint8_t> records;
    // A backup of some records: records holds them each after its index.
    bool partial = false;
    bool hasIdentity = false;  // it carries an identity naming the container
    // A backup of some records that says what its change was about to write:
    // the header after it, and each backed-up record's new bytes in order.
    bool hasNext = false;
    std::uint8_t nextBytes[format::kHeaderSize] = {};
    std::vector<std::uint8_t> newRecords;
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
                      const std::string& containerPath, const std::string& backup, bool checkStale,
                      Examined* e) {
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
    // What the change was about to write, when the backup says (backups made
    // before it was kept have the identity right after the records).
    std::uint64_t identityAt = needed;
    std::uint8_t mark[8] = {};
    if (backupSize - needed >= sizeof mark) {
        PV_RETURN_IF_ERROR(in.readAt(needed, mark, sizeof mark));
        if (std::memcmp(mark, part::kNextMark, sizeof mark) == 0) {
            const std::uint64_t ahead = part::kNextFixed + std::uint64_t{n} * format::kRecordSize;
            // The identity is written after it: without room for one, the
            // backup was cut short.
            if (backupSize - needed < ahead + kBackupIdentityFixed) {
                e->verdict = Examined::incomplete;
                return {};
            }
            PV_RETURN_IF_ERROR(in.readAt(needed + 8, e->nextBytes, format::kHeaderSize));
            e->newRecords.resize(static_cast<std::size_t>(ahead - part::kNextFixed));
            if (!e->newRecords.empty()) {
                PV_RETURN_IF_ERROR(in.readAt(needed + part::kNextFixed, e->newRecords.data(),
                                             e->newRecords.size()));
            }
            e->hasNext = true;
            identityAt = needed + ahead;
        }
    }
    bool hasIdentity = false;
    bool cut = false;
    bool exact = false;
    PV_RETURN_IF_ERROR(checkIdentity(in, backupSize, identityAt, container, containerSize,
                                     containerPath, backup, e->header, &hasIdentity, &cut, &exact));
    e->hasIdentity = hasIdentity && !cut;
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
    if (checkStale && e->header.entryCount > 0) {
        // A change in place writes its records, syncs, and writes its header
        // last; it never moves the directory. A container whose header is
        // not the backed-up one has either been saved with that change or
        // changed after it: the records in the backup are no longer the ones
        // its directory needs, and writing them would mix two states.
        std::uint8_t onDisk[format::kHeaderSize];
        PV_RETURN_IF_ERROR(container.readAt(0, onDisk, sizeof onDisk));
        const bool asBefore = std::memcmp(onDisk, e->headerBytes, sizeof onDisk) == 0;
        if (!e->hasNext) {
            if (!asBefore) e->verdict = Examined::stale;
            return {};
        }
        // With what the change was about to write, each backed-up record on
        // disk must hold its old bytes or its new ones (a write cut short
        // leaves some of each): under the old header the change was cut
        // before its header and is undone; under the new header with every
        // record new it was saved whole. Anything else is a later change,
        // even one that left the header as it was.
        const bool asNext = std::memcmp(onDisk, e->nextBytes, sizeof onDisk) == 0;
        bool allNew = true;
        bool oldOrNew = true;
        std::uint8_t record[format::kRecordSize];
        for (std::uint32_t i = 0; i < n && oldOrNew; ++i) {
            const std::uint8_t* entry = e->records.data() + i * part::kIndexedRecordSize;
            const std::uint8_t* old = entry + 4;
            const std::uint8_t* fresh = e->newRecords.data() + i * format::kRecordSize;
            const std::uint32_t index = loadLE<std::uint32_t>(entry);
            PV_RETURN_IF_ERROR(container.readAt(
                e->header.directoryOffset + std::uint64_t{index} * format::kRecordSize, record,
                sizeof record));
            allNew = allNew && std::memcmp(record, fresh, sizeof record) == 0;
            for (std::size_t k = 0; k < sizeof record && oldOrNew; ++k) {
                oldOrNew = record[k] == old[k] || record[k] == fresh[k];
            }
        }
        if (asBefore && oldOrNew) return {};
        e->verdict = asNext && allNew ? Examined::saved : Examined::stale;
    }
    return {};
}

// Whether the container, whose header is no longer the full backup's, still
// needs the backup: one with an identity when the container cannot be read
// as it stands (its header reached the disk before its directory); one
// without (written elsewhere, whose order of writes is not known) when the
// directory lies at or after the backed-up one (an addition appends) and
// every entry stored below the backed-up directory offset stands in the
// backup at the same offset and length, at least one of them.
Status fullBackupStillFits(FileHandle& container, std::uint64_t containerSize,
                           const TDVHeader& current, const Examined& e, bool hasIdentity,
                           bool* fits) {
    *fits = false;
    if (current.entryCount == 0) {
        *fits = hasIdentity;
        return {};
    }
    if (current.directoryOffset < e.header.directoryOffset) return {};
    // A container that cannot be read as it stands is no later state of its
    // own: the identity, when the backup has one, has proven it is its backup.
    if (directoryPlace(current, containerSize) != DirectoryPlace::fits) {
        *fits = hasIdentity;
        return {};
    }
    TDVDirectory now;
    PV_RETURN_IF_ERROR(readDirectory(container, current, &now));
    if (firstEntryOutsidePayload(now, current.directoryOffset) >= 0) {
        *fits = hasIdentity;
        return {};
    }
    TDVDirectory saved;
    saved.readFrom(e.records.data(), e.header.entryCount);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> before;
    for (int i = 0; i < saved.count(); ++i) {
        const TDVDirectoryItem& item = saved.items(i);
        if (!item.isFolder() && item.dataLength() > 0) {
            before.emplace_back(item.offset(), item.dataLength());
        }
    }
    std::sort(before.begin(), before.end());
    bool proven = false;
    for (int i = 0; i < now.count(); ++i) {
        const TDVDirectoryItem& item = now.items(i);
        if (item.isFolder() || item.dataLength() == 0) continue;
        if (item.offset() >= e.header.directoryOffset) continue;  // added since
        if (!std::binary_search(before.begin(), before.end(),
                                std::make_pair(item.offset(), item.dataLength()))) {
            return {};
        }
        proven = true;
    }
    // A backup of this program's proves more than that: its change writes the
    // directory, syncs, and writes the header last, so a readable container
    // under another header holds that change whole, or later ones. Putting
    // the backup back would undo changes that may have been reported done.
    *fits = !hasIdentity && proven;
    return {};
}

// Whether bytes, the start of what follows a backup's records, are the
// identity or the start of one cut short.
bool beginsIdentity(const std::uint8_t* bytes, std::size_t n) {
    return std::memcmp(bytes, kIdentityMagic, std::min<std::size_t>(n, 8)) == 0;
}

// checkStale: also judge whether the container moved on from the backup;
// recovery does, a reload between the steps of a change does not.
Status examineBackup(FileSystem& fs, FileHandle& container, const std::string& containerPath,
                     const std::string& backup, bool checkStale, Examined* e) {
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
                              backup, checkStale, e);
    }
    if (e->header.entryCount > format::kMaxEntries) {
        e->verdict = Examined::damaged;
        return {};
    }
    const std::uint64_t needed =
        format::kHeaderSize + std::uint64_t{e->header.entryCount} * format::kRecordSize;

    // A backup holds no payload, so its directory offset points past its own
    // end, except for a container without stored bytes, whose records start
    // at 35 in both. A file whose own directory fits inside it and that
    // carries no identity after the records is a container of its own, one
    // named like a backup: it is never applied, nor removed as incomplete.
    if (e->header.entryCount > 0 && e->header.directoryOffset >= format::kHeaderSize &&
        e->header.directoryOffset + std::uint64_t{e->header.entryCount} * format::kRecordSize <=
            backupSize) {
        std::uint8_t next[8] = {};
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(8, backupSize - needed));
        if (n > 0) PV_RETURN_IF_ERROR(in->readAt(needed, next, n));
        if (n == 0 || !beginsIdentity(next, n)) {
            return Status::error(Code::damaged, Reason::backupIsContainer, backup, containerPath);
        }
    }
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
    e->hasIdentity = hasIdentity && !cut;
    if (cut) {
        e->verdict = Examined::incomplete;
        return {};
    }
    if (e->header.entryCount == 0) {
        // Nothing is ever written from it; but without an identity it may as
        // well be an empty container of its own, so it is not removed.
        if (!hasIdentity) e->verdict = Examined::emptyUnproven;
        return {};
    }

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
    if (!checkStale) return {};
    // The change writes its directory, syncs, and writes its header last: a
    // container still under the backed-up header is the one the backup was
    // taken from, its directory perhaps overwritten. Under another header the
    // container must still show that it grew from the backed-up state.
    std::uint8_t onDisk[format::kHeaderSize];
    PV_RETURN_IF_ERROR(container.readAt(0, onDisk, sizeof onDisk));
    if (std::memcmp(onDisk, e->headerBytes, sizeof onDisk) == 0) return {};
    bool fits = false;
    PV_RETURN_IF_ERROR(
        fullBackupStillFits(container, containerSize, current, *e, hasIdentity, &fits));
    if (!fits) e->verdict = Examined::stale;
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
    PV_RETURN_IF_ERROR(examineBackup(fs, container, containerPath, backup, false, &e));
    if (e.verdict == Examined::applies) return {};
    return Status::error(Code::damaged, Reason::backupUnusable, backup, containerPath);
}

bool isBackupName(const std::string& path) {
    const std::string name = fileNameOf(path);
    const std::string suffix = format::kBackupSuffix;
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string keptAsideName(FileSystem& fs, const std::string& backup) {
    // A file name holds 255 bytes: a long backup name gives up its end, so
    // that the rename cannot fail for the length and block every command.
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kRoom = 7 + 8 + 1 + 10;  // ".stale-", the date, "-", a number
    std::string base = backup;
    const std::size_t slash = base.find_last_of('/');
    const std::size_t nameLength =
        slash == std::string::npos ? base.size() : base.size() - slash - 1;
    if (nameLength + kRoom > kNameMax) base.resize(base.size() - (nameLength + kRoom - kNameMax));
    base += ".stale-" + todayDate();
    std::string name = base;
    for (int n = 2; fs.lstat(name).exists; ++n) name = base + "-" + std::to_string(n);
    return name;
}

namespace {

// The backups beside the other names of the container in its folder: a
// change through a hard link writes its backup beside that name, yet the
// file and its lock are the same.
std::vector<std::pair<std::string, std::string>> backupsOfOtherNames(FileSystem& fs,
                                                                     FileHandle& container,
                                                                     const std::string& path) {
    std::vector<std::pair<std::string, std::string>> found;
    PathInfo self;
    if (!container.info(&self).ok() || self.links < 2) return found;
    const std::string folder = directoryOf(path);
    std::vector<DirEntry> entries;
    if (!fs.listDirectory(folder, &entries).ok()) return found;
    const std::string own = fileNameOf(path);
    const std::string ownBackup = backupPathFor(path);
    for (const DirEntry& entry : entries) {
        if (entry.type != DirEntry::Type::file || entry.name == own) continue;
        // Named as the container was, so a bare name gets no "./" in front.
        const std::string other =
            path.find('/') == std::string::npos ? entry.name : folder + "/" + entry.name;
        const PathInfo info = fs.lstat(other);
        if (!info.exists || info.isSymlink || info.device != self.device ||
            info.inode != self.inode) {
            continue;
        }
        const std::string backup = backupPathFor(other);
        if (backup != ownBackup && fs.lstat(backup).exists) found.emplace_back(other, backup);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Examines the backup at backup, made through the name namedPath of the
// container held open in container, and applies it or puts it away. A
// backup beside another name (otherName) may as well belong to another file
// that shares its backup name, under that file's own lock: it is touched
// only when its identity names that name and it is whole, else left alone.
Status recoverOne(FileSystem& fs, FileHandle& container, const std::string& namedPath,
                  const std::string& backup, bool otherName, RecoveryReport& r) {
    Examined e;
    const Status examined = examineBackup(fs, container, namedPath, backup, true, &e);
    if (otherName && (!examined.ok() || !e.hasIdentity ||
                      (e.verdict != Examined::applies && e.verdict != Examined::stale &&
                       e.verdict != Examined::saved))) {
        return {};
    }
    PV_RETURN_IF_ERROR(examined);
    r.backupFound = true;
    r.backupPath = backup;
    if (otherName) r.otherName = namedPath;
    auto removeUnused = [&](RecoveryOutcome outcome) -> Status {
        PV_RETURN_IF_ERROR(fs.remove(backup));
        PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
        r.discarded = true;
        r.outcome = outcome;
        return {};
    };
    // A file that is not applied is kept, never removed: it may hold what
    // someone needs, and the user is told where it went.
    auto keepAside = [&](RecoveryOutcome outcome) -> Status {
        const std::string kept = keptAsideName(fs, backup);
        PV_RETURN_IF_ERROR(fs.renameNoReplace(backup, kept));
        PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
        r.discarded = true;
        r.keptAs = kept;
        r.outcome = outcome;
        return {};
    };

    switch (e.verdict) {
        case Examined::incomplete:
            return removeUnused(RecoveryOutcome::removedIncomplete);
        case Examined::notBackup:
            if (fs.lstat(backup).isSymlink) return removeUnused(RecoveryOutcome::removedLink);
            return keepAside(RecoveryOutcome::keptAside);
        case Examined::damaged:
        case Examined::emptyUnproven:
            return keepAside(RecoveryOutcome::keptAside);
        case Examined::stale:
            return keepAside(RecoveryOutcome::staleKeptAside);
        case Examined::saved:
            // Nothing to put back: the container holds the whole change.
            PV_RETURN_IF_ERROR(fs.remove(backup));
            PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
            r.outcome = RecoveryOutcome::changeWasSaved;
            return {};
        case Examined::applies:
            break;
    }

    if (e.header.entryCount == 0) {
        // The container had no entries when the change began, and the change
        // wrote its header last, once the rest was synced: the container is
        // as it was before, or holds the whole change. Either way it is sound,
        // and nothing is written, so that a stray backup of an empty container
        // can never empty this one.
        std::uint8_t onDisk[format::kHeaderSize];
        PV_RETURN_IF_ERROR(container.readAt(0, onDisk, sizeof onDisk));
        const bool asBefore = std::memcmp(onDisk, e.headerBytes, sizeof onDisk) == 0;
        PV_RETURN_IF_ERROR(fs.remove(backup));
        PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
        r.outcome = asBefore ? RecoveryOutcome::emptyAsBefore : RecoveryOutcome::emptySaved;
        return {};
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
            PV_RETURN_IF_ERROR(container.writeAt(
                e.header.directoryOffset + std::uint64_t{first} * format::kRecordSize, run.data(),
                run.size()));
        }
        if (!saved.empty()) PV_RETURN_IF_ERROR(container.sync());
    } else {
        PV_RETURN_IF_ERROR(
            container.writeAt(e.header.directoryOffset, e.records.data(), e.records.size()));
        PV_RETURN_IF_ERROR(container.sync());
    }
    // Directory first, header last, both synced before the backup goes: the
    // backup's removal is the moment the recovery counts as done.
    PV_RETURN_IF_ERROR(container.writeAt(0, e.headerBytes, sizeof e.headerBytes));
    PV_RETURN_IF_ERROR(container.sync());
    PV_RETURN_IF_ERROR(fs.remove(backup));
    PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
    r.restored = true;
    r.outcome = RecoveryOutcome::restored;
    return {};
}

}  // namespace

Status recoverFromBackup(const std::string& givenPath, RecoveryReport* report, FileSystem& fs) {
    RecoveryReport local;
    RecoveryReport& r = report ? *report : local;
    r = {};
    const std::string containerPath = resolvedContainerPath(givenPath, fs);
    const std::string backup = backupPathFor(containerPath);
    r.backupPath = backup;
    r.containerPath = containerPath;
    const PathInfo info = fs.stat(containerPath);
    if (!fs.lstat(backup).exists && (!info.exists || info.links < 2)) return {};

    // Lock the container first: a backup beside a container that another
    // program holds belongs to a change still under way there.
    std::unique_ptr<FileHandle> container;
    Status st = openLocked(fs, containerPath, {OpenMode::readWrite, /*noFollow=*/true}, &container);
    if (!st.ok()) {
        if (!fs.lstat(backup).exists) return {};  // only other names were to be looked at
        if (st.code() == Code::inUse || st.code() == Code::refused) return st;
        return Status::error(st.code(), Reason::recoveryBlocked, backup, containerPath).because(st);
    }
    // The holder before us may have finished its change meanwhile.
    if (fs.lstat(backup).exists) {
        return recoverOne(fs, *container, containerPath, backup, false, r);
    }
    // Only one change runs at a time under the lock, so one interrupted
    // change at most is waiting; any other backup is judged by the next run.
    for (const auto& [other, otherBackup] : backupsOfOtherNames(fs, *container, containerPath)) {
        PV_RETURN_IF_ERROR(recoverOne(fs, *container, other, otherBackup, true, r));
        if (r.backupFound) break;
    }
    return {};
}

}  // namespace pv
