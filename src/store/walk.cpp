#include "walk.h"

namespace pv {

bool linkStaysInside(FileSystem& fs, const std::string& path, const std::string& realFolder) {
    std::string target;
    if (!fs.realPath(path, &target).ok()) return false;
    const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
    return target.compare(0, prefix.size(), prefix) == 0 && fs.stat(path).isRegular;
}

namespace {

Status walk(FileSystem& fs, const std::string& folder, const std::string& realRoot,
            std::vector<std::string>* files, std::vector<SkippedFile>* skipped,
            std::unordered_set<std::string>* folders) {
    std::vector<DirEntry> entries;
    PV_RETURN_IF_ERROR(fs.listDirectory(folder, &entries));
    for (const DirEntry& e : entries) {
        const std::string path = folder + "/" + e.name;
        if (folders && (e.type == DirEntry::Type::directory || e.type == DirEntry::Type::symlink)) {
            folders->insert(path);
        }
        switch (e.type) {
            case DirEntry::Type::directory:
                PV_RETURN_IF_ERROR(walk(fs, path, realRoot, files, skipped, folders));
                break;
            case DirEntry::Type::file:
                files->push_back(path);
                break;
            case DirEntry::Type::symlink:
                if (linkStaysInside(fs, path, realRoot)) {
                    files->push_back(path);
                } else if (skipped) {
                    skipped->push_back(
                        {path, Status::error(Code::refused, fs.stat(path).isDirectory
                                                                ? Reason::linkToFolder
                                                                : Reason::linkLeavesFolder)});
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
    return walk(fs, base, realRoot, files, skipped, folders);
}

}  // namespace pv
