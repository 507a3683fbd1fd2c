#include "file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace pv {

Status errnoStatus(Reason reason, const std::string& path, int err) {
    Code code = Code::ioError;
    if (err == ENOENT) code = Code::notFound;
    return Status::error(code, reason, path, std::strerror(err));
}

namespace {

constexpr std::size_t kCopyBuffer = 1 << 20;
// How many written bytes a file gathers before it starts them to the disk.
constexpr std::uint64_t kWritebackEvery = 8 << 20;

// One statx call gives everything, the birth time included where the file
// system keeps it (else the last-write time stands in).
PathInfo statxInfo(int dirfd, const char* path, int flags) {
    struct statx sx {};
    const unsigned mask =
        STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_INO | STATX_BTIME | STATX_NLINK;
    if (::statx(dirfd, path, flags, mask, &sx) != 0) return {};
    PathInfo info;
    info.exists = true;
    info.isDirectory = S_ISDIR(sx.stx_mode);
    info.isRegular = S_ISREG(sx.stx_mode);
    info.isSymlink = S_ISLNK(sx.stx_mode);
    info.size = sx.stx_size;
    info.modifiedTime = sx.stx_mtime.tv_sec;
    info.accessedTime = sx.stx_atime.tv_sec;
    info.createdTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    info.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    info.inode = sx.stx_ino;
    info.links = sx.stx_nlink;
    return info;
}

PathInfo statxInfo(const std::string& path, int flags) {
    return statxInfo(AT_FDCWD, path.c_str(), flags);
}

class PosixFile final : public FileHandle {
public:
    PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    Status readAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        std::size_t got = 0;
        PV_RETURN_IF_ERROR(readFully(offset, buffer, n, &got));
        if (got != n) {
            return Status::error(Code::ioError, Reason::fileEndsEarly, path_);
        }
        return {};
    }

