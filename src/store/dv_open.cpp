// Opening and creating a container, and reading its table of contents.

#include "container_path.h"
#include "dv.h"
#include "dv_contents.h"
#include "dv_detail.h"
#include "endian.h"
#include "format.h"

namespace pv {

using namespace dv_internal;

// ---------------------------------------------------------------- lifetime

TDV::TDV(std::string path, FileSystem& fs) : path_(std::move(path)), fs_(fs) {}

TDV::~TDV() {
    if (!file_) return;
    // A flush that failed is not tried again here, where its error would be
    // lost: what it half wrote is put back from its backup of some records,
    // and a backup of the whole directory stays for the next open to apply.
    if (flushFailed_) {
        settlePartialBackup();
        return;
    }
    // A backup the engine made itself is committed too, so no change is left half done.
    if (changed_ || ownJournal_) flush();
}

std::unique_ptr<TDV> TDV::Create(const std::string& path, std::string_view password, Status* status,
                                 FileSystem& fs, const ContainerOptions& options) {
    return open(path, password, /*mayCreate=*/true, /*mustCreate=*/false, status, fs, options);
}

std::unique_ptr<TDV> TDV::createNew(const std::string& path, std::string_view password,
                                    Status* status, FileSystem& fs,
                                    const ContainerOptions& options) {
    return open(path, password, true, true, status, fs, options);
}

std::unique_ptr<TDV> TDV::openExisting(const std::string& path, std::string_view password,
                                       Status* status, FileSystem& fs,
                                       const ContainerOptions& options) {
    return open(path, password, false, false, status, fs, options);
}

std::unique_ptr<TDV> TDV::open(const std::string& givenPath, std::string_view password,
                               bool mayCreate, bool mustCreate, Status* status, FileSystem& fs,
                               const ContainerOptions& options) {
    // Through a link the real file is opened, replaced and backed up, so the
    // link and the file never part.
    const std::string path = resolvedContainerPath(givenPath, fs);
    std::unique_ptr<TDV> dv(new TDV(path, fs));
    Status st;
    const bool exists = fs.lstat(path).exists;
    if (exists && !mustCreate) {
        st = openLocked(fs, path, {OpenMode::readWrite, /*noFollow=*/true}, &dv->file_,
                        /*fallbackReadOnly=*/true, &dv->readOnly_);
        if (st.ok()) st = dv->load(password, options);
        // A backup beside the container is either its own change under way (a
        // reload between its steps) or must not be touched by this engine.
        if (st.ok() && fs.lstat(dv->backupPath()).exists) {
            st = backupBelongsTo(fs, *dv->file_, path);
        }
        if (st.ok() && !dv->readOnly_) st = dv->removeLeftovers();
    } else if (!exists && !mayCreate) {
        st = Status::error(Code::notFound, Reason::noContainer, path);
    } else if (isBackupName(path)) {
        // The next change to the container it shadows would take it for its backup.
        st = Status::error(Code::refused, Reason::backupName, path);
    } else {
        const std::string pass = trimBlanks(password);
        if (!TDVHeader::passwordStorable(pass)) {
            st = Status::error(Code::refused, pass.size() > format::header::kPasswordSize
                                                  ? Reason::passwordTooLong
                                                  : Reason::passwordNotStorable);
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
        // Named as the container was, so a bare name gets no "./" in front.
        const std::string leftover = path_.find('/') == std::string::npos ? n : folder + "/" + n;
        if (fs_.remove(leftover).ok()) {
            notices_.push_back(Status(Code::ok, Reason::leftoverRemoved, leftover));
        }
    }
    return {};
}

Status TDV::initialise() {
    // Written aside and renamed into place, so an interrupted creation never
    // leaves a file under the chosen name that is not a whole container.
    std::string temp;
    Status created = fs_.createUnique(path_ + ".new-", &temp, &file_);
    if (!created.ok()) return cannotWriteBeside(fs_, path_, created);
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

Status TDV::load(std::string_view password, const ContainerOptions& options) {
    const std::shared_ptr<const TextCodec> legacy =
        TextCodec::make(canonicalCodePage(options.legacyCodePage));
    if (!legacy) {
        return Status::error(Code::refused, Reason::unknownCodePage, options.legacyCodePage);
    }
    PV_RETURN_IF_ERROR(file_->size(&fileSize_));
    PV_RETURN_IF_ERROR(readHeader(*file_, fileSize_, path_, &header_));
    PV_RETURN_IF_ERROR(checkPassword(header_, path_, password, *legacy));
    committedOffset_ = header_.directoryOffset;
    committedCount_ = header_.entryCount;
    if (header_.entryCount == 0) {
        header_.directoryOffset = format::kHeaderSize;
        detectEncoding(legacy);
        return {};
    }
    if (directoryPlace(header_, fileSize_) != DirectoryPlace::fits) {
        return Status::error(Code::damaged, Reason::directoryOutsideFile, path_,
                             std::to_string(header_.entryCount));
    }
    PV_RETURN_IF_ERROR(readDirectory(*file_, header_, &directory_));
    directory_.forgetTouched();  // as on disk
    // Every command relies on each stored file lying inside the payload.
    const int outside = firstEntryOutsidePayload(directory_, header_.directoryOffset);
    if (outside >= 0) {
        directory_.clear();
        return Status::error(Code::damaged, Reason::entryOutsidePayload, path_,
                             std::to_string(outside));
    }
    detectEncoding(legacy);
    return {};
}

void TDV::detectEncoding(const std::shared_ptr<const TextCodec>& legacy) {
    encodingDetected_ = pv::detectEncoding(header_, &directory_, legacy, &mixed_);
}

}  // namespace pv
