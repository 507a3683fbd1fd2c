#include "dv.h"

#include "endian.h"
#include "format.h"
#include "services/paths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace pv {
namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && lowerAscii(s.substr(s.size() - suffix.size())) == suffix;
}

std::string withoutTrailingSlash(std::string s) {
    if (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Splits a stored companion path ("img\sub\") into its components.
std::vector<std::string> splitBackslashes(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

Status entryLimit() {
    return Status::error(Code::refused, "The container holds the most entries it can (" +
                                            std::to_string(format::kMaxEntries) +
                                            "); store the rest in a new container.");
}

Status sizeLimit() {
    return Status::error(
        Code::refused,
        "The container would reach 4 GiB, the most it can hold; store the rest in a "
        "new container.");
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

}  // namespace

std::string companionFolderFor(std::string_view fileName) {
    std::string base(fileName);
    if (endsWithNoCase(base, ".html")) {
        base.resize(base.size() - 5);
    } else if (endsWithNoCase(base, ".htm")) {
        base.resize(base.size() - 4);
    }
    return base + ".files";
}

bool isSafeComponent(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    return c.find('/') == std::string_view::npos && c.find('\0') == std::string_view::npos;
}

// ---------------------------------------------------------------- lifetime

TDV::TDV(std::string path, FileSystem& fs) : path_(std::move(path)), fs_(fs) {}

TDV::~TDV() {
    // A backup the engine made itself is committed too, so no change is left half done.
    if (file_ && (changed_ || ownJournal_)) flush();
}

std::unique_ptr<TDV> TDV::Create(const std::string& path, std::string_view password, Status* status,
                                 FileSystem& fs) {
    return open(path, password, /*mayCreate=*/true, /*mustCreate=*/false, status, fs);
}

std::unique_ptr<TDV> TDV::createNew(const std::string& path, std::string_view password,
                                    Status* status, FileSystem& fs) {
    return open(path, password, true, true, status, fs);
}

std::unique_ptr<TDV> TDV::openExisting(const std::string& path, std::string_view password,
                                       Status* status, FileSystem& fs) {
    return open(path, password, false, false, status, fs);
}

std::unique_ptr<TDV> TDV::open(const std::string& givenPath, std::string_view password,
                               bool mayCreate, bool mustCreate, Status* status, FileSystem& fs) {
    // Through a link the real file is opened, replaced and backed up, so the
    // link and the file never part.
    const std::string path = resolvedContainerPath(givenPath, fs);
    std::unique_ptr<TDV> dv(new TDV(path, fs));
    Status st;
    const bool exists = fs.lstat(path).exists;
    if (exists && !mustCreate) {
        st = openLocked(fs, path, {OpenMode::readWrite, /*noFollow=*/true}, &dv->file_,
                        /*fallbackReadOnly=*/true, &dv->readOnly_);
        if (st.ok()) st = dv->load(password);
        // A backup beside the container is either its own change under way (a
        // reload between its steps) or must not be touched by this engine.
        if (st.ok() && fs.lstat(dv->backupPath()).exists) {
            st = backupBelongsTo(fs, *dv->file_, path);
        }
        if (st.ok() && !dv->readOnly_) st = dv->removeLeftovers();
    } else if (!exists && !mayCreate) {
        st = Status::error(Code::notFound, "There is no container at \"" + path + "\".");
    } else {
        const std::string pass = trimBlanks(password);
        if (!TDVHeader::passwordStorable(pass)) {
            st =
                Status::error(Code::refused, pass.size() > format::header::kPasswordSize
                                                 ? "A password can have at most 10 bytes."
                                                 : "This password cannot be stored in a container; "
                                                   "choose another.");
        } else {
            dv->header_ = TDVHeader(pass);
            st = dv->initialise();
        }
    }
    if (st.ok()) {
        dv->identity_ = fs.stat(path);
        dv->backupIdentity_ = fs.stat(dv->backupPath());
        // A backup already beside the container belongs to a change under way
        // (a reload between its steps); it stays until that change is saved.
        dv->journal_ = dv->backupIdentity_.exists;
    }
    if (!st.ok()) {
        // A failed open leaves the file untouched: the engine goes without flushing.
        dv->file_.reset();
        dv->changed_ = false;
        dv->ownJournal_ = false;
        dv.reset();
    }
    if (status) *status = st;
    return dv;
}

Status TDV::removeLeftovers() {
    // A compaction killed before its rename leaves its full-size new file
    // beside the container. Under the lock no compaction of this container
    // runs, so every such file is a leftover.
    const std::string folder = directoryOf(path_);
    const std::string prefix = lastName(path_) + ".compact-";
    std::vector<DirEntry> entries;
    if (!fs_.listDirectory(folder, &entries).ok())
        return {};  // an unlistable folder is no reason to fail
    for (const DirEntry& e : entries) {
        const std::string& n = e.name;
        if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
        if (e.type != DirEntry::Type::file) continue;
        const std::string leftover = folder + "/" + n;
        if (fs_.remove(leftover).ok()) {
            notices_.push_back("Removed \"" + leftover +
                               "\", left over from a compaction that was interrupted.");
        }
    }
    return {};
}

Status TDV::initialise() {
    // Written aside and renamed into place, so an interrupted creation never
    // leaves a file under the chosen name that is not a whole container.
    std::string temp;
    Status created = fs_.createUnique(path_ + ".new-", &temp, &file_);
    if (!created.ok()) return cannotWriteBeside(fs_, path_, "the container", created);
    std::uint8_t bytes[format::kHeaderSize];
    header_.writeTo(bytes);  // offset and count 0 until the first flush
    Status st = file_->lockExclusive();
    if (st.ok()) st = file_->writeAt(0, bytes, sizeof bytes);
    if (st.ok()) st = file_->sync();
    if (st.ok()) st = fs_.renameNoReplace(temp, path_);
    if (!st.ok()) {
        file_.reset();
        fs_.remove(temp);
        return st;
    }
    PV_RETURN_IF_ERROR(fs_.syncDirectory(directoryOf(path_)));
    header_.directoryOffset = format::kHeaderSize;
    fileSize_ = format::kHeaderSize;
    changed_ = true;
    return {};
}

Status TDV::load(std::string_view password) {
    PV_RETURN_IF_ERROR(file_->size(&fileSize_));
    const Status notContainer =
        Status::error(Code::notContainer, "\"" + path_ + "\" is not a Pagevault container.");
    if (fileSize_ < format::kHeaderSize) return notContainer;
    std::uint8_t bytes[format::kHeaderSize];
    PV_RETURN_IF_ERROR(file_->readAt(0, bytes, sizeof bytes));
    header_.readFrom(bytes);
    if (!header_.hasOwnSignature()) return notContainer;
    if (trimBlanks(header_.getPassword()) != password) {
        return Status::error(Code::wrongPassword, "The password is wrong for \"" + path_ +
                                                      "\". Check it and try again.");
    }
    committedOffset_ = header_.directoryOffset;
    committedCount_ = header_.entryCount;
    if (header_.entryCount == 0) {
        header_.directoryOffset = format::kHeaderSize;
        return {};
    }
    const std::uint64_t directoryBytes = std::uint64_t{header_.entryCount} * format::kRecordSize;
    if (header_.entryCount > format::kMaxEntries || header_.directoryOffset < format::kHeaderSize ||
        header_.directoryOffset + directoryBytes > fileSize_) {
        return Status::error(Code::damaged,
                             "\"" + path_ + "\" is damaged: its directory of " +
                                 std::to_string(header_.entryCount) +
                                 " entries does not fit in the file. If a backup copy exists, use "
                                 "that; 'pagevault-cli check' lists what is wrong.");
    }
    Status st =
        file_->readAt(header_.directoryOffset, directory_.appendForReading(header_.entryCount),
                      static_cast<std::size_t>(directoryBytes));
    if (!st.ok()) {
        directory_.clear();
        return st;
    }
    // Every command relies on each stored file lying inside the payload.
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        if (e.isFolder()) continue;
        if (e.offset() < format::kHeaderSize ||
            std::uint64_t{e.offset()} + e.dataLength() > header_.directoryOffset) {
            directory_.clear();
            return Status::error(Code::damaged,
                                 "\"" + path_ + "\" is damaged: entry " + std::to_string(i) +
                                     " points outside the stored data. If a backup copy exists, "
                                     "use that; 'pagevault-cli check' lists what is wrong.");
        }
    }
    return {};
}

TDVDirectory& TDV::mutableDirectory() {
    changed_ = true;
    return directory_;
}

// ---------------------------------------------------------------- whole file

Status TDV::writable() const {
    if (!readOnly_) return {};
    return Status::error(Code::refused, "\"" + path_ +
                                            "\" may only be read, so it cannot be changed. Make "
                                            "the file writable and try again.");
}

bool TDV::directoryFits(std::uint64_t entries) const {
    return header_.directoryOffset + entries * format::kRecordSize <= format::kMaxFileBytes;
}

Status TDV::flush() {
    if (!file_) return Status::error(Code::ioError, "The container is not open.");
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
        PV_RETURN_IF_ERROR(
            file_->writeAt(header_.directoryOffset, directory_.rawRecords(), directoryBytes));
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
        return Status::error(st.code(), "Cannot write the backup \"" + path +
                                            "\" that protects \"" + path_ + "\" during a change (" +
                                            st.message() +
                                            "), so nothing was changed. Make the folder \"" +
                                            directoryOf(path) + "\" writable and try again.");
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

Status TDV::saveAs(const std::string& target) {
    PV_RETURN_IF_ERROR(notThisContainer(target, fs_.stat(target), "The copy"));
    const PathInfo other = fs_.stat(target);
    if (other.exists && other.isDirectory) {
        return Status::error(Code::refused, "\"" + target + "\" is a folder; choose a file name.");
    }
    // The copy takes the file as it stands, so the file must hold the current state.
    if (changed_ || ownJournal_) PV_RETURN_IF_ERROR(flush());
    std::string temp;
    std::unique_ptr<FileHandle> out;
    Status created = fs_.createUnique(target + ".part-", &temp, &out);
    if (!created.ok()) return cannotWriteBeside(fs_, target, "the copy", created);
    Status st = copyBytes(*file_, 0, *out, 0, fileSize_);
    if (st.ok()) st = out->sync();
    out.reset();
    if (st.ok()) st = fs_.rename(temp, target);
    if (st.ok()) st = fs_.syncDirectory(directoryOf(target));
    if (!st.ok()) {
        fs_.remove(temp);
        return cannotWriteBeside(fs_, target, "the copy", st);
    }
    return {};
}

Status TDV::compact() {
    PV_RETURN_IF_ERROR(writable());
    // Compaction replaces the file by a new one: other names of the file would
    // keep the old one, and the two would part.
    PathInfo held;
    PV_RETURN_IF_ERROR(file_->info(&held));
    if (held.links > 1) {
        return Status::error(Code::refused,
                             "\"" + path_ + "\" has " + std::to_string(held.links) +
                                 " names (hard links); compacting it would split them into "
                                 "different files. Remove the other names first, or keep it "
                                 "uncompacted.");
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
        if (item.offset() < format::kHeaderSize ||
            std::uint64_t{item.offset()} + item.dataLength() > header_.directoryOffset) {
            return Status::error(Code::damaged,
                                 "Entry \"" + item.getName() +
                                     "\" points outside the stored data, so the container cannot "
                                     "be compacted; 'pagevault-cli check' lists what is wrong.");
        }
        live += item.dataLength();
    }
    const std::uint64_t directoryBytes = std::uint64_t(directory_.count()) * format::kRecordSize;
    const std::uint64_t needed = format::kHeaderSize + live + directoryBytes;
    std::uint64_t free = 0;
    PV_RETURN_IF_ERROR(fs_.freeSpace(directoryOf(path_), &free));
    if (free < needed) {
        return Status::error(
            Code::refused, "Compacting needs " + std::to_string(needed) +
                               " bytes of free disk space beside the container; only " +
                               std::to_string(free) + " are free. Free some space and try again.");
    }

    std::string temp;
    std::unique_ptr<FileHandle> out;
    Status created = fs_.createUnique(path_ + ".compact-", &temp, &out);
    if (!created.ok()) return cannotWriteBeside(fs_, path_, "the compacted container", created);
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
    TDVDirectory compacted = directory_;
    for (int i = 0; i < compacted.count(); ++i) {
        compacted.mutableItem(i).setOffset(newOffsets[static_cast<std::size_t>(i)]);
    }
    TDVHeader header = header_;
    header.directoryOffset = static_cast<std::uint32_t>(at);
    header.entryCount = static_cast<std::uint32_t>(compacted.count());
    if (directoryBytes > 0) {
        st = out->writeAt(at, compacted.rawRecords(), static_cast<std::size_t>(directoryBytes));
        if (!st.ok()) return fail(st);
    }
    std::uint8_t bytes[format::kHeaderSize];
    header.writeTo(bytes);
    st = out->writeAt(0, bytes, sizeof bytes);
    if (st.ok()) st = out->sync();
    if (st.ok()) st = fs_.rename(temp, path_);
    if (!st.ok()) return fail(st);
    st = fs_.syncDirectory(directoryOf(path_));
    file_ = std::move(out);
    identity_ = fs_.stat(path_);
    committedOffset_ = header.directoryOffset;
    committedCount_ = header.entryCount;
    directory_ = std::move(compacted);
    header_ = header;
    fileSize_ = at + directoryBytes;
    changed_ = false;
    return st;
}

Status TDV::setPassword(std::string_view text) {
    const std::string pass = trimBlanks(text);
    if (pass.size() > format::header::kPasswordSize) {
        return Status::error(Code::refused, "A password can have at most 10 bytes.");
    }
    if (!TDVHeader::passwordStorable(pass)) {
        return Status::error(Code::refused,
                             "This password cannot be stored in a container; choose another.");
    }
    header_.setPassword(pass);
    changed_ = true;
    return {};
}

Status TDV::writeBackup() {
    PV_RETURN_IF_ERROR(writable());
    TDVHeader header = header_;
    header.entryCount = static_cast<std::uint32_t>(directory_.count());
    std::uint8_t bytes[format::kHeaderSize];
    header.writeTo(bytes);
    return storeBackup(bytes, directory_.rawRecords(),
                       static_cast<std::size_t>(directory_.count()) * format::kRecordSize);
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

std::uint64_t TDV::liveBytes() const {
    std::uint64_t n = 0;
    for (int i = 0; i < directory_.count(); ++i) {
        if (!directory_.items(i).isFolder()) n += directory_.items(i).dataLength();
    }
    return n;
}

std::uint64_t TDV::gapBytes() const {
    // Unreferenced payload between the header and the directory, plus any
    // stale tail behind the directory.
    const std::uint64_t live = liveBytes();
    const std::uint64_t payload = header_.directoryOffset - format::kHeaderSize;
    const std::uint64_t end =
        header_.directoryOffset + std::uint64_t(directory_.count()) * format::kRecordSize;
    return (payload > live ? payload - live : 0) + (fileSize_ > end ? fileSize_ - end : 0);
}

// ---------------------------------------------------------------- folders and items

Status TDV::checkNewName(const std::string& name) const {
    if (name.size() > format::record::kTextSize) return nameRefusal(NameProblem::pathTooLong, name);
    return {};
}

Status TDV::addFolder(int parent, std::string_view name, int* index) {
    if (directory_.count() >= static_cast<int>(format::kMaxEntries)) return entryLimit();
    if (!directoryFits(directory_.count() + 1)) return sizeLimit();
    const std::string parentName = withoutTrailingSlash(directory_.nameAt(parent));
    const NameProblem problem = folderNameProblem(directory_, parentName, name);
    if (problem != NameProblem::none) return nameRefusal(problem, name);
    const std::string full =
        parentName.empty() ? std::string(name) : parentName + "/" + std::string(name);
    TDVDirectoryItem item;
    item.setKind(format::kKindFolder);
    item.setOffset(header_.directoryOffset);
    item.setCreatedDate(format::kFolderDate);
    item.setModifiedDate(format::kFolderDate);
    item.setAccessedDate(format::kFolderDate);
    item.setName(full);
    int i = directory_.add(item);
    changed_ = true;
    if (index) *index = i;
    return {};
}

Status TDV::ensureFolderPath(int parent, std::string_view relativePath, int* index) {
    std::string base = withoutTrailingSlash(directory_.nameAt(parent));
    std::string rest(relativePath);
    if (rest.empty() || rest.back() != '/') rest += '/';
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    int current = parent;
    // All or nothing: a refused component takes back the folders made before it.
    const int countBefore = directory_.count();
    const bool changedBefore = changed_;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string component = rest.substr(0, slash);
        base = base.empty() ? component : base + "/" + component;
        int n = directory_.indexOfFolder(base);
        if (n < 0) {
            Status st = addFolder(current, component, &n);
            if (!st.ok()) {
                dropAddedEntries(countBefore, header_.directoryOffset);
                changed_ = changedBefore;
                return st;
            }
        }
        rest = rest.substr(slash + 1);
        current = n;
    }
    *index = current;
    return {};
}

bool TDV::folderNameFree(int parent, std::string_view name) const {
    const std::string candidate =
        parent < 0 ? std::string(name)
                   : withoutTrailingSlash(directory_.nameAt(parent)) + "/" + std::string(name);
    return !directory_.hasFolderNamed(candidate);
}

bool TDV::itemNameFree(int folder, std::string_view name) const {
    const std::string candidate =
        withoutTrailingSlash(directory_.nameAt(folder)) + "/" + std::string(name);
    return !directory_.hasFileNamed(candidate);
}

Status TDV::addFile(const AddFileArgs& a, int* index) {
    PV_RETURN_IF_ERROR(writable());
    const PathInfo source = fs_.stat(a.sourcePath);
    if (!source.exists) {
        return Status::error(Code::notFound, "\"" + a.sourcePath + "\" does not exist.");
    }
    if (!source.isRegular) {
        return Status::error(Code::refused, "\"" + a.sourcePath + "\" is not a file.");
    }
    PV_RETURN_IF_ERROR(notThisContainer(a.sourcePath, source, "A file to store"));
    if (source.size == 0) {
        return Status::error(Code::emptyFile,
                             "\"" + a.sourcePath + "\" is empty; nothing was stored.");
    }
    // "\\" stays part of the name, where the name rules refuse it: taken as a
    // separator it would store the file under another file's name.
    std::string fileName = isBlank(a.storedName) ? a.sourcePath : a.storedName;
    fileName = fileName.substr(fileName.find_last_of('/') + 1);  // npos + 1 is 0
    const std::string companionFolder =
        isBlank(a.companionFolder) ? companionFolderFor(fileName) : a.companionFolder;
    const std::string folderPath = withoutTrailingSlash(directory_.nameAt(a.folder));
    const std::string mainName = folderPath + "/" + fileName;
    const NameProblem problem = itemNameProblem(directory_, folderPath, fileName, companionFolder);
    if (problem != NameProblem::none) return nameRefusal(problem, fileName);
    if (source.size >= format::kMaxFileBytes) return sizeLimit();

    // Plan every entry first, so the limits are checked before any byte is written.
    TDVDirectoryItem page;
    page.setKind(format::kKindFile);
    page.setName(mainName);
    auto dateOr = [](const std::string& given, std::int64_t time) {
        return isBlank(given) ? localDate(time) : given;
    };
    page.setCreatedDate(dateOr(a.createdDate, source.createdTime));
    page.setModifiedDate(dateOr(a.modifiedDate, source.modifiedTime));
    page.setAccessedDate(dateOr(a.accessedDate, source.accessedTime));
    page.setExtraCode(a.extraCode);
    page.setCompanionFolder(companionFolder);
    page.setDataLength(static_cast<std::uint32_t>(source.size));
    std::vector<std::pair<std::string, TDVDirectoryItem>> planned{{a.sourcePath, page}};
    const std::string companionDir = directoryOf(a.sourcePath) + "/" + companionFolder;
    std::vector<std::string> listed;
    std::vector<SkippedFile> skippedHere;
    std::vector<SkippedFile>& skipped = a.skipped ? *a.skipped : skippedHere;
    const PathInfo companionInfo = fs_.lstat(companionDir);
    std::string realCompanionDir;
    if (companionInfo.isSymlink) {
        // Following it could store any folder of the disk under this page.
        skipped.push_back({companionDir, Status::error(Code::refused,
                                                       "the companion folder is a link, which is "
                                                       "not followed")});
    } else if (companionInfo.isDirectory) {
        PV_RETURN_IF_ERROR(fs_.realPath(companionDir, &realCompanionDir));
        if (!a.companionFiles) PV_RETURN_IF_ERROR(walkFiles(fs_, companionDir, &listed, &skipped));
    }
    if (!realCompanionDir.empty()) {
        const std::vector<std::string>& files = a.companionFiles ? *a.companionFiles : listed;
        for (const std::string& f : files) {
            if (f.size() <= companionDir.size() ||
                f.compare(0, companionDir.size(), companionDir) || f[companionDir.size()] != '/') {
                continue;  // not below this companion folder
            }
            const PathInfo info = fs_.lstat(f);
            if (info.isSymlink && !linkStaysInside(fs_, f, realCompanionDir)) {
                skipped.push_back(
                    {f, Status::error(Code::refused, "it is a link that leads out of its folder")});
                continue;
            }
            const std::uint64_t length = info.isSymlink ? fs_.stat(f).size : info.size;
            if (length == 0) continue;  // empty companion files are passed over
            if (length >= format::kMaxFileBytes) return sizeLimit();
            const std::string relative = f.substr(companionDir.size() + 1);
            const std::size_t slash = relative.find_last_of('/');
            std::string companionPath;
            if (slash != std::string::npos) {
                companionPath = relative.substr(0, slash + 1);
                std::replace(companionPath.begin(), companionPath.end(), '/', '\\');
            }
            const std::string own = relative.substr(slash + 1);  // npos + 1 is 0
            // Each component must come back out under the same name.
            NameProblem componentProblem = checkNameComponent(own);
            for (std::size_t start = 0; componentProblem == NameProblem::none &&
                                        slash != std::string::npos && start < slash;) {
                std::size_t end = relative.find('/', start);
                componentProblem = checkNameComponent(relative.substr(start, end - start));
                start = end + 1;
            }
            if (componentProblem != NameProblem::none) {
                skipped.push_back({f, nameRefusal(componentProblem, relative)});
                continue;
            }
            const std::string name = folderPath + "/" + own;
            if (name.size() > format::record::kTextSize ||
                companionPath.size() > format::record::kTextSize) {
                skipped.push_back({f, nameRefusal(NameProblem::pathTooLong, relative)});
                continue;
            }
            TDVDirectoryItem item = page;
            item.setName(name);
            item.setOwner(mainName);
            item.setCompanionPath(companionPath);
            item.setDataLength(static_cast<std::uint32_t>(length));
            planned.emplace_back(f, item);
        }
    }
    if (directory_.count() + planned.size() > format::kMaxEntries) return entryLimit();
    std::uint64_t total = 0;
    for (const auto& entry : planned) total += entry.second.dataLength();
    const std::uint64_t directoryAfter =
        std::uint64_t(directory_.count() + planned.size()) * format::kRecordSize;
    if (header_.directoryOffset + total + directoryAfter > format::kMaxFileBytes) {
        return sizeLimit();
    }

    // Write the bytes; the directory changes only once they are all written, so
    // a failure leaves the container as it was.
    PV_RETURN_IF_ERROR(beginChange());  // the bytes go over the directory on disk
    AppendWriter writer(*file_, header_.directoryOffset);
    for (auto& [path, item] : planned) {
        std::unique_ptr<FileHandle> in;
        PV_RETURN_IF_ERROR(fs_.open(path, {OpenMode::readOnly}, &in));
        item.setOffset(static_cast<std::uint32_t>(writer.end()));
        item.setFileSize(static_cast<std::int32_t>(item.dataLength()));
        Status st = writer.append(*in, item.dataLength());
        if (!st.ok()) {
            return Status::error(st.code(), st.message() + " (\"" + path +
                                                "\" may have changed while it was being stored); "
                                                "nothing was stored, try again.");
        }
    }
    PV_RETURN_IF_ERROR(writer.finish());
    header_.directoryOffset = static_cast<std::uint32_t>(writer.end());
    fileSize_ = std::max<std::uint64_t>(fileSize_, header_.directoryOffset);
    const int pageIndex = directory_.count();
    for (const auto& entry : planned) directory_.add(entry.second);
    changed_ = true;
    if (index) *index = pageIndex;
    return {};
}

Status TDV::extractItem(int index, const std::string& target) {
    if (index < 0 || index >= directory_.count() || directory_.items(index).isFolder()) {
        return Status::error(Code::notFound,
                             "There is no item with index " + std::to_string(index) + ".");
    }
    const TDVDirectoryItem& item = directory_.items(index);
    const std::string name = item.getName();
    auto inside = [&](const TDVDirectoryItem& e) {
        return e.offset() >= format::kHeaderSize &&
               std::uint64_t{e.offset()} + e.dataLength() <= header_.directoryOffset;
    };
    auto damaged = [&](const TDVDirectoryItem& e) {
        return Status::error(Code::damaged, "The stored bytes of \"" + e.getName() +
                                                "\" lie outside the container's data; it cannot be "
                                                "extracted.");
    };
    auto unsafe = [&](const std::string& what) {
        return Status::error(Code::refused, "\"" + name + "\" was not extracted: its stored " +
                                                what + " would leave the target folder.");
    };
    if (!inside(item)) return damaged(item);

    // Check everything before writing anything.
    const std::vector<int> companions = directory_.companionsOf(name);
    const std::string companionFolder = item.getCompanionFolder();
    const bool makeFolder = !isBlank(companionFolder);
    if ((makeFolder || !companions.empty()) && !isSafeComponent(companionFolder)) {
        return unsafe("companion folder name \"" + companionFolder + "\"");
    }
    struct Out {
        int index;
        std::vector<std::string> dirs;
        std::string fileName;
    };
    std::vector<Out> outs;
    for (int c : companions) {
        const TDVDirectoryItem& e = directory_.items(c);
        if (!inside(e)) return damaged(e);
        Out o{c, {}, lastName(e.getName())};
        const std::string cp = e.getCompanionPath();
        if (!cp.empty()) {
            std::string trimmed = cp.back() == '\\' ? cp.substr(0, cp.size() - 1) : cp;
            o.dirs = splitBackslashes(trimmed);
            if (trimmed.empty()) o.dirs = {""};
        }
        for (const std::string& d : o.dirs) {
            if (!isSafeComponent(d)) return unsafe("companion path \"" + cp + "\"");
        }
        const std::string ownName = e.getName().substr(e.getName().find_last_of('/') + 1);
        if (!isSafeComponent(ownName)) return unsafe("file name \"" + e.getName() + "\"");
        o.fileName = ownName;
        outs.push_back(std::move(o));
    }

    // Every place is checked before the first byte is written: a link planted
    // where a companion folder or file goes must not leave the page half written.
    PV_RETURN_IF_ERROR(notThisContainer(target, fs_.stat(target), "The target"));
    const std::string companionTarget = directoryOf(target) + "/" + companionFolder;
    std::vector<std::string> dirs;
    std::vector<std::string> files(outs.size());
    if (makeFolder || !outs.empty()) dirs.push_back(companionTarget);
    for (std::size_t k = 0; k < outs.size(); ++k) {
        std::string dir = companionTarget;
        for (const std::string& d : outs[k].dirs) {
            dir += "/" + d;
            dirs.push_back(dir);
        }
        files[k] = dir + "/" + outs[k].fileName;
    }
    for (const std::string& path : dirs) {
        if (fs_.lstat(path).isSymlink) {
            return Status::error(Code::refused,
                                 "\"" + path +
                                     "\" is a symbolic link; companion files are not "
                                     "written through it, so nothing was extracted.");
        }
    }
    for (const std::string& file : files) {
        if (fs_.lstat(file).isSymlink) {
            return Status::error(Code::refused,
                                 "\"" + file +
                                     "\" is a symbolic link; companion files are not "
                                     "written through it, so nothing was extracted.");
        }
        PV_RETURN_IF_ERROR(notThisContainer(file, fs_.stat(file), "A companion file"));
    }

    std::unique_ptr<FileHandle> out;
    PV_RETURN_IF_ERROR(fs_.open(target, {OpenMode::createOrTruncate}, &out));
    PV_RETURN_IF_ERROR(copyBytes(*file_, item.offset(), *out, 0, item.dataLength()));
    out.reset();
    for (const std::string& dir : dirs) PV_RETURN_IF_ERROR(fs_.makeDirectory(dir));
    // Of two companions with the same path the first stored wins; each path is
    // written once.
    std::unordered_set<std::string> written;
    for (std::size_t k = 0; k < outs.size(); ++k) {
        if (!written.insert(files[k]).second) continue;
        const TDVDirectoryItem& e = directory_.items(outs[k].index);
        PV_RETURN_IF_ERROR(
            fs_.open(files[k], {OpenMode::createOrTruncate, /*noFollow=*/true}, &out));
        PV_RETURN_IF_ERROR(copyBytes(*file_, e.offset(), *out, 0, e.dataLength()));
        out.reset();
    }
    return {};
}

void TDV::dropAddedEntries(int count, std::uint32_t directoryOffset) {
    if (count < directory_.count()) {
        int at = 0;
        directory_.removeIf([&](const TDVDirectoryItem&) { return at++ >= count; });
    }
    header_.directoryOffset = directoryOffset;
    changed_ = true;
}

void TDV::deleteEntry(int index) {
    const std::string name = directory_.nameAt(index);
    if (isBlank(name)) return;
    if (directory_.items(index).isFolder()) {
        const std::string prefix = name + "/";
        directory_.removeIf([&](const TDVDirectoryItem& e) {
            const std::string n = e.getName();
            return n == name || startsWith(n, prefix);
        });
    } else {
        directory_.removeIf([&](const TDVDirectoryItem& e) {
            return (e.ownerIsBlank() && !e.isFolder() && e.getName() == name) ||
                   e.getOwner() == name;
        });
    }
    changed_ = true;
}

std::vector<int> TDV::folderItemIndexes(int folder) const {
    std::string prefix = directory_.nameAt(folder);
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::vector<int> out;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        if (!e.isMainItem()) continue;
        if (prefix == "/" || startsWith(e.getName(), prefix)) out.push_back(i);
    }
    return out;
}

std::vector<std::string> TDV::listFolderItems(int folder) const {
    std::vector<std::string> names;
    for (int i : folderItemIndexes(folder)) names.push_back(directory_.nameAt(i));
    return names;
}

// ---------------------------------------------------------------- names, notes, search

Status TDV::rePrefix(const std::string& oldPath, const std::string& newPath) {
    const std::string prefix = oldPath + "/";
    std::vector<std::pair<int, std::string>> renames;
    for (int i = 0; i < directory_.count(); ++i) {
        const std::string n = directory_.items(i).getName();
        if (n == oldPath || startsWith(n, prefix)) {
            // Only the prefix changes: the names below keep every byte of their own.
            std::string renamed = newPath + n.substr(oldPath.size());
            PV_RETURN_IF_ERROR(checkNewName(renamed));
            renames.emplace_back(i, std::move(renamed));
        }
    }
    std::unordered_map<std::string, std::string> pages;  // old name -> new name of moved main items
    for (auto& [i, renamed] : renames) {
        TDVDirectoryItem& e = directory_.mutableItem(i);
        if (e.isMainItem()) pages.emplace(e.getName(), renamed);
        e.setName(renamed);
    }
    if (!pages.empty()) {
        for (int i = 0; i < directory_.count(); ++i) {
            if (directory_.items(i).ownerIsBlank()) continue;
            auto it = pages.find(directory_.items(i).getOwner());
            if (it != pages.end()) directory_.mutableItem(i).setOwner(it->second);
        }
    }
    changed_ = true;
    return {};
}

Status TDV::renameFolder(int index, std::string_view newName) {
    if (index < 0 || index >= directory_.count() || !directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, "That entry is not a folder.");
    }
    const std::string oldPath = directory_.nameAt(index);
    const std::size_t slash = oldPath.find_last_of('/');
    const std::string parent =
        slash == std::string::npos ? std::string() : oldPath.substr(0, slash);
    if (std::string_view(lastName(oldPath)) == newName) return {};
    const NameProblem problem = folderNameProblem(directory_, parent, newName, index);
    if (problem != NameProblem::none) return nameRefusal(problem, newName);
    const std::string newPath =
        parent.empty() ? std::string(newName) : parent + "/" + std::string(newName);
    return rePrefix(oldPath, newPath);
}

Status TDV::renameItem(int index, std::string_view newName) {
    if (index < 0 || index >= directory_.count() || directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, "That entry is not an item.");
    }
    const std::string oldName = directory_.nameAt(index);
    const std::size_t slash = oldName.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : oldName.substr(0, slash);
    const std::string renamed = folder + "/" + std::string(newName);
    if (renamed == oldName) return {};
    const NameProblem problem = itemNameProblem(
        directory_, folder, newName, directory_.items(index).getCompanionFolder(), index);
    if (problem != NameProblem::none) return nameRefusal(problem, newName);
    directory_.mutableItem(index).setName(renamed);
    for (int c : directory_.companionsOf(oldName)) directory_.mutableItem(c).setOwner(renamed);
    changed_ = true;
    return {};
}

Status TDV::moveItem(int index, std::string_view targetFolderPath) {
    if (index < 0 || index >= directory_.count() || directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, "That entry is not an item.");
    }
    const std::string oldName = directory_.nameAt(index);
    const std::string target(targetFolderPath);
    const std::string own = lastName(oldName);
    const std::string renamed = target + "/" + own;
    if (renamed == oldName) return {};
    // The name itself is not changed, so only its place in the target is tested.
    const NameProblem problem =
        itemNameProblem(directory_, target, own, directory_.items(index).getCompanionFolder(),
                        index, /*checkForm=*/false);
    if (problem != NameProblem::none) return nameRefusal(problem, own);
    const std::vector<int> companions = directory_.companionsOf(oldName);
    std::vector<std::string> companionNames;
    for (int c : companions) {
        const std::string n = directory_.items(c).getName();
        companionNames.push_back(target + "/" + n.substr(n.find_last_of('/') + 1));
        PV_RETURN_IF_ERROR(checkNewName(companionNames.back()));
    }
    directory_.mutableItem(index).setName(renamed);
    // The companion files move with their page, so the two stay one unit.
    for (std::size_t k = 0; k < companions.size(); ++k) {
        TDVDirectoryItem& e = directory_.mutableItem(companions[k]);
        e.setOwner(renamed);
        e.setName(companionNames[k]);
    }
    changed_ = true;
    return {};
}

