#include "walk.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace pv {

namespace {

// How many links a link may lead through before it counts as leading nowhere.
constexpr int kLinkHops = 8;

Status leaves() {
    return Status::error(Code::refused, Reason::linkLeavesFolder);
}

// path with "." and ".." taken out by their text; false when it climbs above
// its start. Sound here, as the result is looked up with no link on the way.
bool normalise(std::string_view path, std::string* out) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view c = path.substr(start, end - start);
        if (c == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        start = end + 1;
    }
    out->clear();
    for (std::string_view c : parts) {
        if (!out->empty()) out->push_back('/');
        out->append(c);
    }
    return true;
}

// The part of an absolute link text below folder, when it lies below it.
bool below(const std::string& text, const std::string& folder, std::string* rest) {
    if (folder.empty()) return false;
    const std::string prefix = folder == "/" ? folder : folder + "/";
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    *rest = text.substr(prefix.size());
    return true;
}

}  // namespace

Status LinkScope::resolve(const std::string& relative, std::string* target) {
    std::string current = relative;
    for (int hop = 0; hop < kLinkHops; ++hop) {
        std::string text;
        if (!fs_.readLinkAt(folder_, current, &text).ok() || text.empty()) return leaves();
        std::string candidate;
        if (text.front() == '/') {
            std::string rest;
            bool inside = below(text, folder_.path(), &rest);
            if (!inside) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!realKnown_) {
                    // Only to read link texts by: whatever it says, the file
                    // is then looked up below the open folder.
                    if (!fs_.realPath(folder_.path(), &real_).ok()) real_.clear();
                    realKnown_ = true;
                }
                inside = below(text, real_, &rest);
            }
            if (!inside) return leaves();
            candidate = rest;
        } else {
            const std::size_t slash = current.rfind('/');
            candidate = slash == std::string::npos ? text : current.substr(0, slash + 1) + text;
        }
        std::string normal;
        if (!normalise(candidate, &normal)) return leaves();
        if (normal.empty()) return Status::error(Code::refused, Reason::linkToFolder);
        const PathInfo info = fs_.lstatAt(folder_, normal);
        if (info.isRegular) {
            *target = std::move(normal);
            return {};
        }
        if (info.isDirectory) return Status::error(Code::refused, Reason::linkToFolder);
        if (!info.isSymlink) return leaves();
        current = std::move(normal);
    }
    return leaves();
}

Status openFileBelow(FileSystem& fs, LinkScope& scope, const std::string& relative,
                     std::unique_ptr<FileHandle>* out, PathInfo* info, std::string* opened) {
    const OpenOptions reading{OpenMode::readOnly, /*noFollow=*/true};
    Status st = fs.openAt(scope.folder(), relative, reading, out, info);
    *opened = relative;
    if (st.reason() != Reason::symbolicLink) return st;
    std::string target;
    if (Status refused = scope.resolve(relative, &target); !refused.ok()) {
        return Status::error(refused.code(), refused.reason(), scope.folder().pathOf(relative));
    }
    *opened = target;
    return fs.openAt(scope.folder(), target, reading, out, info);
}

namespace {

// One folder of the walk as listed, with what was found out about its links
// and, for each of its sub-folders in order, the folder below.
struct Listed {
    std::string path;
    std::string relative;  // below the walk's folder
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
    Lister(FileSystem& fs, LinkScope& scope) : fs_(fs), scope_(scope) {}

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
        folder.status = fs_.listDirectoryAt(scope_.folder(), folder.relative, &folder.entries);
        std::vector<Listed*> found;
        if (folder.status.ok()) {
            const std::string prefix = folder.relative.empty() ? "" : folder.relative + "/";
            for (const DirEntry& e : folder.entries) {
                if (e.type == DirEntry::Type::directory) {
                    auto below = std::make_unique<Listed>();
                    below->path = folder.path + "/" + e.name;
                    below->relative = prefix + e.name;
                    found.push_back(below.get());
                    folder.below.push_back(std::move(below));
                } else if (e.type == DirEntry::Type::symlink) {
                    std::string target;
                    folder.linkRefusals.push_back(scope_.resolve(prefix + e.name, &target));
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
    LinkScope& scope_;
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
            case DirEntry::Type::directory: {
                const Listed& below = *folder.below[nextBelow++];
                if (below.status.reason() == Reason::symbolicLink) {
                    // Swapped for a link since its folder was listed: not entered.
                    if (skipped) {
                        skipped->push_back(
                            {std::move(path), Status::error(Code::refused, Reason::linkToFolder)});
                    }
                    break;
                }
                PV_RETURN_IF_ERROR(emit(below, files, skipped, folders));
                break;
            }
            case DirEntry::Type::file:
                files->push_back(std::move(path));
                break;
            case DirEntry::Type::symlink:
                if (const Status& refusal = folder.linkRefusals[nextLink++]; refusal.ok()) {
                    files->push_back(std::move(path));
                } else if (skipped) {
                    skipped->push_back(
                        {path, Status::error(refusal.code(), refusal.reason(), path)});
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

Status walkFiles(FileSystem& fs, const DirHandle& root, std::vector<std::string>* files,
                 std::vector<SkippedFile>* skipped, std::unordered_set<std::string>* folders) {
    LinkScope scope(fs, root);
    Listed top;
    top.path = root.path();
    Lister(fs, scope).run(&top);
    return emit(top, files, skipped, folders);
}

Status walkFiles(FileSystem& fs, const std::string& folder, std::vector<std::string>* files,
                 std::vector<SkippedFile>* skipped, std::unordered_set<std::string>* folders) {
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::unique_ptr<DirHandle> root;
    PV_RETURN_IF_ERROR(fs.openDirectory(base, &root));
    return walkFiles(fs, *root, files, skipped, folders);
}

}  // namespace pv
