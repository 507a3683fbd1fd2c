/*
 * Carries out file and folder work through Linux system calls and turns their failures into Status
 * values. A path is opened into a handle that owns the descriptor; reads and writes then pass
 * their own offsets, and written ranges are gathered until there is enough to start them to the
 * disk. Work below an open folder goes through one descriptor-relative lookup that refuses links,
 * and errno has to survive from there until it becomes a Status. On top sit helpers that need just
 * the abstract interfaces: locked opens, tree removal, byte copies and gathered appends.
 */
#include "file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace pv {

// Takes err as an argument because errno may change before the Status is built. ENOENT alone gets
// notFound; every other error ends as ioError, so callers that want refused or inUse test for
// those errors first.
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
    // A failure gives a default PathInfo and leaves errno as statx set it. PosixFile::info builds
    // its Status from that errno, so nothing that may change it belongs in between.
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

// Owns one descriptor until the destructor or closeInBackground. pread and pwrite carry the offset
// with each call, so reads share no file position; writes do share the counters behind
// noteWritten, which have no lock.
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
        // pwrite may take fewer bytes than asked. If 100 bytes are asked and 60 go out, the next
        // turn writes 40 at offset + 60. An error midway leaves the earlier part in the file.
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

    // Does not wait: LOCK_NB makes a held lock come back as inUse. flock ties the lock to the open
    // file, not to the process, so a second handle opened here is refused too, and the lock ends
    // when the last descriptor of this opening is closed.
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

    // EPERM from fchown means that this process may not give the file to that owner; it is
    // reported as refused, before the mode is touched. The mask 07777 keeps the permission, set-id
    // and sticky bits and drops the file type.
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

    // Lets the kernel copy as much as it can and returns success even for none of it: copied tells
    // the caller where to go on, also when the kernel gives up midway. A source of another
    // FileHandle class has no descriptor to offer, so nothing is copied.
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
            // copy_file_range has already moved out past the bytes it wrote, so the range began at
            // out - done.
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
        // The actions run in order. gate[0] may itself be descriptor 3, so it is copied to 0
        // before held lands on 3. The last action closes everything from 4 up, and cat keeps its
        // input, two outputs to /dev/null and the file.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, gate[0], 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ::posix_spawn_file_actions_adddup2(&actions, held, 3);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        char name[] = "pagevault-free";
        // With no arguments cat reads its standard input, here the pipe. Nothing is written to the
        // pipe, so cat waits there until the write end closes.
        char* argv[] = {name, nullptr};
        char* envp[] = {nullptr};
        pid_t helper = -1;
        ::posix_spawn(&helper, "/bin/cat", &actions, nullptr, argv, envp);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(held);
        // Both descriptors of this process go before the pipe's write end. Were gate[1] closed
        // first, cat could exit while fd_ was still open, and the last close, with the work of
        // freeing the file, would fall here.
        closeHere();
        ::close(gate[0]);
        ::close(gate[1]);  // end of input: cat ends, and its exit closes the file last
    }

private:
    void closeHere() {
        ::close(fd_);
        // -1 tells the destructor and a second closeInBackground that nothing is left to close.
        fd_ = -1;
    }

    // Hands written bytes to the disk while more are being written, so that a
    // later sync waits for less. Only a hint: nothing is promised durable by it.
    void noteWritten(std::uint64_t offset, std::uint64_t n) {
        // A new round begins when unsent_ is 0; sendFrom_ and sendTo_ then span the lowest and
        // highest bytes written, gaps included. Two writes of 5 MiB, at 0 and at 5 MiB, bring
        // unsent_ to 10 MiB, over the 8 MiB threshold, so the range from 0 to 10 MiB is handed
        // over and the round ends.
        if (unsent_ == 0 || offset < sendFrom_) sendFrom_ = offset;
        sendTo_ = std::max(sendTo_, offset + n);
        unsent_ += n;
        if (unsent_ < kWritebackEvery) return;
        ::sync_file_range(fd_, static_cast<off_t>(sendFrom_),
                          static_cast<off_t>(sendTo_ - sendFrom_), SYNC_FILE_RANGE_WRITE);
        unsent_ = 0;
        sendTo_ = 0;
    }

    // Reads until n bytes are in, the file ends or an error comes. The end is no error: got is
    // then smaller than n. readAt turns that into fileEndsEarly, readSome passes it on to its
    // caller.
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