    Status readSome(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override {
        return readFully(offset, buffer, n, got);
    }

    Status writeAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
        auto* p = static_cast<const char*>(buffer);
        while (n > 0) {
            ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errnoStatus(Reason::cannotWrite, path_, errno);
            }
            noteWritten(offset, static_cast<std::uint64_t>(w));
            p += w;
            n -= static_cast<std::size_t>(w);
            offset += static_cast<std::uint64_t>(w);
        }
        return {};
    }

    Status sync() override {
        if (::fsync(fd_) != 0) return errnoStatus(Reason::cannotSave, path_, errno);
        return {};
    }

    Status truncate(std::uint64_t length) override {
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
            return errnoStatus(Reason::cannotShorten, path_, errno);
        }
        return {};
    }

    Status size(std::uint64_t* length) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return errnoStatus(Reason::cannotExamine, path_, errno);
        *length = static_cast<std::uint64_t>(st.st_size);
        return {};
    }

    Status lockExclusive() override {
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno == EWOULDBLOCK) {
                return Status::error(Code::inUse, Reason::inUse, path_);
            }
            return errnoStatus(Reason::cannotLock, path_, errno);
        }
        return {};
    }

    Status copyModeFrom(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return errnoStatus(Reason::cannotExamine, path, errno);
        // Owner first: changing it may clear the set-id bits the mode then restores.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
            if (errno != EPERM) return errnoStatus(Reason::cannotSetOwner, path_, errno);
            return Status::error(Code::refused, Reason::otherOwner, path);
        }
        if (::fchmod(fd_, st.st_mode & 07777) != 0)
            return errnoStatus(Reason::cannotSetMode, path_, errno);
        return {};
    }

    Status info(PathInfo* out) override {
        *out = statxInfo(fd_, "", AT_EMPTY_PATH);
        if (!out->exists) return errnoStatus(Reason::cannotExamine, path_, errno);
        return {};
    }

    Status copyRangeFrom(FileHandle& from, std::uint64_t fromOffset, std::uint64_t toOffset,
                         std::uint64_t n, std::uint64_t* copied) override {
        *copied = 0;
        auto* source = dynamic_cast<PosixFile*>(&from);
        if (!source) return {};
        auto in = static_cast<loff_t>(fromOffset);
        auto out = static_cast<loff_t>(toOffset);
        while (*copied < n) {
            const std::size_t chunk =
                static_cast<std::size_t>(std::min<std::uint64_t>(n - *copied, kWritebackEvery));
            const ssize_t done = ::copy_file_range(source->fd_, &in, fd_, &out, chunk, 0);
            if (done < 0) {
                if (errno == EINTR) continue;
                // Not possible between these files: the caller copies through memory.
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF) {
                    return {};
                }
                return errnoStatus(Reason::cannotWrite, path_, errno);
            }
            if (done == 0) break;  // the source ended early; the caller finds out
            noteWritten(static_cast<std::uint64_t>(out - done), static_cast<std::uint64_t>(done));
            *copied += static_cast<std::uint64_t>(done);
        }
        return {};
    }

    void dropCachedPages() override { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED); }

    void closeInBackground() override {
        if (fd_ < 0) return;
        // The helper is cat, named pagevault-free in the process list, holding
        // the file as its descriptor 3 and reading a pipe until this process
        // lets go of its end. posix_spawn returns once cat runs, with nothing
        // else of this process open: all else is close-on-exec or closed by
        // the spawn. Any failure closes here.
        const int held = ::fcntl(fd_, F_DUPFD_CLOEXEC, 10);  // never 3, so dup2 below copies
        if (held < 0) return closeHere();
        int gate[2];
        if (::pipe2(gate, O_CLOEXEC) != 0) {
            ::close(held);
            return closeHere();
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, gate[0], 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ::posix_spawn_file_actions_adddup2(&actions, held, 3);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        char name[] = "pagevault-free";
        char* argv[] = {name, nullptr};
        char* envp[] = {nullptr};
        pid_t helper = -1;
        ::posix_spawn(&helper, "/bin/cat", &actions, nullptr, argv, envp);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(held);
        closeHere();
        ::close(gate[0]);
        ::close(gate[1]);  // end of input: cat ends, and its exit closes the file last
    }

private:
    void closeHere() {
        ::close(fd_);
        fd_ = -1;
    }

    // Hands written bytes to the disk while more are being written, so that a
    // later sync waits for less. Only a hint: nothing is promised durable by it.
    void noteWritten(std::uint64_t offset, std::uint64_t n) {
        if (unsent_ == 0 || offset < sendFrom_) sendFrom_ = offset;
        sendTo_ = std::max(sendTo_, offset + n);
        unsent_ += n;
        if (unsent_ < kWritebackEvery) return;
        ::sync_file_range(fd_, static_cast<off_t>(sendFrom_),
                          static_cast<off_t>(sendTo_ - sendFrom_), SYNC_FILE_RANGE_WRITE);
        unsent_ = 0;
        sendTo_ = 0;
    }

    Status readFully(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) {
        auto* p = static_cast<char*>(buffer);
        *got = 0;
        while (n > 0) {
            ssize_t r = ::pread(fd_, p, n, static_cast<off_t>(offset));
            if (r < 0) {
                if (errno == EINTR) continue;
                return errnoStatus(Reason::cannotRead, path_, errno);
            }
            if (r == 0) break;
            p += r;
            n -= static_cast<std::size_t>(r);
            offset += static_cast<std::uint64_t>(r);
            *got += static_cast<std::size_t>(r);
        }
        return {};
    }

    int fd_;
    std::string path_;
    std::uint64_t unsent_ = 0;  // written since the disk was last handed bytes
    std::uint64_t sendFrom_ = 0, sendTo_ = 0;
};

class PosixFileSystem final : public FileSystem {
public:
    Status open(const std::string& path, const OpenOptions& options,
                std::unique_ptr<FileHandle>* out) override {
        return openExamined(path, options, out, nullptr);
    }

