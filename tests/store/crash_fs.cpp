/*
 * Passes file operations on to the system file system, stopping or failing them at a chosen count,
 * and keeps a model of what a power loss would leave. Handles report their writes and syncs back
 * to the owning CrashFileSystem, which files them by inode: pending_ holds the writes since the
 * last sync, syncedContent_ the bytes at that sync, and durable_ the names a folder sync has
 * fixed. Calls that may change the disk go through step() before the real work, and other calls
 * only check for an earlier crash. dropUnsynced() comes last: it combines the model with the files
 * as they stand and rewrites the folder to match.
 */
#include "crash_fs.h"

#include "test_util.h"

#include <algorithm>
#include <filesystem>

namespace pvtest {
namespace {

namespace fs = std::filesystem;

// Gives one spelling per path, so that map keys from different callers compare equal: "a/./b" and
// "a/x/../b" both become the absolute form of "a/b". The work is on the text only; symbolic links
// are not resolved.
std::string normal(const std::string& path) {
    return fs::absolute(fs::path(path)).lexically_normal().string();
}

// A handle whose changes are counted and whose syncs are recorded.
class CrashHandle final : public pv::FileHandle {
public:
    CrashHandle(CrashFileSystem& owner, std::unique_ptr<pv::FileHandle> real, std::uint64_t inode)
        : owner_(owner), real_(std::move(real)), inode_(inode) {}

    pv::Status readAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        PV_RETURN_IF_ERROR(owner_.deadIfCrashed());
        return real_->readAt(offset, buffer, n);
    }
    pv::Status readSome(std::uint64_t offset, void* buffer, std::size_t n,
                        std::size_t* got) override {
        PV_RETURN_IF_ERROR(owner_.deadIfCrashed());
        return real_->readSome(offset, buffer, n, got);
    }
    pv::Status writeAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
        // Only a write that ends past the present size is refused: in a file of 100 bytes, 10
        // bytes at offset 90 pass and 11 do not. The refused write still takes a number from
        // step(), and a crash or failure planned for that number is reported first.
        if (owner_.growthFails(inode_)) {
            std::uint64_t size = 0;
            PV_RETURN_IF_ERROR(real_->size(&size));
            if (offset + n > size) {
                PV_RETURN_IF_ERROR(owner_.step());
                return pv::Status::error(pv::Code::ioError, "No space left on device");
            }
        }
        bool torn = false;
        pv::Status st = owner_.step(&torn);
        // torn is set only at the crash point. A write at the fail point therefore changes nothing
        // and leaves no record, while a torn one is recorded like a finished one, but with half
        // its bytes (5 become 2).
        if (st.ok() || torn) owner_.written(inode_);
        const std::size_t done = torn ? n / 2 : n;
        // The half really goes into the file, since dropUnsynced() may be told to keep this file's
        // unsynced content. The result is ignored because the crash error in st is returned
        // anyway.
        if (torn) real_->writeAt(offset, buffer, done);
        if (st.ok() || torn) {
            owner_.pending(inode_, offset, std::string(static_cast<const char*>(buffer), done));
        }
        PV_RETURN_IF_ERROR(st);
        return real_->writeAt(offset, buffer, n);
    }
    pv::Status sync() override {
        PV_RETURN_IF_ERROR(owner_.step());
        PV_RETURN_IF_ERROR(real_->sync());
        // The whole file is read back only after the real sync succeeded, so a failed or crashed
        // sync leaves the old synced content and the pending writes in force.
        std::uint64_t size = 0;
        PV_RETURN_IF_ERROR(real_->size(&size));
        std::string content(size, '\0');
        PV_RETURN_IF_ERROR(real_->readAt(0, content.data(), content.size()));
        owner_.synced(inode_, std::move(content));
        return {};
    }
    pv::Status truncate(std::uint64_t length) override {
        PV_RETURN_IF_ERROR(owner_.step());
        owner_.written(inode_);
        // For a truncation the offset field carries the new length. A crash here does nothing by
        // half: step() returns before anything is recorded.
        owner_.pending(inode_, length, {}, /*truncate=*/true);
        return real_->truncate(length);
    }
    pv::Status size(std::uint64_t* length) override {
        PV_RETURN_IF_ERROR(owner_.deadIfCrashed());
        return real_->size(length);
    }
    pv::Status lockExclusive() override {
        PV_RETURN_IF_ERROR(owner_.deadIfCrashed());
        return real_->lockExclusive();
    }
    pv::Status copyModeFrom(const std::string& path) override {
        // Counted as a change, but the mode is not part of the model: dropUnsynced() restores
        // names and bytes only.
        PV_RETURN_IF_ERROR(owner_.step());
        return real_->copyModeFrom(path);
    }
    pv::Status info(pv::PathInfo* out) override {
        PV_RETURN_IF_ERROR(owner_.deadIfCrashed());
        return real_->info(out);
    }
    // The kernel-side copy is a write like any other: counted, failing and
    // lost with the unsynced rest.
    pv::Status copyRangeFrom(pv::FileHandle& from, std::uint64_t fromOffset, std::uint64_t toOffset,
                             std::uint64_t n, std::uint64_t* copied) override {
        *copied = 0;
        auto* source = dynamic_cast<CrashHandle*>(&from);
        // A handle of another type has no real_ to reach, so the call succeeds with 0 bytes copied
        // and takes no operation number.
        if (!source) return {};
        bool torn = false;
        pv::Status st = owner_.step(&torn);
        if (!st.ok() && !torn) return st;
        owner_.written(inode_);
        const std::uint64_t wanted = torn ? n / 2 : n;
        PV_RETURN_IF_ERROR(
            real_->copyRangeFrom(*source->real_, fromOffset, toOffset, wanted, copied));
        // The bytes never pass through this process during the copy, so they are read back from
        // the target to be replayed later. Their number is *copied, which may be less than was
        // asked for.
        if (*copied > 0) {
            std::string bytes(static_cast<std::size_t>(*copied), '\0');
            PV_RETURN_IF_ERROR(real_->readAt(toOffset, bytes.data(), bytes.size()));
            owner_.pending(inode_, toOffset, std::move(bytes));
        }
        // After a torn copy the caller is told that nothing was copied, although up to half the
        // range is in the file and in the pending list.
        if (!st.ok()) *copied = 0;
        return st;
    }

private:
    // The handle reports to its owner on each call, so the CrashFileSystem must outlive it.
    CrashFileSystem& owner_;
    std::unique_ptr<pv::FileHandle> real_;
    // Identifies the file across renames, where a path would go stale.
    std::uint64_t inode_;
};

}  // namespace