Status TDV::moveFolder(int index, int targetFolder) {
    if (index < 0 || index >= directory_.count() || !directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, "That entry is not a folder.");
    }
    if (targetFolder >= directory_.count() ||
        (targetFolder >= 0 && !directory_.items(targetFolder).isFolder())) {
        return Status::error(Code::notFound, "The target is not a folder.");
    }
    const std::string source = directory_.nameAt(index);
    const std::string target = directory_.nameAt(targetFolder);
    if (target == source || startsWith(target, source + "/")) {
        return Status::error(Code::refused,
                             "A folder cannot be moved into itself or into a folder below it.");
    }
    const std::string name = lastName(source);
    const std::size_t slash = source.find_last_of('/');
    if ((slash == std::string::npos ? std::string() : source.substr(0, slash)) == target) {
        return nameRefusal(NameProblem::taken, name);  // it is there already
    }
    const NameProblem problem =
        folderNameProblem(directory_, target, name, index, /*checkForm=*/false);
    if (problem != NameProblem::none) return nameRefusal(problem, name);
    return rePrefix(source, target.empty() ? name : target + "/" + name);
}

void TDV::setNote(int index, int which, std::string_view text) {
    TDVDirectoryItem& e = directory_.mutableItem(index);
    if (which == 0) {
        e.setBookmark(text);
    } else {
        e.setMemo(text);
    }
    changed_ = true;
}