    Status openExamined(const std::string& path, const OpenOptions& options,
                        std::unique_ptr<FileHandle>* out, PathInfo* info) override {
        int flags = O_CLOEXEC;
        switch (options.mode) {
            case OpenMode::readOnly:
                flags |= O_RDONLY;
                break;
            case OpenMode::readWrite:
                flags |= O_RDWR;
                break;
            case OpenMode::createNew:
                flags |= O_RDWR | O_CREAT | O_EXCL;
                break;
            case OpenMode::createOrTruncate:
                flags |= O_RDWR | O_CREAT | O_TRUNC;
                break;
        }
        if (options.noFollow) flags |= O_NOFOLLOW;
        // Non-blocking, so that opening a FIFO returns at once; cleared below
        // for writing. Reads of a regular file ignore it, and an import opens
        // tens of thousands of files for reading.
        int fd = ::open(path.c_str(), flags | O_NONBLOCK, options.permissions);
        if (fd < 0) {
            int err = errno;
            if (err == EEXIST) {
                return Status::error(Code::refused, Reason::alreadyExists, path);
            }
            if (err == ELOOP) {
                return Status::error(Code::refused, Reason::symbolicLink, path);
            }
            if (err == ENXIO || err == EISDIR)
                return notRegular(path);  // a FIFO without a writer, a socket
            return errnoStatus(Reason::cannotOpen, path, err);
        }
        const PathInfo opened = statxInfo(fd, "", AT_EMPTY_PATH);
        if (!opened.isRegular) {
            ::close(fd);
            return notRegular(path);
        }
        if (info) *info = opened;
        if (options.mode != OpenMode::readOnly) {
            const int fl = ::fcntl(fd, F_GETFL);
            if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
                const int err = errno;
                ::close(fd);
                return errnoStatus(Reason::cannotOpen, path, err);
            }
        }
        *out = std::make_unique<PosixFile>(fd, path);
        return {};
    }

    static Status notRegular(const std::string& path) {
        return Status::error(Code::refused, Reason::notRegularFile, path);
    }

    Status createUnique(const std::string& prefix, std::string* path,
                        std::unique_ptr<FileHandle>* out) override {
        std::string pattern = prefix + "XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        int fd = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) return errnoStatus(Reason::cannotCreateBeside, prefix, errno);
        *path = buf.data();
        *out = std::make_unique<PosixFile>(fd, *path);
        return {};
    }

    Status rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0)
            return errnoStatus(Reason::cannotRename, from, errno);
        return {};
    }

    Status renameNoReplace(const std::string& from, const std::string& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        int err = errno;
        if (err == EINVAL || err == ENOSYS) {
            // File systems without it: a hard link fails on an existing name too.
            if (::link(from.c_str(), to.c_str()) == 0) {
                ::unlink(from.c_str());
                return {};
            }
            err = errno;
        }
        if (err == EEXIST) return Status::error(Code::refused, Reason::alreadyExists, to);
        return errnoStatus(Reason::cannotRename, from, err);
    }

    Status remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return errnoStatus(Reason::cannotRemove, path, errno);
        }
        return {};
    }

    Status removeDirectory(const std::string& path) override {
        if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
            return errnoStatus(Reason::cannotRemoveFolder, path, errno);
        }
        return {};
    }

    Status makeDirectory(const std::string& path) override {
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        int err = errno;
        if (err == EEXIST) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
            return Status::error(Code::refused, Reason::notAFolderOnDisk, path);
        }
        return errnoStatus(Reason::cannotCreateFolder, path, err);
    }

    Status makeNewDirectory(const std::string& path) override {
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        const int err = errno;
        if (err == EEXIST) return Status::error(Code::refused, Reason::alreadyExists, path);
        return errnoStatus(Reason::cannotCreateFolder, path, err);
    }

    Status syncDirectory(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errnoStatus(Reason::cannotOpenFolder, path, errno);
        int rc = ::fsync(fd);
        int err = errno;
        ::close(fd);
        if (rc != 0 && err != EINVAL) return errnoStatus(Reason::cannotSaveFolder, path, err);
        return {};
    }

    PathInfo stat(const std::string& path) override { return statxInfo(path, 0); }

    PathInfo lstat(const std::string& path) override {
        return statxInfo(path, AT_SYMLINK_NOFOLLOW);
    }

    Status freeSpace(const std::string& path, std::uint64_t* bytes) override {
        struct statvfs sv {};
        if (::statvfs(path.c_str(), &sv) != 0)
            return errnoStatus(Reason::cannotExamine, path, errno);
        *bytes = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
        return {};
    }

    Status realPath(const std::string& path, std::string* out) override {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return errnoStatus(Reason::cannotFind, path, errno);
        *out = resolved;
        std::free(resolved);
        return {};
    }

    bool concurrentReads() const override { return true; }

    Status listDirectory(const std::string& path, std::vector<DirEntry>* entries) override {
        // The folder's own descriptor and getdents64, without opendir's extra
        // fstat and buffer: an import lists every folder of a tree.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return Status::error(Code::ioError, Reason::cannotReadFolder, path,
                                 std::strerror(errno));
        }
        alignas(dirent64) char buffer[32 * 1024];
        int readError = 0;
        for (;;) {
            const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got < 0) readError = errno;
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    // Some file systems leave the type to a stat of the name.
                    struct stat st {};
                    type = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
                           : S_ISDIR(st.st_mode)                                       ? DT_DIR
                           : S_ISLNK(st.st_mode)                                       ? DT_LNK
                           : S_ISREG(st.st_mode)                                       ? DT_REG
                                                                                       : DT_UNKNOWN;
                }
                DirEntry& e = entries->emplace_back();
                e.name.assign(name);
                e.type = type == DT_REG   ? DirEntry::Type::file
                         : type == DT_DIR ? DirEntry::Type::directory
                         : type == DT_LNK ? DirEntry::Type::symlink
                                          : DirEntry::Type::other;
            }
        }
        ::close(fd);
        if (readError != 0) {
            return Status::error(Code::ioError, Reason::cannotReadFolder, path,
                                 std::strerror(readError));
        }
        return {};
    }
};

}  // namespace