// Whether paths below a folder are looked up one name at a time: on kernels
// without openat2 (found out at the first call), or when a test asks.
std::atomic<bool> kernelLacksOpenat2{false};
std::atomic<bool> stepwiseForTesting{false};

// Relaxed order is enough, as neither flag guards other data: a thread that sees
// kernelLacksOpenat2 late just asks the kernel once more, gets ENOSYS and goes stepwise too.
bool stepwiseLookups() {
    return stepwiseForTesting.load(std::memory_order_relaxed) ||
           kernelLacksOpenat2.load(std::memory_order_relaxed);
}

void noOpenat2() {
    kernelLacksOpenat2.store(true, std::memory_order_relaxed);
}

// Has two sets of calls. Those taking a path leave its folders to the kernel, which follows links
// in them. Those taking a DirHandle go through openBelow or openParent, which follow no link below
// the folder. The class keeps no data of its own.
class PosixFileSystem final : public FileSystem {
public:
    Status open(const std::string& path, const OpenOptions& options,
                std::unique_ptr<FileHandle>* out) override {
        return openExamined(path, options, out, nullptr);
    }

    Status openExamined(const std::string& path, const OpenOptions& options,
                        std::unique_ptr<FileHandle>* out, PathInfo* info) override {
        // Non-blocking, so that opening a FIFO returns at once; cleared for
        // writing. Reads of a regular file ignore it, and an import opens
        // tens of thousands of files for reading.
        const int fd = ::open(path.c_str(), openFlags(options) | O_NONBLOCK, options.permissions);
        if (fd < 0) return openError(path, errno);
        return finishOpen(fd, path, options, out, info);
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
            // From here the link's error counts, so an existing target ends as alreadyExists on
            // both routes.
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
        // An existing folder counts as success, but lstat looks at the name itself: a link to a
        // folder, like a file, is refused as notAFolderOnDisk.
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

    // New names and renames in a folder become durable by a sync of the folder itself, apart from
    // that of the files. EINVAL comes where folders cannot be synced, and counts as success.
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
        return listOpenFolder(fd, path, entries);
    }

    // ---- below an open folder