void TDV::editNote(int index, int which, const NoteEditor& editor) {
    const TDVDirectoryItem& e = directory_.items(index);
    setNote(index, which, editor(which == 0 ? e.getBookmark() : e.getMemo(), which));
}

void TDV::clearBookmark(int index) {
    setNote(index, 0, {});
}

void TDV::clearAllBookmarks() {
    for (int i = 0; i < directory_.count(); ++i) {
        if (!directory_.items(i).bookmarkIsBlank()) directory_.mutableItem(i).setBookmark({});
    }
    changed_ = true;
}

std::vector<BookmarkRow> TDV::listBookmarks() const {
    std::vector<BookmarkRow> rows;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        if (e.bookmarkIsBlank() || !e.ownerIsBlank()) continue;
        rows.push_back({e.getBookmark(), e.getName(), i});
    }
    return rows;
}

std::vector<FoundRow> TDV::findByName(std::string_view text, FindScope scope) const {
    const std::string needle = lowerAscii(text);
    std::vector<FoundRow> rows;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        if (!e.ownerIsBlank()) continue;
        const std::string name = e.getName();
        bool match = false;
        if (e.isFolder()) {
            match = scope != FindScope::items && lowerAscii(name).find(needle) != std::string::npos;
        } else {
            match = scope != FindScope::folders &&
                    lowerAscii(name.substr(name.find_last_of('/') + 1)).find(needle) !=
                        std::string::npos;
        }
        if (match) rows.push_back({name, i});
    }
    return rows;
}

}  // namespace pv