CrashFileSystem::CrashFileSystem(std::string root)
    : real_(pv::systemFileSystem()), root_(normal(root)) {
    // Whatever stands below the root now counts as synced, names and content alike, so the folder
    // must be fully prepared before this object is made.
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
        if (!e.is_regular_file()) continue;
        const std::string path = normal(e.path().string());
        const std::uint64_t inode = real_.stat(path).inode;
        std::string content = readFile(path);
        syncedContent_[inode] = content;
        durable_[path] = {inode, std::move(content)};
    }
}

// The check for calls that change nothing. It leaves count_ alone, so extra reads do not shift the
// numbers given to crashAt() and failAt().
pv::Status CrashFileSystem::deadIfCrashed() const {
    if (crashed_) return pv::Status::error(pv::Code::ioError, "The process has crashed");
    return {};
}

void CrashFileSystem::failGrowthOf(const std::string& path) {
    // The path is resolved once, here, so the limit follows the file through a rename. A second
    // call replaces the first, since one inode is held.
    noGrowth_ = real_.stat(path).inode;
}

pv::Status CrashFileSystem::step(bool* torn) {
    PV_RETURN_IF_ERROR(deadIfCrashed());
    // Counting starts at 1, so the default 0 in crashAt_ and failAt_ never matches. After a crash
    // the count stands still.
    ++count_;
    if (count_ == crashAt_) {
        crashed_ = true;
        if (torn) *torn = true;
        return pv::Status::error(pv::Code::ioError, "The process has crashed");
    }
    // Matches a single number, so the next operation goes through again. If both points have the
    // same number, the crash wins.
    if (count_ == failAt_) {
        return pv::Status::error(pv::Code::ioError, "No space left on device");
    }
    return {};
}