Status openLocked(FileSystem& fs, const std::string& path, const OpenOptions& options,
                  std::unique_ptr<FileHandle>* out, bool fallbackReadOnly, bool* readOnly) {
    // A replacement under the name is rare and each retry follows one; the
    // bound only keeps a hostile renaming loop from holding us forever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::unique_ptr<FileHandle> file;
        Status st = fs.open(path, options, &file);
        bool ro = false;
        if (!st.ok() && fallbackReadOnly && st.code() != Code::refused &&
            st.code() != Code::notFound) {
            OpenOptions reading = options;
            reading.mode = OpenMode::readOnly;
            if (fs.open(path, reading, &file).ok()) {
                ro = true;
                st = {};
            }
        }
        PV_RETURN_IF_ERROR(st);
        PV_RETURN_IF_ERROR(file->lockExclusive());
        PathInfo held;
        PV_RETURN_IF_ERROR(file->info(&held));
        if (!sameFile(held, fs.stat(path))) continue;  // replaced meanwhile: open the new one
        if (readOnly) *readOnly = ro;
        *out = std::move(file);
        return {};
    }
    return Status::error(Code::inUse, Reason::keepsBeingReplaced, path);
}

FileSystem& systemFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

Status removeTree(FileSystem& fs, const std::string& path) {
    const PathInfo info = fs.lstat(path);
    if (!info.exists) return {};
    if (!info.isDirectory) return fs.remove(path);
    std::vector<DirEntry> entries;
    PV_RETURN_IF_ERROR(fs.listDirectory(path, &entries));
    for (const DirEntry& e : entries) {
        const std::string child = path + "/" + e.name;
        PV_RETURN_IF_ERROR(e.type == DirEntry::Type::directory ? removeTree(fs, child)
                                                               : fs.remove(child));
    }
    return fs.removeDirectory(path);
}

