#pragma once
// A file system for crash tests: the real one below a root folder, with every
// operation that changes the disk counted. At a chosen operation it can fail
// once (a full disk) or crash: that operation is not done (a write is done
// half), and every later one fails, as if the process had died there.
// dropUnsynced() then leaves the folder as the disk could show it after a
// power loss. Unsynced changes may or may not have reached the disk: the mask
// chooses, bit 0 for the changes of names (created, renamed, removed files)
// and bit i for the content of the i-th file written (see filesWritten()).
// Mask 0 keeps only what was synced. Writes to one file between two of its
// syncs may also reach the disk in part: the subset then keeps every other
// of a dropped file's unsynced writes (1: the first, third, ...; 2: the
// second, fourth, ...), as a disk that reorders them might.

#include "store/file.h"

#include <map>
#include <string>
#include <vector>

namespace pvtest {

class CrashFileSystem final : public pv::FileSystem {
public:
    explicit CrashFileSystem(std::string root);

    void crashAt(int operation) { crashAt_ = operation; }
    void failAt(int operation) { failAt_ = operation; }
    // Every write that would make the file at path longer fails from now on,
    // as on a disk with room left for small files only; writes over bytes
    // the file has go on.
    void failGrowthOf(const std::string& path);
    bool growthFails(std::uint64_t inode) const { return inode != 0 && inode == noGrowth_; }
    int operations() const { return count_; }
    bool crashed() const { return crashed_; }
    void dropUnsynced(unsigned mask = 0, unsigned subset = 0);
    // How many files had unsynced content at some point; their bits follow bit 0.
    int filesWritten() const { return static_cast<int>(written_.size()); }

    pv::Status open(const std::string& path, const pv::OpenOptions& options,
                    std::unique_ptr<pv::FileHandle>* out) override;
    pv::Status createUnique(const std::string& prefix, std::string* path,
                            std::unique_ptr<pv::FileHandle>* out) override;
    pv::Status rename(const std::string& from, const std::string& to) override;
    pv::Status renameNoReplace(const std::string& from, const std::string& to) override;
    pv::Status remove(const std::string& path) override;
    pv::Status removeDirectory(const std::string& path) override;
    pv::Status makeDirectory(const std::string& path) override;
    pv::Status makeNewDirectory(const std::string& path) override;
    pv::Status syncDirectory(const std::string& path) override;
    pv::PathInfo stat(const std::string& path) override;
    pv::PathInfo lstat(const std::string& path) override;
    pv::Status freeSpace(const std::string& path, std::uint64_t* bytes) override;
    pv::Status realPath(const std::string& path, std::string* out) override;
    pv::Status listDirectory(const std::string& folder,
                             std::vector<pv::DirEntry>* entries) override;
    pv::Status openDirectory(const std::string& path, std::unique_ptr<pv::DirHandle>* out) override;
    pv::Status openDirectoryAt(const pv::DirHandle& at, const std::string& relative,
                               std::unique_ptr<pv::DirHandle>* out) override;
    pv::Status openAt(const pv::DirHandle& at, const std::string& relative,
                      const pv::OpenOptions& options, std::unique_ptr<pv::FileHandle>* out,
                      pv::PathInfo* info) override;
    pv::PathInfo lstatAt(const pv::DirHandle& at, const std::string& relative) override;
    pv::Status listDirectoryAt(const pv::DirHandle& at, const std::string& relative,
                               std::vector<pv::DirEntry>* entries) override;
    pv::Status makeDirectoryAt(const pv::DirHandle& at, const std::string& relative) override;
    pv::Status makeNewDirectoryAt(const pv::DirHandle& at, const std::string& relative) override;
    pv::Status removeAt(const pv::DirHandle& at, const std::string& relative) override;
    pv::Status removeDirectoryAt(const pv::DirHandle& at, const std::string& relative) override;
    pv::Status renameAt(const pv::DirHandle& at, const std::string& from,
                        const std::string& to) override;
    pv::Status readLinkAt(const pv::DirHandle& at, const std::string& relative,
                          std::string* target) override;

    // Counts one operation that changes the disk; an error at the fail or
    // crash point and after a crash. *torn tells a write to do half its work.
    pv::Status step(bool* torn = nullptr);
    pv::Status deadIfCrashed() const;
    void synced(std::uint64_t inode, std::string content);
    void written(std::uint64_t inode);
    // One write (or, with truncate, a change of length) not yet synced.
    void pending(std::uint64_t inode, std::uint64_t offset, std::string bytes,
                 bool truncate = false);

private:
    pv::FileSystem& real_;
    std::string root_;
    int count_ = 0;
    int crashAt_ = 0;
    int failAt_ = 0;
    bool crashed_ = false;
    std::uint64_t noGrowth_ = 0;
    struct Durable {
        std::uint64_t inode;
        std::string content;
    };
    std::map<std::string, Durable> durable_;              // what a power loss would leave, by path
    std::map<std::uint64_t, std::string> syncedContent_;  // content at each file's last sync
    std::vector<std::uint64_t> written_;  // inodes written to, in the order first written
    struct Write {
        std::uint64_t offset;
        std::string bytes;
        bool truncate;
    };
    std::map<std::uint64_t, std::vector<Write>> pending_;  // since each file's last sync
};

}  // namespace pvtest
