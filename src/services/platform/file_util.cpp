/*
 * Resolves the user's base folders from the environment and replaces small files through a
 * temporary one. configHome and dataHome fall back on homeDir, which in turn falls back on the
 * password database. writeFileAtomically settles the real target first, then prepares a complete
 * file beside it and renames that over the target, so a failure before the rename leaves the old
 * content in place.
 */
#include "services/platform/file_util.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::platform {
namespace {

// A relative value counts as unset, so the folders never depend on the current directory.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

Status systemError(const std::string& what, const std::string& path, int err) {
    return Status::error(Code::ioError, what + " \"" + path + "\": " + std::strerror(err));
}

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write may take only part: of 10 bytes it may accept 4, so p moves on by 4 and left becomes
    // 6.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string homeDir() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return {};
}

std::string configHome() {
    const std::string dir = absoluteEnv("XDG_CONFIG_HOME");
    return dir.empty() ? homeDir() + "/.config" : dir;
}

std::string dataHome() {
    const std::string dir = absoluteEnv("XDG_DATA_HOME");
    return dir.empty() ? homeDir() + "/.local/share" : dir;
}

Status writeFileAtomically(const std::string& path, const std::string& bytes,
                           const AtomicWrite& how) {
    // Replacing a link would cut it; write where it points instead.
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        // A link whose target is missing fails here, so nothing is written through it.
        if (!::realpath(path.c_str(), resolved)) {
            return systemError("Cannot follow the link", path, errno);
        }
        target = resolved;
    }

    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    if (!parent.empty() && how.createFolders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(parent, ec)) {
            std::filesystem::create_directories(parent, ec);
            if (ec) return systemError("Cannot create the folder", parent.string(), ec.value());
        }
    }

    // rename works only within one filesystem, hence a name in the target's own folder.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return systemError("Cannot create a file beside", target, errno);
    struct stat old {};
    const bool keep = how.keepExisting && ::stat(target.c_str(), &old) == 0;
    int err = 0;
    // mkostemp creates the file with mode 0600; fchmod sets the wanted bits exactly, as the umask
    // does not apply to it.
    if (::fchmod(fd, keep ? (old.st_mode & 07777) : how.mode) != 0) err = errno;
    // Rewriting another user's file must not take it from its owner; where that
    // is not allowed, keeping the content matters more than keeping the owner.
    if (err == 0 && keep && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        (void)::fchown(fd, old.st_uid, old.st_gid);
    }
    // Synced before the rename, or a crash could leave the name on a file whose bytes never
    // reached the disk.
    if (err == 0 && (!writeAll(fd, bytes) || ::fsync(fd) != 0)) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return systemError("Cannot write", target, err);
    }
    // The rename reaches the disk only with its folder.
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0;
        err = errno;
        ::close(dirFd);
        // The new content is already in place when this error is returned.
        if (!synced) return systemError("Cannot sync the folder", dir, err);
    }
    return {};
}

}  // namespace pv::platform