void CrashFileSystem::written(std::uint64_t inode) {
    // A file's position here decides its bit in the mask of dropUnsynced(), so entries are neither
    // repeated nor removed, not even by a sync.
    if (std::find(written_.begin(), written_.end(), inode) == written_.end()) {
        written_.push_back(inode);
    }
}

void CrashFileSystem::pending(std::uint64_t inode, std::uint64_t offset, std::string bytes,
                              bool truncate) {
    pending_[inode].push_back({offset, std::move(bytes), truncate});
}

// Updates the content under each durable name of the inode, but adds no name: a new file that was
// synced is still lost by name until its folder is synced too.
void CrashFileSystem::synced(std::uint64_t inode, std::string content) {
    pending_.erase(inode);
    for (auto& [path, d] : durable_) {
        if (d.inode == inode) d.content = content;
    }
    syncedContent_[inode] = std::move(content);
}

pv::Status CrashFileSystem::open(const std::string& path, const pv::OpenOptions& options,
                                 std::unique_ptr<pv::FileHandle>* out) {
    if (options.mode == pv::OpenMode::readOnly) {
        PV_RETURN_IF_ERROR(deadIfCrashed());
    } else {
        // Any mode other than read-only counts as an operation, even if the file is never written
        // through the handle.
        PV_RETURN_IF_ERROR(step());
    }
    std::unique_ptr<pv::FileHandle> real;
    PV_RETURN_IF_ERROR(real_.open(path, options, &real));
    *out = std::make_unique<CrashHandle>(*this, std::move(real), real_.stat(path).inode);
    return {};
}

pv::Status CrashFileSystem::createUnique(const std::string& prefix, std::string* path,
                                         std::unique_ptr<pv::FileHandle>* out) {
    PV_RETURN_IF_ERROR(step());
    std::unique_ptr<pv::FileHandle> real;
    PV_RETURN_IF_ERROR(real_.createUnique(prefix, path, &real));
    *out = std::make_unique<CrashHandle>(*this, std::move(real), real_.stat(*path).inode);
    return {};
}

pv::Status CrashFileSystem::rename(const std::string& from, const std::string& to) {
    PV_RETURN_IF_ERROR(step());
    // durable_ is left alone here, as in the other calls that change names. Until syncDirectory()
    // runs, a power loss can bring the old name back.
    return real_.rename(from, to);
}

pv::Status CrashFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    PV_RETURN_IF_ERROR(step());
    return real_.renameNoReplace(from, to);
}

pv::Status CrashFileSystem::remove(const std::string& path) {
    PV_RETURN_IF_ERROR(step());
    return real_.remove(path);
}

pv::Status CrashFileSystem::removeDirectory(const std::string& path) {
    PV_RETURN_IF_ERROR(step());
    return real_.removeDirectory(path);
}

pv::Status CrashFileSystem::makeDirectory(const std::string& path) {
    // Folders are counted but not modelled: dropUnsynced() looks at regular files, so a folder
    // made here stays.
    PV_RETURN_IF_ERROR(step());
    return real_.makeDirectory(path);
}

pv::Status CrashFileSystem::makeNewDirectory(const std::string& path) {
    PV_RETURN_IF_ERROR(step());
    return real_.makeNewDirectory(path);
}

