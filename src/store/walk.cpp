#include "walk.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace pv {

bool linkStaysInside(FileSystem& fs, const std::string& path, const std::string& realFolder) {
    std::string target;
    if (!fs.realPath(path, &target).ok()) return false;
    const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
    return target.compare(0, prefix.size(), prefix) == 0 && fs.stat(path).isRegular;
}

namespace {

// One folder of the walk as listed, with what was found out about its links
// and, for each of its sub-folders in order, the folder below.
struct Listed {
    std::string path;
    Status status;
    std::vector<DirEntry> entries;
    std::vector<Status> linkRefusals;  // per link in order; ok for a link kept as a file
    std::vector<std::unique_ptr<Listed>> below;
};

// Lists a tree's folders, on several threads where the file system allows:
// an import of a large tree spends much of its time waiting on listings. The
// results are put back in walk order afterwards, so the order of the files
// does not depend on which thread listed what.
class Lister {
public:
    Lister(FileSystem& fs, const std::string& realRoot) : fs_(fs), realRoot_(realRoot) {}

    void run(Listed* root) {
        todo_.push_back(root);
        const unsigned cores = fs_.concurrentReads() ? std::thread::hardware_concurrency() : 1;
        const unsigned others = std::min(cores, 4U) - std::min(cores, 1U);
        std::vector<std::thread> threads;
        while (Listed* next = take()) {
            listGuarded(*next);
            // Other threads start only once there is work to share: most walks are
            // of a page's companion folder, a folder or two.
            if (threads.empty() && others > 0 && pending() >= kShareFrom) {
                try {
                    for (unsigned i = 0; i < others; ++i) {
                        threads.emplace_back([this] {
                            while (Listed* mine = take()) listGuarded(*mine);
                        });
                    }
                } catch (const std::system_error&) {
                    // No thread to be had: the ones there are list the rest.
                }
            }
        }
        for (std::thread& t : threads) t.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t kShareFrom = 4;

    std::size_t pending() {
        std::lock_guard<std::mutex> lock(mutex_);
        return todo_.size();
    }

    // The next folder to list, or null once there is none and nobody is
    // listing (or a listing threw).
    Listed* take() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return failure_ || !todo_.empty() || busy_ == 0; });
        if (failure_ || todo_.empty()) return nullptr;
        Listed* next = todo_.back();
        todo_.pop_back();
        ++busy_;
        return next;
    }

    // What a listing throws (out of memory) stops every thread and is thrown
    // again on the calling one, as a walk on one thread would.
    void listGuarded(Listed& folder) {
        try {
            list(folder);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    void list(Listed& folder) {
        folder.status = fs_.listDirectory(folder.path, &folder.entries);
        std::vector<Listed*> found;
        if (folder.status.ok()) {
            for (const DirEntry& e : folder.entries) {
                if (e.type == DirEntry::Type::directory) {
                    auto below = std::make_unique<Listed>();
                    below->path = folder.path + "/" + e.name;
                    found.push_back(below.get());
                    folder.below.push_back(std::move(below));
                } else if (e.type == DirEntry::Type::symlink) {
                    const std::string path = folder.path + "/" + e.name;
                    folder.linkRefusals.push_back(
                        linkStaysInside(fs_, path, realRoot_)
                            ? Status()
                            : Status::error(Code::refused, fs_.stat(path).isDirectory
                                                               ? Reason::linkToFolder
                                                               : Reason::linkLeavesFolder));
                }
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Last first, so that each thread goes depth first and the list stays short.
        todo_.insert(todo_.end(), found.rbegin(), found.rend());
        --busy_;
        if (!found.empty() || busy_ == 0) changed_.notify_all();
    }

    FileSystem& fs_;
    const std::string& realRoot_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Listed*> todo_;
    int busy_ = 0;
    std::exception_ptr failure_;
};

// Puts a listed tree's files in walk order; a sub-folder's files stand where
// the sub-folder was met.
Status emit(const Listed& folder, std::vector<std::string>* files,
            std::vector<SkippedFile>* skipped, std::unordered_set<std::string>* folders) {
    PV_RETURN_IF_ERROR(folder.status);
    std::size_t nextBelow = 0;
    std::size_t nextLink = 0;
    for (const DirEntry& e : folder.entries) {
        std::string path = folder.path + "/" + e.name;
        if (folders && (e.type == DirEntry::Type::directory || e.type == DirEntry::Type::symlink)) {
            folders->insert(path);
        }
        switch (e.type) {
            case DirEntry::Type::directory:
                PV_RETURN_IF_ERROR(emit(*folder.below[nextBelow++], files, skipped, folders));
                break;
            case DirEntry::Type::file:
                files->push_back(std::move(path));
                break;
            case DirEntry::Type::symlink:
                if (const Status& refusal = folder.linkRefusals[nextLink++]; refusal.ok()) {
                    files->push_back(std::move(path));
                } else if (skipped) {
                    skipped->push_back({std::move(path), refusal});
                }
                break;
            case DirEntry::Type::other:
                // Pipes, sockets and devices hold no content to keep; told, so
                // that nobody takes them for stored.
                if (skipped) {
                    skipped->push_back(
                        {path, Status::error(Code::refused, Reason::specialFile, path)});
                }
                break;
        }
    }
    return {};
}

}  // namespace

Status walkFiles(FileSystem& fs, const std::string& folder, std::vector<std::string>* files,
                 std::vector<SkippedFile>* skipped, std::unordered_set<std::string>* folders) {
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string realRoot;
    PV_RETURN_IF_ERROR(fs.realPath(base, &realRoot));
    Listed root;
    root.path = base;
    Lister(fs, realRoot).run(&root);
    return emit(root, files, skipped, folders);
}

}  // namespace pv
