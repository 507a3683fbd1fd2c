#include "services/platform/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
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

// What this process wrote into the private folder, for removeTempCopies.
std::mutex gNotedMutex;
std::set<std::string> gNoted;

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
    std::string name = dir + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(name.data())) return systemError("Cannot create a folder in", dir, errno);
    noteTempCopy(name);
    *path = name;
    return {};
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
    }
    return first;
}

}  // namespace pv::platform
