#pragma once
// The one seam through which the store touches the disk. Every read, write,
// sync, truncate, rename, remove and lock of the engine goes through a
// FileSystem, so tests can substitute one that fails or loses unsynced data.

#include "status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pv {

struct PathInfo {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;
    bool isSymlink = false;  // the path itself is a link (not followed)
    std::uint64_t size = 0;
    std::int64_t createdTime = 0;  // seconds since the epoch; birth time where known
    std::int64_t modifiedTime = 0;
    std::int64_t accessedTime = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;  // hard links to the file
};

// Whether two infos name the same existing file.
inline bool sameFile(const PathInfo& a, const PathInfo& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// An open file. Reads and writes are positional and never move a cursor.
class FileHandle {
public:
    virtual ~FileHandle() = default;
    // Reads exactly n bytes at offset; a short read is an ioError.
    virtual Status readAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
    // Reads up to n bytes; *got tells how many (0 at the end of the file).
    virtual Status readSome(std::uint64_t offset, void* buffer, std::size_t n,
                            std::size_t* got) = 0;
    virtual Status writeAt(std::uint64_t offset, const void* buffer, std::size_t n) = 0;
    virtual Status sync() = 0;
    virtual Status truncate(std::uint64_t length) = 0;
    virtual Status size(std::uint64_t* length) = 0;
    // Exclusive, non-blocking; Code::inUse when another holder has it.
    virtual Status lockExclusive() = 0;
    // Gives the file the permission bits, owner and group of another (kept
    // across a replace). Owner and group are kept where the process may set them.
    virtual Status copyModeFrom(const std::string& path) = 0;
    // What the open file is: its device, inode, kind and link count.
    virtual Status info(PathInfo* out) = 0;
    // Copies n bytes from another file inside the kernel where both allow it.
    // *copied tells how many were copied; the caller copies the rest itself.
    virtual Status copyRangeFrom(FileHandle& /*from*/, std::uint64_t /*fromOffset*/,
                                 std::uint64_t /*toOffset*/, std::uint64_t /*n*/,
                                 std::uint64_t* copied) {
        *copied = 0;
        return {};
    }
    // The file's contents will not be read again soon: the system may drop
    // what it keeps of them in memory. Only a hint.
    virtual void dropCachedPages() {}
    // Closes the file, leaving what the system does on its last close to a
    // short-lived child process that holds nothing else: freeing a replaced
    // file's blocks can wait for the disk, and neither the caller nor its exit
    // need wait for it. Meant for a process about to end, which reaps the child
    // by ending. Where that is not possible the file is closed here. Only
    // destroy the handle after.
    virtual void closeInBackground() {}
};

enum class OpenMode {
    readOnly,
    readWrite,  // existing file
    createNew,  // fails with Code::refused when the path exists
    createOrTruncate,
};

// Every open is non-blocking and accepts only a regular file, so a FIFO or a
// device put where a file is expected is refused instead of waited on.
struct OpenOptions {
    OpenMode mode = OpenMode::readOnly;
    bool noFollow = false;        // refuse a symbolic link as the last component
    unsigned permissions = 0666;  // for created files, before the umask
};

// An open disk folder. The calls of a FileSystem ending in "At" look a
// relative path up below one, one component after the other, and follow no
// symbolic link on the way, the last component included: a folder swapped
// for a link while a command runs is refused, never entered. Made by the
// FileSystem whose calls it is passed to, and only valid with it.
class DirHandle {
public:
    virtual ~DirHandle() = default;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    // The path it was opened by, for messages: the folder there now may be another.
    const std::string& path() const { return path_; }
    // path() and "/" and relative ("" the folder itself).
    std::string pathOf(const std::string& relative) const {
        return relative.empty() ? path_ : path_ + "/" + relative;
    }

protected:
    explicit DirHandle(std::string path) : path_(std::move(path)) {}

private:
    std::string path_;
};

// One name in a disk folder, as the folder lists it (links not followed).
struct DirEntry {
    enum class Type { file, directory, symlink, other };
    std::string name;
    Type type = Type::other;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual Status open(const std::string& path, const OpenOptions& options,
                        std::unique_ptr<FileHandle>* out) = 0;
    // Opens as open does and tells what the opened file is, as
    // FileHandle::info would, in one step where the system allows.
    virtual Status openExamined(const std::string& path, const OpenOptions& options,
                                std::unique_ptr<FileHandle>* out, PathInfo* info) {
        PV_RETURN_IF_ERROR(open(path, options, out));
        return (*out)->info(info);
    }
    // Creates a new file with a unique name beginning with prefix, read-write, mode 0600.
    virtual Status createUnique(const std::string& prefix, std::string* path,
                                std::unique_ptr<FileHandle>* out) = 0;
    virtual Status rename(const std::string& from, const std::string& to) = 0;
    // Like rename, but Code::refused when to exists (nothing is replaced).
    virtual Status renameNoReplace(const std::string& from, const std::string& to) = 0;
    virtual Status remove(const std::string& path) = 0;  // a missing file is not an error
    // Removes an empty folder; a missing one is not an error.
    virtual Status removeDirectory(const std::string& path) = 0;
    virtual Status makeDirectory(
        const std::string& path) = 0;  // an existing folder is not an error
    // Creates a folder that was not there: Code::refused when anything stands
    // at path (on a disk that ignores letter case, also under another case), so
    // nothing is written into a folder that belongs to something else.
    virtual Status makeNewDirectory(const std::string& path) = 0;
    virtual Status syncDirectory(const std::string& path) = 0;
    virtual PathInfo stat(const std::string& path) = 0;   // follows links
    virtual PathInfo lstat(const std::string& path) = 0;  // does not
    virtual Status freeSpace(const std::string& path, std::uint64_t* bytes) = 0;
    // The path with every symbolic link resolved; the path itself when it is
    // no link and none of its folders is one.
    virtual Status realPath(const std::string& path, std::string* out) = 0;
    // Appends the entries of a folder, without "." and "..", each with its
    // kind as the entry itself is (a link is not followed).
    virtual Status listDirectory(const std::string& path, std::vector<DirEntry>* entries) = 0;
    // Whether listDirectory, stat, lstat and realPath may be called from
    // several threads at once, so that a walk may list folders side by side.
    virtual bool concurrentReads() const { return false; }

    // The calls below a folder handle. A relative path is one or more names
    // separated by "/", none of them empty, "." or ".."; "" names the folder
    // itself where a call allows it. A link met on the way is refused with
    // Code::refused and Reason::symbolicLink. Each call otherwise behaves as
    // the path call of the same name.
    //
    // Opens the folder at path; links in path itself are followed (it is the
    // folder a user chose).
    virtual Status openDirectory(const std::string& path, std::unique_ptr<DirHandle>* out);
    virtual Status openDirectoryAt(const DirHandle& at, const std::string& relative,
                                   std::unique_ptr<DirHandle>* out);
    // As openExamined; OpenOptions::noFollow is implied. info may be null.
    virtual Status openAt(const DirHandle& at, const std::string& relative,
                          const OpenOptions& options, std::unique_ptr<FileHandle>* out,
                          PathInfo* info);
    // What stands at relative, a link not followed. A link on the way shows
    // as a link (isSymlink): something there is not what it seems.
    virtual PathInfo lstatAt(const DirHandle& at, const std::string& relative);
    virtual Status listDirectoryAt(const DirHandle& at, const std::string& relative,
                                   std::vector<DirEntry>* entries);
    virtual Status makeDirectoryAt(const DirHandle& at, const std::string& relative);
    virtual Status makeNewDirectoryAt(const DirHandle& at, const std::string& relative);
    virtual Status removeAt(const DirHandle& at, const std::string& relative);
    virtual Status removeDirectoryAt(const DirHandle& at, const std::string& relative);
    // Both names below the same folder; replaces what is at to.
    virtual Status renameAt(const DirHandle& at, const std::string& from, const std::string& to);
    // The text of the link at relative, not resolved.
    virtual Status readLinkAt(const DirHandle& at, const std::string& relative,
                              std::string* target);
};

// Whether the system file system finds paths below a folder with the kernel's
// own resolution that refuses links (openat2), or, as on kernels without it,
// one name at a time. For tests of the second way; the first is the default
// where the kernel has it.
void useStepwiseLookupsForTesting(bool stepwise);

// Opens path and takes its exclusive lock, then makes sure the locked file is
// still the one at path: a file replaced under the name between the open and
// the lock (a compaction elsewhere renames a new file over it) is let go and
// the new one opened. With fallbackReadOnly, a file that cannot be opened for
// writing is opened for reading (*readOnly tells).
Status openLocked(FileSystem& fs, const std::string& path, const OpenOptions& options,
                  std::unique_ptr<FileHandle>* out, bool fallbackReadOnly = false,
                  bool* readOnly = nullptr);

// The real file system of this machine.
FileSystem& systemFileSystem();

// The status it gives when a system call on path failed with the error number
// err; reason says what was tried (Reason::cannotOpen), the system's text is its detail.
Status errnoStatus(Reason reason, const std::string& path, int err);

// Removes path with everything below it through fs. A link is removed itself,
// never followed; a missing path is not an error.
Status removeTree(FileSystem& fs, const std::string& path);
// The same for relative below the folder at, with no link followed on the way.
Status removeTreeAt(FileSystem& fs, const DirHandle& at, const std::string& relative);

// Directory part of a native path ("." when it has none).
std::string directoryOf(const std::string& path);

// Copies n bytes from one handle to another through a fixed buffer.
Status copyBytes(FileHandle& from, std::uint64_t fromOffset, FileHandle& to, std::uint64_t toOffset,
                 std::uint64_t n);

// Writes the bytes of several files one after another from a starting offset,
// gathering small ones so that many small files cost few writes. The writers
// of a thread gather in one reused buffer.
class AppendWriter {
public:
    AppendWriter(FileHandle& to, std::uint64_t offset);
    ~AppendWriter();
    AppendWriter(const AppendWriter&) = delete;
    AppendWriter& operator=(const AppendWriter&) = delete;

    // Appends exactly n bytes read from the start of from; a shorter file is an ioError.
    Status append(FileHandle& from, std::uint64_t n);
    // Writes what is still gathered. Nothing is guaranteed on disk before it.
    Status finish();
    std::uint64_t end() const { return offset_ + used_; }

private:
    FileHandle& to_;
    std::uint64_t offset_;  // where the gathered bytes go
    std::size_t used_ = 0;
    char* buffer_ = nullptr;  // the thread's gathering buffer, or one of its own
    bool ownsBuffer_ = false;
};

}  // namespace pv