std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// Page-aligned buffers: the kernel copies from aligned memory markedly faster.
char* alignedBuffer() {
    return static_cast<char*>(std::aligned_alloc(4096, kCopyBuffer));
}

}  // namespace

Status copyBytes(FileHandle& from, std::uint64_t fromOffset, FileHandle& to, std::uint64_t toOffset,
                 std::uint64_t n) {
    // One buffer per thread, reused, so that small files pay no allocation.
    struct Buffer {
        Buffer() : bytes(alignedBuffer()) {}
        ~Buffer() { std::free(bytes); }
        char* bytes;
    };
    std::uint64_t copied = 0;
    PV_RETURN_IF_ERROR(to.copyRangeFrom(from, fromOffset, toOffset, n, &copied));
    fromOffset += copied;
    toOffset += copied;
    n -= copied;
    thread_local Buffer buffer;
    if (!buffer.bytes) return Status::error(Code::ioError, Reason::outOfMemory);
    while (n > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, kCopyBuffer));
        PV_RETURN_IF_ERROR(from.readAt(fromOffset, buffer.bytes, chunk));
        PV_RETURN_IF_ERROR(to.writeAt(toOffset, buffer.bytes, chunk));
        fromOffset += chunk;
        toOffset += chunk;
        n -= chunk;
    }
    return {};
}

namespace {

// The gathering buffer of a thread's writers. An import makes a writer for
// every page, and a fresh megabyte for each costs more than the few kilobytes
// a page gathers; so a thread keeps one, lent to one writer at a time.
struct GatherBuffer {
    GatherBuffer() : bytes(alignedBuffer()) {}
    ~GatherBuffer() { std::free(bytes); }
    GatherBuffer(const GatherBuffer&) = delete;
    GatherBuffer& operator=(const GatherBuffer&) = delete;
    char* bytes;
    bool lent = false;
};

GatherBuffer& threadGatherBuffer() {
    thread_local GatherBuffer buffer;
    return buffer;
}

}  // namespace

AppendWriter::AppendWriter(FileHandle& to, std::uint64_t offset) : to_(to), offset_(offset) {
    GatherBuffer& shared = threadGatherBuffer();
    if (shared.bytes && !shared.lent) {
        shared.lent = true;
        buffer_ = shared.bytes;
    } else {
        // Another writer of this thread is still alive: one of its own.
        ownsBuffer_ = true;
        buffer_ = alignedBuffer();
    }
}

AppendWriter::~AppendWriter() {
    if (ownsBuffer_) {
        std::free(buffer_);
    } else {
        threadGatherBuffer().lent = false;
    }
}

Status AppendWriter::append(FileHandle& from, std::uint64_t n) {
    if (!buffer_) return Status::error(Code::ioError, Reason::outOfMemory);
    if (used_ + n > kCopyBuffer) PV_RETURN_IF_ERROR(finish());
    if (n > kCopyBuffer) {
        PV_RETURN_IF_ERROR(copyBytes(from, 0, to_, offset_, n));
        offset_ += n;
        return {};
    }
    PV_RETURN_IF_ERROR(from.readAt(0, buffer_ + used_, static_cast<std::size_t>(n)));
    used_ += static_cast<std::size_t>(n);
    return {};
}

Status AppendWriter::finish() {
    if (used_ == 0) return {};
    PV_RETURN_IF_ERROR(to_.writeAt(offset_, buffer_, used_));
    offset_ += used_;
    used_ = 0;
    return {};
}

}  // namespace pv
