#include "services/platform/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pv::platform {
namespace {

Status systemError(const std::string& what, const std::string& path, int err) {
    return Status::error(Code::ioError, what + " \"" + path + "\": " + std::strerror(err));
}

bool usableFolder(const char* dir) {
    struct stat st {};
    return dir && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(dir, W_OK | X_OK) == 0;
}

std::string chooseFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); usableFolder(runtime)) {
        return std::string(runtime) + "/pagevault";
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    return base + "/pagevault-" + std::to_string(::geteuid());
}

// What this process wrote into the private folder, for removeTempCopies, and
// the locks it holds on its folders (path to descriptor).
std::mutex gNotedMutex;
std::set<std::string> gNoted;
std::map<std::string, int> gLocks;

// Opens the folder itself, never a link in its place.
int openFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool takeLock(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Lets go of the lock of a folder, once it is gone: while it stands, another
// instance must see it locked.
void releaseLock(const std::string& path) {
    int fd = -1;
    {
        const std::lock_guard lock(gNotedMutex);
        const auto it = gLocks.find(path);
        if (it == gLocks.end()) return;
        fd = it->second;
        gLocks.erase(it);
    }
    ::close(fd);
}

bool ownsLock(const std::string& path) {
    const std::lock_guard lock(gNotedMutex);
    return gLocks.count(path) != 0;
}

// Whether name is prefix followed by the six characters mkdtemp puts there.
bool isTempName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Accepts only a folder that no other user can have planted or can enter.
Status checkPrivate(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return systemError("Cannot examine", dir, errno);
    if (!S_ISDIR(st.st_mode)) {
        return Status::error(Code::refused,
                             "The temporary folder \"" + dir + "\" is not a real folder");
    }
    if (st.st_uid != ::geteuid()) {
        return Status::error(Code::refused,
                             "The temporary folder \"" + dir + "\" belongs to another user");
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return Status::error(Code::refused,
                             "The temporary folder \"" + dir + "\" is open to other users");
    }
    return {};
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

Status privateTempDir(std::string* path) {
    path->clear();
    const std::string dir = chooseFolder();
    if (::mkdir(dir.c_str(), 0700) == 0) {
        // The umask may have taken bits away, never added any; make it exactly 0700.
        if (::chmod(dir.c_str(), 0700) != 0) return systemError("Cannot protect", dir, errno);
    } else if (errno != EEXIST) {
        return systemError("Cannot create the temporary folder", dir, errno);
    }
    PV_RETURN_IF_ERROR(checkPrivate(dir));
    *path = dir;
    return {};
}

Status makeTempFile(const std::string& prefix, const std::string& suffix, std::string* path) {
    path->clear();
    if ((prefix + suffix).find('/') != std::string::npos) {
        return Status::error(Code::refused, "A temporary file's name cannot hold \"/\"");
    }
    std::string dir;
    PV_RETURN_IF_ERROR(privateTempDir(&dir));
    std::string name = dir + "/" + prefix + "XXXXXX" + suffix;
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return systemError("Cannot create a temporary file in", dir, errno);
    ::close(fd);
    noteTempCopy(name);
    *path = name;
    return {};
}

Status makeTempDir(const std::string& prefix, std::string* path) {
    path->clear();
    if (prefix.find('/') != std::string::npos) {
        return Status::error(Code::refused, "A temporary folder's name cannot hold \"/\"");
    }
    std::string dir;
    PV_RETURN_IF_ERROR(privateTempDir(&dir));
    // Between its creation and its lock the new folder looks stale to another
    // instance starting up, which may remove it: then it is made anew.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = dir + "/" + prefix + "XXXXXX";
        if (!::mkdtemp(name.data())) return systemError("Cannot create a folder in", dir, errno);
        const int fd = openFolder(name);
        if (fd < 0) continue;
        struct stat held {};
        struct stat there {};
        if (!takeLock(fd) || ::fstat(fd, &held) != 0 || ::lstat(name.c_str(), &there) != 0 ||
            held.st_dev != there.st_dev || held.st_ino != there.st_ino) {
            ::close(fd);
            continue;
        }
        {
            const std::lock_guard lock(gNotedMutex);
            gLocks[name] = fd;
        }
        noteTempCopy(name);
        *path = name;
        return {};
    }
    return Status::error(Code::ioError, "Cannot keep a temporary folder in \"" + dir + "\"");
}

Status removeTempDir(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // removes links, never what they lead to
    if (ec) return systemError("Cannot remove", path, ec.value());
    releaseLock(path);
    const std::lock_guard lock(gNotedMutex);
    gNoted.erase(path);
    return {};
}

Status removeStaleTempDirs(const std::vector<std::string>& prefixes) {
    std::string dir;
    PV_RETURN_IF_ERROR(privateTempDir(&dir));
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return systemError("Cannot read the folder", dir, ec.value());
    Status first;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool ours = false;
        for (const std::string& prefix : prefixes) ours = ours || isTempName(name, prefix);
        if (!ours) continue;
        const std::string path = it->path().string();
        if (ownsLock(path)) continue;
        // O_NOFOLLOW: a link of that name is not opened, and so not touched.
        const int fd = openFolder(path);
        if (fd < 0) continue;
        if (takeLock(fd)) {
            // Held while removing, so that no other instance starts on it too.
            std::error_code removed;
            std::filesystem::remove_all(path, removed);
            if (removed && first.ok()) first = systemError("Cannot remove", path, removed.value());
        }
        ::close(fd);
    }
    if (ec && first.ok()) first = systemError("Cannot read the folder", dir, ec.value());
    return first;
}

void noteTempCopy(const std::string& path) {
    const std::lock_guard lock(gNotedMutex);
    gNoted.insert(path);
}

Status removeTempCopies() {
    std::set<std::string> noted;
    {
        const std::lock_guard lock(gNotedMutex);
        noted.swap(gNoted);
    }
    if (noted.empty()) return {};
    std::string dir;
    PV_RETURN_IF_ERROR(privateTempDir(&dir));
    Status first;
    for (const std::string& path : noted) {
        // A path noted elsewhere (or with "..") is not this folder's to clear.
        const std::filesystem::path p(path);
        if (p.parent_path() != dir || !isPlainName(p.filename().string())) continue;
        std::error_code ec;
        std::filesystem::remove_all(p, ec);  // removes links, never what they lead to
        if (ec && first.ok()) first = systemError("Cannot remove", path, ec.value());
        if (!ec) releaseLock(path);
    }
    return first;
}

}  // namespace pv::platform
