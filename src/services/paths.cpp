/*
 * Walks a folder depth first through the store's file system layer, calling itself for each
 * sub-folder and appending to one shared list.
 */
#include "services/paths.h"

#include "store/file.h"

namespace pv {

Status listFiles(const std::string& folder, std::vector<std::string>* list) {
    std::string base = folder;
    // Keeps "/a/" from giving "/a//x".
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    FileSystem& fs = systemFileSystem();
    std::vector<DirEntry> entries;
    PV_RETURN_IF_ERROR(fs.listDirectory(base, &entries));
    for (const DirEntry& e : entries) {
        const std::string path = base + "/" + e.name;
        switch (e.type) {
            case DirEntry::Type::directory:
                // A sub-folder's files stand where the sub-folder was met.
                PV_RETURN_IF_ERROR(listFiles(path, list));
                break;
            case DirEntry::Type::file:
                list->push_back(path);
                break;
            case DirEntry::Type::symlink:
                // The link's target decides. Links to folders drop out here, so a circular link
                // cannot make the walk endless.
                if (fs.stat(path).isRegular) list->push_back(path);
                break;
            case DirEntry::Type::other:
                break;
        }
    }
    return {};
}

}  // namespace pv