pv::Status CrashFileSystem::syncDirectory(const std::string& path) {
    PV_RETURN_IF_ERROR(step());
    PV_RETURN_IF_ERROR(real_.syncDirectory(path));
    // The names in this folder are now durable, each with its file's synced content.
    const std::string dir = normal(path);
    for (auto it = durable_.begin(); it != durable_.end();) {
        // Only names directly in this folder are dropped. After a move between folders, the old
        // name stays durable until its own folder is synced, so both names can survive a loss.
        if (fs::path(it->first).parent_path() == dir && !fs::exists(it->first)) {
            it = durable_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string file = normal(e.path().string());
        const std::uint64_t inode = real_.stat(file).inode;
        auto synced = syncedContent_.find(inode);
        // A file never synced becomes durable by name with no content: create, write 100 bytes,
        // rename and sync the folder, and a loss leaves it empty.
        durable_[file] = {inode, synced != syncedContent_.end() ? synced->second : std::string()};
    }
    return {};
}

pv::PathInfo CrashFileSystem::stat(const std::string& path) {
    // There is no status to return, so a crashed process gets a default PathInfo.
    if (crashed_) return {};
    return real_.stat(path);
}

pv::PathInfo CrashFileSystem::lstat(const std::string& path) {
    if (crashed_) return {};
    return real_.lstat(path);
}

pv::Status CrashFileSystem::freeSpace(const std::string& path, std::uint64_t* bytes) {
    PV_RETURN_IF_ERROR(deadIfCrashed());
    return real_.freeSpace(path, bytes);
}

pv::Status CrashFileSystem::realPath(const std::string& path, std::string* out) {
    PV_RETURN_IF_ERROR(deadIfCrashed());
    return real_.realPath(path, out);
}

pv::Status CrashFileSystem::listDirectory(const std::string& folder,
                                          std::vector<pv::DirEntry>* entries) {
    PV_RETURN_IF_ERROR(deadIfCrashed());
    return real_.listDirectory(folder, entries);
}

// Below an open folder: the same counting as by path.
pv::Status CrashFileSystem::openDirectory(const std::string& path,
                                          std::unique_ptr<pv::DirHandle>* out) {
    PV_RETURN_IF_ERROR(deadIfCrashed());
    // The folder handle is the real one, unwrapped; counting happens in the *At methods that take
    // it.
    return real_.openDirectory(path, out);
}

pv::Status CrashFileSystem::openDirectoryAt(const pv::DirHandle& at, const std::string& relative,
                                            std::unique_ptr<pv::DirHandle>* out) {
    PV_RETURN_IF_ERROR(deadIfCrashed());
    return real_.openDirectoryAt(at, relative, out);
}

pv::Status CrashFileSystem::openAt(const pv::DirHandle& at, const std::string& relative,
                                   const pv::OpenOptions& options,
                                   std::unique_ptr<pv::FileHandle>* out, pv::PathInfo* info) {
    if (options.mode == pv::OpenMode::readOnly) {
        PV_RETURN_IF_ERROR(deadIfCrashed());
    } else {
        PV_RETURN_IF_ERROR(step());
    }
    std::unique_ptr<pv::FileHandle> real;
    // Always filled, even if the caller passes no info, because the handle needs the inode of the
    // file that was opened.
    pv::PathInfo opened;
    PV_RETURN_IF_ERROR(real_.openAt(at, relative, options, &real, &opened));
    if (info) *info = opened;
    *out = std::make_unique<CrashHandle>(*this, std::move(real), opened.inode);
    return {};
}

pv::PathInfo CrashFileSystem::lstatAt(const pv::DirHandle& at, const std::string& relative) {
    if (crashed_) return {};
    return real_.lstatAt(at, relative);
}

pv::Status CrashFileSystem::listDirectoryAt(const pv::DirHandle& at, const std::string& relative,
                                            std::vector<pv::DirEntry>* entries) {
    PV_RETURN_IF_ERROR(deadIfCrashed());
    return real_.listDirectoryAt(at, relative, entries);
}

pv::Status CrashFileSystem::makeDirectoryAt(const pv::DirHandle& at, const std::string& relative) {
    PV_RETURN_IF_ERROR(step());
    return real_.makeDirectoryAt(at, relative);
}

pv::Status CrashFileSystem::makeNewDirectoryAt(const pv::DirHandle& at,
                                               const std::string& relative) {
    PV_RETURN_IF_ERROR(step());
    return real_.makeNewDirectoryAt(at, relative);
}

pv::Status CrashFileSystem::removeAt(const pv::DirHandle& at, const std::string& relative) {
    PV_RETURN_IF_ERROR(step());
    return real_.removeAt(at, relative);
}

pv::Status CrashFileSystem::removeDirectoryAt(const pv::DirHandle& at,
                                              const std::string& relative) {
    PV_RETURN_IF_ERROR(step());
    return real_.removeDirectoryAt(at, relative);
}

pv::Status CrashFileSystem::renameAt(const pv::DirHandle& at, const std::string& from,
                                     const std::string& to) {
    PV_RETURN_IF_ERROR(step());
    return real_.renameAt(at, from, to);
}

pv::Status CrashFileSystem::readLinkAt(const pv::DirHandle& at, const std::string& relative,
                                       std::string* target) {
    PV_RETURN_IF_ERROR(deadIfCrashed());
    return real_.readLinkAt(at, relative, target);
}

void CrashFileSystem::dropUnsynced(unsigned mask, unsigned subset) {
    // Both maps are taken before anything is rewritten, as kept content comes from them. This
    // reads the disk directly and so works after a crash.
    std::map<std::string, std::uint64_t> present;  // path -> inode, as the disk stands now
    std::map<std::uint64_t, std::string> current;  // inode -> content now
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
        if (!e.is_regular_file()) continue;
        const std::string path = normal(e.path().string());
        const std::uint64_t inode = real_.stat(path).inode;
        present[path] = inode;
        current[inode] = readFile(path);
    }
    // The content a file shows after the loss: what it has now where its
    // unsynced writes are kept, else what it had at its last sync.
    auto contentOf = [&](std::uint64_t inode, const std::string& fallback) {
        auto w = std::find(written_.begin(), written_.end(), inode);
        // With written_ holding inodes 7 and 9, mask 4 keeps the content of 9 (bit 2) and drops
        // that of 7 (bit 1).
        const bool keep = w != written_.end() && (mask >> (1 + (w - written_.begin()))) & 1u;
        // An inode that no name leads to any more has no current bytes, so it falls back to its
        // synced content even when its bit is set.
        if (keep && current.count(inode)) return current[inode];
        auto synced = syncedContent_.find(inode);
        std::string content = synced != syncedContent_.end() ? synced->second : fallback;
        auto writes = pending_.find(inode);
        if (subset != 0 && writes != pending_.end()) {
            // Replays every other write over the synced content, in order: subset 1 takes indexes
            // 0, 2, 4 and subset 2 takes 1, 3, 5.
            for (std::size_t i = subset - 1; i < writes->second.size(); i += 2) {
                const Write& w = writes->second[i];
                if (w.truncate) {
                    content.resize(static_cast<std::size_t>(w.offset));
                    continue;
                }
                // A write past the end leaves zeros before it, as a hole would: with 4 synced
                // bytes, a dropped write at 4 and a kept one of 4 bytes at 8 give 12 bytes, of
                // which 4 to 7 are zero.
                if (content.size() < w.offset + w.bytes.size()) {
                    content.resize(static_cast<std::size_t>(w.offset + w.bytes.size()));
                }
                content.replace(static_cast<std::size_t>(w.offset), w.bytes.size(), w.bytes);
            }
        }
        return content;
    };
    std::map<std::string, std::string> result;
    if (mask & 1u) {
        for (const auto& [path, inode] : present) result[path] = contentOf(inode, std::string());
    } else {
        // Without bit 0 the names are those of the last folder syncs, so files removed or renamed
        // since then come back and new names vanish.
        for (const auto& [path, d] : durable_) result[path] = contentOf(d.inode, d.content);
    }
    for (const auto& [path, inode] : present) {
        if (!result.count(path)) fs::remove(path);
    }
    for (const auto& [path, content] : result) {
        // Files that already have the right bytes are not written again. The model itself is not
        // updated, so this belongs at the end of a run.
        if (!fs::exists(path) || readFile(path) != content) writeFile(path, content);
    }
}

}  // namespace pvtest