    Status openDirectory(const std::string& path, std::unique_ptr<DirHandle>* out) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return folderError(Reason::cannotOpenFolder, path, errno);
        *out = std::make_unique<PosixDir>(fd, path);
        return {};
    }

    Status openDirectoryAt(const DirHandle& at, const std::string& relative,
                           std::unique_ptr<DirHandle>* out) override {
        const int fd = openBelow(at, relative, O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0, true);
        if (fd < 0) return folderError(Reason::cannotOpenFolder, at.pathOf(relative), errno);
        *out = std::make_unique<PosixDir>(fd, at.pathOf(relative));
        return {};
    }

    Status openAt(const DirHandle& at, const std::string& relative, const OpenOptions& options,
                  std::unique_ptr<FileHandle>* out, PathInfo* info) override {
        const std::string path = at.pathOf(relative);
        // The empty name means the folder itself, which is no file: the comma expression sets
        // errno to EISDIR, and openError makes notRegularFile of it.
        const int fd = relative.empty() ? (errno = EISDIR, -1)
                                        : openBelow(at, relative, openFlags(options) | O_NONBLOCK,
                                                    options.permissions, false);
        if (fd < 0) return openError(path, errno);
        return finishOpen(fd, path, options, out, info);
    }

    PathInfo lstatAt(const DirHandle& at, const std::string& relative) override {
        if (relative.empty()) return statxInfo(dirFd(at), "", AT_EMPTY_PATH);
        std::string name;
        const int parent = openParent(at, relative, &name);
        if (parent == kNoParent) {
            // A link on the way is reported as an existing link, not as a missing name.
            // removeTreeAt thus goes on to removeAt, which meets the same link and refuses, where
            // a missing name would have counted as removed. Other failures give the default
            // PathInfo.
            PathInfo blocked;
            if (errno == ELOOP || errno == EXDEV) {
                blocked.exists = true;  // a link on the way
                blocked.isSymlink = true;
            }
            return blocked;
        }
        PathInfo info = statxInfo(parent, name.c_str(), AT_SYMLINK_NOFOLLOW);
        closeParent(at, parent);
        return info;
    }

    // Opens a descriptor of its own even for the empty name. getdents64 moves the position of the
    // open folder, so a listing through at's descriptor would leave nothing for the next one.
    Status listDirectoryAt(const DirHandle& at, const std::string& relative,
                           std::vector<DirEntry>* entries) override {
        const int fd = openBelow(at, relative, O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0, true);
        if (fd < 0) return folderError(Reason::cannotReadFolder, at.pathOf(relative), errno);
        return listOpenFolder(fd, at.pathOf(relative), entries);
    }

    Status makeDirectoryAt(const DirHandle& at, const std::string& relative) override {
        return makeFolderAt(at, relative, false);
    }

    Status makeNewDirectoryAt(const DirHandle& at, const std::string& relative) override {
        return makeFolderAt(at, relative, true);
    }

    Status removeAt(const DirHandle& at, const std::string& relative) override {
        return unlinkAt(at, relative, 0, Reason::cannotRemove);
    }

    Status removeDirectoryAt(const DirHandle& at, const std::string& relative) override {
        return unlinkAt(at, relative, AT_REMOVEDIR, Reason::cannotRemoveFolder);
    }

    // Both parents are opened first, so the rename itself deals in two folders and two plain
    // names. An existing to is replaced, as rename does. errno is kept aside before the parents
    // are closed, since close may change it.
    Status renameAt(const DirHandle& at, const std::string& from, const std::string& to) override {
        std::string fromName;
        std::string toName;
        const int fromParent = openParent(at, from, &fromName);
        if (fromParent == kNoParent)
            return folderError(Reason::cannotRename, at.pathOf(from), errno);
        const int toParent = openParent(at, to, &toName);
        if (toParent == kNoParent) {
            const int err = errno;
            closeParent(at, fromParent);
            return folderError(Reason::cannotRename, at.pathOf(to), err);
        }
        const int rc = ::renameat(fromParent, fromName.c_str(), toParent, toName.c_str());
        const int err = errno;
        closeParent(at, fromParent);
        closeParent(at, toParent);
        if (rc != 0) return errnoStatus(Reason::cannotRename, at.pathOf(from), err);
        return {};
    }

    Status readLinkAt(const DirHandle& at, const std::string& relative,
                      std::string* target) override {
        std::string name;
        const int parent = openParent(at, relative, &name);
        if (parent == kNoParent) return folderError(Reason::cannotOpen, at.pathOf(relative), errno);
        // readlinkat adds no terminator and cuts a long target without an error, so a full buffer
        // may mean a cut one. A target of 300 bytes fills the first 256; the buffer grows to 512,
        // and the second call returns 300, which is less and so complete.
        std::vector<char> buffer(256);
        for (;;) {
            const ssize_t n = ::readlinkat(parent, name.c_str(), buffer.data(), buffer.size());
            if (n < 0) {
                const int err = errno;
                closeParent(at, parent);
                return errnoStatus(Reason::cannotOpen, at.pathOf(relative), err);
            }
            if (static_cast<std::size_t>(n) < buffer.size()) {
                target->assign(buffer.data(), static_cast<std::size_t>(n));
                break;
            }
            buffer.resize(buffer.size() * 2);
        }
        closeParent(at, parent);
        return {};
    }

