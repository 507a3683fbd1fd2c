#include "walk.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace pv {

Status FileSystem::listDirectory(const std::string& path, std::vector<DirEntry>* entries) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        return Status::error(Code::ioError,
                             "Cannot read the folder \"" + path + "\": " + std::strerror(errno));
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type to a stat of the name.
            struct stat st {};
            const std::string full = path + "/" + name;
            type = ::lstat(full.c_str(), &st) != 0 ? DT_UNKNOWN
                   : S_ISDIR(st.st_mode)           ? DT_DIR
                   : S_ISLNK(st.st_mode)           ? DT_LNK
                   : S_ISREG(st.st_mode)           ? DT_REG
                                                   : DT_UNKNOWN;
        }
        DirEntry e;
        e.name = name;
        e.type = type == DT_REG   ? DirEntry::Type::file
                 : type == DT_DIR ? DirEntry::Type::directory
                 : type == DT_LNK ? DirEntry::Type::symlink
                                  : DirEntry::Type::other;
        entries->push_back(std::move(e));
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        return Status::error(
            Code::ioError, "Cannot read the folder \"" + path + "\": " + std::strerror(readError));
    }
    return {};
}

bool linkStaysInside(FileSystem& fs, const std::string& path, const std::string& realFolder) {
    std::string target;
    if (!fs.realPath(path, &target).ok()) return false;
    const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
    return target.compare(0, prefix.size(), prefix) == 0 && fs.stat(path).isRegular;
}

namespace {

Status walk(FileSystem& fs, const std::string& folder, const std::string& realRoot,
            std::vector<std::string>* files, std::vector<SkippedFile>* skipped) {
    std::vector<DirEntry> entries;
    PV_RETURN_IF_ERROR(fs.listDirectory(folder, &entries));
    for (const DirEntry& e : entries) {
        const std::string path = folder + "/" + e.name;
        switch (e.type) {
            case DirEntry::Type::directory:
                PV_RETURN_IF_ERROR(walk(fs, path, realRoot, files, skipped));
                break;
            case DirEntry::Type::file:
                files->push_back(path);
                break;
            case DirEntry::Type::symlink:
                if (linkStaysInside(fs, path, realRoot)) {
                    files->push_back(path);
                } else if (skipped) {
                    skipped->push_back(
                        {path, Status::error(Code::refused,
                                             fs.stat(path).isDirectory
                                                 ? "it is a link to a folder, which is not followed"
                                                 : "it is a link that leads out of its folder")});
                }
                break;
            case DirEntry::Type::other:
                break;
        }
    }
    return {};
}

}  // namespace

Status walkFiles(FileSystem& fs, const std::string& folder, std::vector<std::string>* files,
                 std::vector<SkippedFile>* skipped) {
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string realRoot;
    PV_RETURN_IF_ERROR(fs.realPath(base, &realRoot));
    return walk(fs, base, realRoot, files, skipped);
}

}  // namespace pv
