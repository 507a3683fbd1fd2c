#include "services/paths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace pv {
namespace {

// Drops one leading "/" or "\" and one trailing "/".
std::string_view prepare(std::string_view path) {
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string parentPath(std::string_view path) {
    path = prepare(path);
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string lastName(std::string_view path) {
    path = prepare(path);
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extName(std::string_view path) {
    const std::string name = lastName(path);
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

Status listFiles(const std::string& folder, std::vector<std::string>* list) {
    std::string base = folder;
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    // readdir's entry types spare a stat call per file; only links and file
    // systems that leave the type unknown need one.
    DIR* dir = ::opendir(base.c_str());
    if (!dir) {
        return Status::error(Code::ioError,
                             "Cannot read the folder \"" + base + "\": " + std::strerror(errno));
    }
    Status status;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = base + "/" + std::string(name);
        unsigned char type = entry->d_type;
        struct stat st {};
        if (type == DT_UNKNOWN) {
            type = ::lstat(path.c_str(), &st) != 0 ? DT_UNKNOWN
                   : S_ISDIR(st.st_mode)           ? DT_DIR
                   : S_ISLNK(st.st_mode)           ? DT_LNK
                   : S_ISREG(st.st_mode)           ? DT_REG
                                                   : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            // A sub-folder's files stand where the sub-folder was met.
            status = listFiles(path, list);
            if (!status.ok()) break;
        } else if (type == DT_REG ||
                   (type == DT_LNK && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))) {
            list->push_back(path);
        }
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (!status.ok()) return status;
    if (readError != 0) {
        return Status::error(
            Code::ioError, "Cannot read the folder \"" + base + "\": " + std::strerror(readError));
    }
    return {};
}

}  // namespace pv