private:
    // The open folder that lookups start from. It owns the descriptor, which stays with the same
    // folder even if the path is renamed.
    class PosixDir final : public DirHandle {
    public:
        PosixDir(int fd, std::string path) : DirHandle(std::move(path)), fd_(fd) {}
        ~PosixDir() override { ::close(fd_); }
        int fd() const { return fd_; }

    private:
        int fd_;
    };

    static constexpr int kNoParent = -2;  // AT_FDCWD is -100, never returned

    // The cast is unchecked: at has to come from openDirectory or openDirectoryAt of this class,
    // not from another file system.
    static int dirFd(const DirHandle& at) { return static_cast<const PosixDir&>(at).fd(); }

    // Each mode but readOnly opens for reading as well as writing. O_EXCL makes createNew fail
    // with EEXIST on an existing name, a link included, and openError turns that into
    // alreadyExists.
    static int openFlags(const OpenOptions& options) {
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
        return flags;
    }

    // ELOOP comes from a link where none may be followed, EXDEV from a lookup that would leave the
    // folder; both end as symbolicLink. The code refused also keeps openLocked from trying again
    // read-only.
    static Status openError(const std::string& path, int err) {
        if (err == EEXIST) return Status::error(Code::refused, Reason::alreadyExists, path);
        if (err == ELOOP || err == EXDEV) {
            return Status::error(Code::refused, Reason::symbolicLink, path);
        }
        if (err == ENXIO || err == EISDIR)
            return notRegular(path);  // a FIFO without a writer, a socket
        return errnoStatus(Reason::cannotOpen, path, err);
    }

    static Status folderError(Reason reason, const std::string& path, int err) {
        if (err == ELOOP || err == EXDEV) {
            return Status::error(Code::refused, Reason::symbolicLink, path);
        }
        if (err == ENOENT) return errnoStatus(reason, path, err);
        return Status::error(Code::ioError, reason, path, std::strerror(err));
    }

    // Makes the opened descriptor a handle: only a regular file is accepted,
    // and one opened for writing blocks again.
    static Status finishOpen(int fd, const std::string& path, const OpenOptions& options,
                             std::unique_ptr<FileHandle>* out, PathInfo* info) {
        // Takes over fd and closes it on each failure. The check asks the open descriptor, not the
        // path, so its answer holds for the very file the handle will read, whatever happens to
        // the name meanwhile.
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

    // Whether the whole path would pass the system's limit for one (ENAMETOOLONG
    // then): what is written below a folder stays reachable by its path, as
    // everything else, the user's tools included, will look for it.
    static bool beyondPathLimit(const DirHandle& at, const std::string& relative) {
        // PATH_MAX, 4096 on Linux, counts the ending zero byte, and the 1 is the slash between.
        // Below a folder path of 4,000 bytes, a relative name of 94 passes with a sum of 4095; one
        // of 95 reaches 4096 and is refused.
        if (at.path().size() + 1 + relative.size() < PATH_MAX) return false;
        errno = ENAMETOOLONG;
        return true;
    }

    // Whether relative is names joined by "/", none empty, "." or "..".
    static bool plainRelative(const std::string& relative) {
        if (relative.empty()) return false;
        // start may equal the size, so that a trailing slash shows up as an empty last name: "a/"
        // checks "a", then "", and fails. "a/b" checks both names and ends with start at 4. A
        // leading slash gives an empty first name, which rules out absolute paths.
        for (std::size_t start = 0; start <= relative.size();) {
            std::size_t end = relative.find('/', start);
            if (end == std::string::npos) end = relative.size();
            const std::string_view c(relative.data() + start, end - start);
            if (c.empty() || c == "." || c == "..") return false;
            start = end + 1;
        }
        return true;
    }

    // Opens relative below at without following a link anywhere on the way;
    // "" (where folderItself) opens at's folder again. -1 with errno on failure:
    // ELOOP for a link, at the end too.
    static int openBelow(const DirHandle& at, const std::string& relative, int flags, mode_t mode,
                         bool folderItself) {
        const int fd = openBelowAsked(at, relative, flags, mode, folderItself);
        if (fd >= 0 || errno != ENOTDIR || !(flags & O_DIRECTORY)) return fd;
        // A link opened as a folder without following says ENOTDIR: look at
        // the link itself to tell it from a file.
        const int link = openBelowAsked(at, relative, O_PATH, 0, false);
        struct stat st {};
        const bool isLink = link >= 0 && ::fstat(link, &st) == 0 && S_ISLNK(st.st_mode);
        if (link >= 0) ::close(link);
        errno = isLink ? ELOOP : ENOTDIR;
        return -1;
    }

    static int openBelowAsked(const DirHandle& at, const std::string& relative, int flags,
                              mode_t mode, bool folderItself) {
        flags |= O_CLOEXEC | O_NOFOLLOW;
        if (relative.empty() && folderItself) return ::openat(dirFd(at), ".", flags);
        if (!plainRelative(relative)) {
            errno = EINVAL;
            return -1;
        }
        if (beyondPathLimit(at, relative)) return -1;
        if (!stepwiseLookups()) {
            struct open_how how {};
            how.flags = static_cast<std::uint64_t>(flags);
            // openat2 rejects a mode given without O_CREAT with EINVAL, where open would ignore
            // it.
            how.mode = (flags & O_CREAT) ? mode : 0;
            // RESOLVE_BENEATH fails with EXDEV when the lookup would leave the folder,
            // RESOLVE_NO_SYMLINKS with ELOOP at a link on the way; openError and folderError turn
            // both into symbolicLink.
            how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            for (int attempt = 0;; ++attempt) {
                const long fd =
                    ::syscall(SYS_openat2, dirFd(at), relative.c_str(), &how, sizeof how);
                if (fd >= 0) return static_cast<int>(fd);
                // EAGAIN: a rename elsewhere raced the lookup; it is safe to ask again.
                if (errno == EINTR || (errno == EAGAIN && attempt < 100)) continue;
                // ENOSYS means a kernel without the call. That is remembered for the whole
                // process, and this same request is answered by the walk below.
                if (errno != ENOSYS) return -1;
                noOpenat2();
                break;
            }
        }
        // One name at a time, each folder opened without following a link.
        int current = dirFd(at);
        std::size_t start = 0;
        // For "a/b/c" this opens a below the folder, b below a, then c below b with the caller's
        // flags. Each folder is closed once the next open has been tried, except at's own
        // descriptor, which belongs to the handle.
        for (;;) {
            const std::size_t slash = relative.find('/', start);
            const std::string name = relative.substr(start, slash - start);
            const bool last = slash == std::string::npos;
            int fd = last ? ::openat(current, name.c_str(), flags, mode)
                          : ::openat(current, name.c_str(),
                                     O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOTDIR && !last) {
                // A link opened as a folder without following may say either.
                struct stat st {};
                if (::fstatat(current, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode)) {
                    errno = ELOOP;
                } else {
                    errno = ENOTDIR;
                }
            }
            const int err = errno;
            if (current != dirFd(at)) ::close(current);
            if (fd < 0) {
                errno = err;
                return -1;
            }
            if (last) return fd;
            current = fd;
            start = slash + 1;
        }
    }

    // The folder holding the last name of relative, opened as openBelow
    // opens, and that name; at's own descriptor when relative is one name.
    // kNoParent with errno on failure.
    static int openParent(const DirHandle& at, const std::string& relative, std::string* name) {
        if (!plainRelative(relative)) {
            errno = EINVAL;
            return kNoParent;
        }
        if (beyondPathLimit(at, relative)) return kNoParent;
        const std::size_t slash = relative.rfind('/');
        if (slash == std::string::npos) {
            *name = relative;
            return dirFd(at);
        }
        *name = relative.substr(slash + 1);
        // For "a/b/c" the folder is "a/b" and the name "c". O_PATH is enough for the calls made
        // relative to it and needs no read permission on the folder.
        const int fd = openBelow(at, relative.substr(0, slash), O_PATH | O_DIRECTORY, 0, false);
        return fd < 0 ? kNoParent : fd;
    }

    // Each parent that openParent returns is to be passed here once. For a single name it is the
    // handle's own descriptor, and closing that would break later calls through the handle.
    static void closeParent(const DirHandle& at, int parent) {
        if (parent != dirFd(at)) ::close(parent);
    }

    static Status makeFolderAt(const DirHandle& at, const std::string& relative, bool mustBeNew) {
        const std::string path = at.pathOf(relative);
        std::string name;
        const int parent = openParent(at, relative, &name);
        if (parent == kNoParent) return folderError(Reason::cannotCreateFolder, path, errno);
        int err = ::mkdirat(parent, name.c_str(), 0777) == 0 ? 0 : errno;
        bool folder = false;
        // An existing folder will do unless a new one is wanted. The look at it needs the parent's
        // descriptor, so it comes before closeParent. A link to a folder does not count, as it is
        // not followed.
        if (err == EEXIST && !mustBeNew) {
            struct stat st {};
            folder = ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        }
        closeParent(at, parent);
        if (err == 0 || folder) return {};
        if (err == EEXIST) {
            return Status::error(
                Code::refused, mustBeNew ? Reason::alreadyExists : Reason::notAFolderOnDisk, path);
        }
        return errnoStatus(Reason::cannotCreateFolder, path, err);
    }

    static Status unlinkAt(const DirHandle& at, const std::string& relative, int flags,
                           Reason reason) {
        std::string name;
        const int parent = openParent(at, relative, &name);
        if (parent == kNoParent) {
            // A missing folder on the way means that the name is gone too, so this is success like
            // ENOENT from unlinkat below.
            if (errno == ENOENT) return {};
            return folderError(reason, at.pathOf(relative), errno);
        }
        const int rc = ::unlinkat(parent, name.c_str(), flags);
        const int err = errno;
        closeParent(at, parent);
        if (rc != 0 && err != ENOENT) return errnoStatus(reason, at.pathOf(relative), err);
        return {};
    }

    // Takes over fd and closes it at the end, read error or not. Entries are added to what the
    // vector holds, in the kernel's order, and stay there even when a later read fails.
    static Status listOpenFolder(int fd, const std::string& path, std::vector<DirEntry>* entries) {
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
                // Records vary in length, so each tells where the next begins. at moves on before
                // "." and ".." are skipped, or the loop would meet the same record for ever.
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

void useStepwiseLookupsForTesting(bool stepwise) {
    stepwiseForTesting.store(stepwise, std::memory_order_relaxed);
}

// A file system that does not implement the calls below a folder refuses
// them: looking the path up by name instead could follow a link.
namespace {
Status notBelowFolders(const std::string& path) {
    return Status::error(Code::ioError, Reason::cannotOpen, path,
                         "not supported by this file system");
}
}  // namespace

Status FileSystem::openDirectory(const std::string& path, std::unique_ptr<DirHandle>*) {
    return notBelowFolders(path);
}
Status FileSystem::openDirectoryAt(const DirHandle& at, const std::string& relative,
                                   std::unique_ptr<DirHandle>*) {
    return notBelowFolders(at.pathOf(relative));
}
Status FileSystem::openAt(const DirHandle& at, const std::string& relative, const OpenOptions&,
                          std::unique_ptr<FileHandle>*, PathInfo*) {
    return notBelowFolders(at.pathOf(relative));
}
PathInfo FileSystem::lstatAt(const DirHandle&, const std::string&) {
    return {};
}
Status FileSystem::listDirectoryAt(const DirHandle& at, const std::string& relative,
                                   std::vector<DirEntry>*) {
    return notBelowFolders(at.pathOf(relative));
}
Status FileSystem::makeDirectoryAt(const DirHandle& at, const std::string& relative) {
    return notBelowFolders(at.pathOf(relative));
}
Status FileSystem::makeNewDirectoryAt(const DirHandle& at, const std::string& relative) {
    return notBelowFolders(at.pathOf(relative));
}
Status FileSystem::removeAt(const DirHandle& at, const std::string& relative) {
    return notBelowFolders(at.pathOf(relative));
}
Status FileSystem::removeDirectoryAt(const DirHandle& at, const std::string& relative) {
    return notBelowFolders(at.pathOf(relative));
}
Status FileSystem::renameAt(const DirHandle& at, const std::string& from, const std::string&) {
    return notBelowFolders(at.pathOf(from));
}
Status FileSystem::readLinkAt(const DirHandle& at, const std::string& relative, std::string*) {
    return notBelowFolders(at.pathOf(relative));
}

Status openLocked(FileSystem& fs, const std::string& path, const OpenOptions& options,
                  std::unique_ptr<FileHandle>* out, bool fallbackReadOnly, bool* readOnly) {
    // A replacement under the name is rare and each retry follows one; the
    // bound only keeps a hostile renaming loop from holding us forever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A fresh handle each time round: going on to the next attempt destroys this one, which
        // closes the file and its lock.
        std::unique_ptr<FileHandle> file;
        Status st = fs.open(path, options, &file);
        bool ro = false;
        // A file that may not be written is tried again for reading. refused and notFound are
        // returned at once, and if the second open fails as well, the first error is the one
        // reported.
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
        // Between the open and the lock another process may have renamed a new file over path, and
        // the lock would then be on a file without that name. So the comparison with what the name
        // leads to now comes after the lock.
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

// Works from the leaves up, since rmdir needs an empty folder. A missing path is success; a link
// is removed itself, not what it leads to, as lstat does not follow it. The first failure stops
// the work and leaves the rest in place.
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

// Like removeTree, but goes down by open folders: entries are removed by name below the folder's
// descriptor, so a path changed meanwhile into a link does not lead the removal elsewhere. Each
// level keeps one folder open. relative must not be empty, as the last step needs a name to
// remove.
Status removeTreeAt(FileSystem& fs, const DirHandle& at, const std::string& relative) {
    const PathInfo info = fs.lstatAt(at, relative);
    if (!info.exists) return {};
    if (!info.isDirectory) return fs.removeAt(at, relative);
    std::unique_ptr<DirHandle> folder;
    PV_RETURN_IF_ERROR(fs.openDirectoryAt(at, relative, &folder));
    std::vector<DirEntry> entries;
    PV_RETURN_IF_ERROR(fs.listDirectoryAt(*folder, {}, &entries));
    for (const DirEntry& e : entries) {
        PV_RETURN_IF_ERROR(e.type == DirEntry::Type::directory ? removeTreeAt(fs, *folder, e.name)
                                                               : fs.removeAt(*folder, e.name));
    }
    folder.reset();
    return fs.removeDirectoryAt(at, relative);
}

// Works on the text alone, without looking at the disk: "a/b" gives "a", "b" gives ".", "/b" gives
// "/", and "a/b/" gives "a/b".
std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// Page-aligned buffers: the kernel copies from aligned memory markedly faster.
char* alignedBuffer() {
    // Null when memory is short, which copyBytes and AppendWriter::append test for. The size has
    // to stay a multiple of the alignment.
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
    // The kernel's copy comes first and may cover all, part or none of the range. With n at 10 MiB
    // and 8 MiB copied, both offsets move on by 8 MiB and the loop takes the last 2 MiB through
    // memory.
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

// Borrows the thread's buffer if it is free. The writer has to be destroyed on the thread that
// made it, because the destructor clears the lent flag of the thread it runs on.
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

// Writes nothing: what was gathered since the last finish is dropped, so the caller has to call
// finish and look at its Status.
AppendWriter::~AppendWriter() {
    if (ownsBuffer_) {
        std::free(buffer_);
    } else {
        threadGatherBuffer().lent = false;
    }
}

// Takes the first n bytes of from, starting at its offset 0, and places them after everything
// appended before.
Status AppendWriter::append(FileHandle& from, std::uint64_t n) {
    if (!buffer_) return Status::error(Code::ioError, Reason::outOfMemory);
    // Makes room first. With 1,000,000 bytes gathered and n at 100,000 the sum passes 1,048,576,
    // so the gathered bytes are written and the new ones start an empty buffer.
    if (used_ + n > kCopyBuffer) PV_RETURN_IF_ERROR(finish());
    // Too large for the buffer, so it goes straight to the target. The check above has already
    // written what was gathered, so offset_ is where this piece belongs and the order of the
    // appends holds.
    if (n > kCopyBuffer) {
        PV_RETURN_IF_ERROR(copyBytes(from, 0, to_, offset_, n));
        offset_ += n;
        return {};
    }
    // used_ moves after a full read, so a failed one leaves the writer as it was, and the next
    // append overwrites the partial bytes.
    PV_RETURN_IF_ERROR(from.readAt(0, buffer_ + used_, static_cast<std::size_t>(n)));
    used_ += static_cast<std::size_t>(n);
    return {};
}

// offset_ and used_ change after a successful write, so after a failure the same bytes can be
// written again at the same place. Nothing is synced here; that is left to the caller.
Status AppendWriter::finish() {
    if (used_ == 0) return {};
    PV_RETURN_IF_ERROR(to_.writeAt(offset_, buffer_, used_));
    offset_ += used_;
    used_ = 0;
    return {};
}

}  // namespace pv
