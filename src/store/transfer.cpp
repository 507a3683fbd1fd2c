#include "transfer.h"

#include "services/paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace pv {
namespace {

bool isPage(const std::string& path) {
    std::string tail = path.substr(path.size() > 5 ? path.size() - 5 : 0);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (tail.size() == 5 && tail == ".html") ||
           (tail.size() >= 4 && tail.substr(tail.size() - 4) == ".htm");
}

// The disk folder that holds a page's companion files: the page's path less
// ".html" or ".htm", then ".files".
std::string companionDirOf(const std::string& page) {
    std::string p = trimBlanks(page);
    const std::size_t slash = p.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    return dir + companionFolderFor(p.substr(slash == std::string::npos ? 0 : slash + 1));
}

std::string withoutTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

TDV::AddFileArgs importArgsFor(const std::string& path, int folder, FileSystem& fs) {
    TDV::AddFileArgs args;
    args.folder = folder;
    args.sourcePath = path;
    const PathInfo info = fs.stat(path);
    const std::string today = todayDate();
    args.createdDate = info.exists ? localDate(info.createdTime) : today;
    args.modifiedDate = info.exists ? localDate(info.modifiedTime) : today;
    args.accessedDate = info.exists ? localDate(info.accessedTime) : today;
    args.extraCode = "0000";
    return args;
}

Status importDirectory(TDV& dv, const std::string& dirIn, int parent, ImportReport* report,
                       const Progress& progress) {
    ImportReport local;
    ImportReport& r = report ? *report : local;
    const std::string dir = withoutTrailingSlashes(dirIn);
    const std::string name = lastName(dir);
    if (!isSafeComponent(name)) {
        return Status::error(
            Code::refused,
            "\"" + dirIn + "\" cannot be imported as a folder; name a folder inside it.");
    }
    if (!systemFileSystem().stat(dir).isDirectory) {
        return Status::error(Code::notFound, "\"" + dir + "\" is not a folder.");
    }
    if (!dv.folderNameFree(parent, name)) {
        const std::string where = dv.directory().nameAt(parent);
        return Status::error(Code::refused,
                             "A folder named \"" + name + "\" is already in " +
                                 (where.empty() ? std::string("the root") : "\"" + where + "\"") +
                                 "; rename one of them first.");
    }
    std::vector<std::string> files;
    PV_RETURN_IF_ERROR(listFiles(dir, &files));
    PV_RETURN_IF_ERROR(dv.ensureFolderPath(parent, name + "/", &r.folderIndex));

    // Every page's companion folder with the files below it, in walk order: a
    // file inside the companion folder of a page of this import is stored with
    // that page, never on its own, and the folder need not be listed again.
    std::unordered_map<std::string, std::vector<std::string>> companionFiles;
    std::vector<std::string> pages;
    for (const std::string& f : files) {
        if (isPage(f)) {
            pages.push_back(f);
            companionFiles.try_emplace(companionDirOf(f));
        }
    }
    std::unordered_set<std::string> inCompanionFolder;
    for (const std::string& f : files) {
        bool companion = false;
        for (std::size_t slash = f.find('/', dir.size() + 1); slash != std::string::npos;
             slash = f.find('/', slash + 1)) {
            auto it = companionFiles.find(f.substr(0, slash));
            if (it != companionFiles.end()) {
                it->second.push_back(f);
                companion = true;
            }
        }
        if (companion) {
            inCompanionFolder.insert(f);
        } else if (!isPage(f)) {
            ++r.otherFiles;
        }
    }

    std::size_t done = 0;
    for (const std::string& f : pages) {
        ++done;
        if (inCompanionFolder.count(f)) continue;
        const std::string rel = f.substr(dir.size() + 1);
        const std::string relDir = parentPath(rel);
        int target = r.folderIndex;
        if (!relDir.empty())
            PV_RETURN_IF_ERROR(dv.ensureFolderPath(r.folderIndex, relDir + "/", &target));
        const std::string own = lastName(rel);
        if (!dv.itemNameFree(target, own)) {
            r.skipped.push_back(f);
            r.reasons.push_back("an item of that name is already in the folder");
        } else {
            TDV::AddFileArgs args;  // dates from the file itself
            args.folder = target;
            args.sourcePath = f;
            args.companionFiles = &companionFiles[companionDirOf(f)];
            Status st = dv.addFile(args);
            if (st.ok()) {
                r.stored.push_back(f);
            } else if (st.code() == Code::notFound || st.code() == Code::emptyFile) {
                r.skipped.push_back(f);
                r.reasons.push_back(st.code() == Code::emptyFile ? "the file is empty"
                                                                 : "the file has vanished");
            } else {
                return st;
            }
        }
        if (progress) progress(done, pages.size(), f);
    }
    return {};
}

Status exportDirectory(TDV& dv, int folder, const std::string& targetIn, bool replace,
                       ExportReport* report, const Progress& progress) {
    ExportReport local;
    ExportReport& r = report ? *report : local;
    FileSystem& fs = systemFileSystem();
    const std::string target = withoutTrailingSlashes(targetIn);
    std::string folderName = dv.directory().nameAt(folder);
    const bool isRoot = isBlank(folderName);
    if (isRoot) folderName = kRootExportName;
    const std::string own = lastName(folderName);
    if (!isSafeComponent(own)) {
        return Status::error(Code::refused,
                             "The folder name \"" + folderName + "\" cannot be used on disk.");
    }
    if (!fs.stat(target).isDirectory) {
        return Status::error(Code::notFound,
                             "\"" + target + "\" is not a folder; create it first.");
    }
    r.exportRoot = target + "/" + own;
    if (fs.lstat(r.exportRoot).exists) {
        if (!replace) {
            return Status::error(Code::refused, "\"" + r.exportRoot +
                                                    "\" already exists; remove it, choose another "
                                                    "folder, or replace it.");
        }
        std::error_code ec;
        const std::string root = std::filesystem::weakly_canonical(r.exportRoot, ec).string() + "/";
        const std::string container = std::filesystem::weakly_canonical(dv.path(), ec).string();
        if (container.compare(0, root.size(), root) == 0) {
            return Status::error(Code::refused, "\"" + r.exportRoot +
                                                    "\" holds the open container, so it is not "
                                                    "replaced; export into another folder.");
        }
        std::filesystem::remove_all(r.exportRoot, ec);
        if (ec) {
            return Status::error(Code::ioError,
                                 "Cannot remove \"" + r.exportRoot + "\": " + ec.message());
        }
    }
    PV_RETURN_IF_ERROR(fs.makeDirectory(r.exportRoot));

    const std::vector<int> items = dv.folderItemIndexes(folder);
    std::size_t done = 0;
    for (int i : items) {
        ++done;
        const std::string n = dv.directory().nameAt(i);
        std::string dir = parentPath(n);
        if (!isRoot)
            dir =
                dir.size() > folderName.size() ? dir.substr(folderName.size() + 1) : std::string();
        std::string dest = r.exportRoot;
        std::string problem;
        for (std::size_t start = 0; !dir.empty() && start <= dir.size();) {
            std::size_t end = dir.find('/', start);
            if (end == std::string::npos) end = dir.size();
            const std::string component = dir.substr(start, end - start);
            if (!isSafeComponent(component)) {
                problem = "its folder path would leave the export folder";
                break;
            }
            dest += "/" + component;
            Status st = fs.makeDirectory(dest);
            if (!st.ok()) return st;
            start = end + 1;
        }
        const std::string file = n.substr(n.find_last_of('/') + 1);
        if (problem.empty() && !isSafeComponent(file)) problem = "its name cannot be used on disk";
        if (problem.empty()) {
            Status st = dv.extractItem(i, dest + "/" + file);
            if (st.ok()) {
                r.written.push_back(n);
            } else if (st.code() == Code::refused || st.code() == Code::damaged) {
                problem = st.message();
            } else {
                return st;
            }
        }
        if (!problem.empty()) {
            r.skipped.push_back(n);
            r.reasons.push_back(problem);
        }
        if (progress) progress(done, items.size(), n);
    }
    return {};
}

}  // namespace pv
