#include "transfer.h"

#include "container_path.h"
#include "pages.h"
#include "text.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace pv {
namespace {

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
    FileSystem& fs = dv.fileSystem();
    const std::string dir = withoutTrailingSlashes(dirIn);
    const std::string name = lastName(dir);
    if (!isSafeComponent(name)) {
        return Status::error(Code::refused, Reason::importNotNamed, dirIn);
    }
    if (!fs.stat(dir).isDirectory) {
        return Status::error(Code::notFound, Reason::importSourceNotAFolder, dir);
    }
    const NameProblem problem =
        folderNameProblem(dv.directory(), dv.directory().nameAt(parent), name);
    if (problem != NameProblem::none) return nameRefusal(problem, name);
    // The chosen folder, open: everything below it is looked up through it,
    // and no link below it is followed.
    std::unique_ptr<DirHandle> root;
    PV_RETURN_IF_ERROR(fs.openDirectory(dir, &root));
    std::vector<std::string> files;
    std::vector<SkippedFile> links;
    std::unordered_set<std::string> folders;  // and links: where a companion folder may stand
    PV_RETURN_IF_ERROR(walkFiles(fs, *root, &files, &links, &folders));

    // From here on the import is all or nothing for faults that stop it: the
    // entries it added are dropped again, so the container stays as it was.
    const int countBefore = dv.directory().count();
    const std::uint32_t offsetBefore = dv.header().directoryOffset;
    auto stop = [&](const Status& st) {
        dv.dropAddedEntries(countBefore, offsetBefore);
        r.stored.clear();
        r.folderIndex = -1;
        return Status::error(st.code(), Reason::importStopped).because(st);
    };
    Status st = dv.ensureFolderPath(parent, name + "/", &r.folderIndex);
    if (!st.ok()) return stop(st);
    std::unordered_set<std::string> reported;
    auto skip = [&](const std::string& path, const Status& reason) {
        if (!reported.insert(path).second) return;
        r.skipped.push_back(path);
        r.reasons.push_back(reason);
    };
    for (const SkippedFile& s : links) skip(s.path, s.why);

    // Every page's companion folder with the files below it, in walk order: a
    // file inside the companion folder of a page of this import is stored with
    // that page, never on its own, and the folder need not be listed again.
    // Only the folder a page takes counts: beside a ".files" folder a "_files"
    // one is an ordinary folder whose pages are items of their own.
    std::unordered_map<std::string, std::vector<std::string>, TextHash, std::equal_to<>>
        companionFiles;
    std::vector<std::size_t> pages;  // indices into files
    std::vector<std::string> pageCompanionDirs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (isPageName(files[i])) {
            pages.push_back(i);
            // From what the walk met, instead of asking the disk again.
            pageCompanionDirs.push_back(companionDirAmong(
                files[i],
                [&](const std::string& companion) { return folders.count(companion) > 0; }));
            companionFiles.try_emplace(pageCompanionDirs.back());
        }
    }
    std::vector<bool> inCompanionFolder(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string_view f = files[i];
        bool companion = false;
        for (std::size_t slash = f.find('/', dir.size() + 1); slash != std::string_view::npos;
             slash = f.find('/', slash + 1)) {
            auto it = companionFiles.find(f.substr(0, slash));
            if (it != companionFiles.end()) {
                it->second.push_back(files[i]);
                companion = true;
            }
        }
        if (companion) {
            inCompanionFolder[i] = true;
        } else if (!isPageName(f)) {
            ++r.otherFiles;
        }
    }

    // A page inside another page's companion folder is stored with that page:
    // it is no page of its own, nor counted as one in the progress. Both lists
    // drop the same pages, so that each page keeps its own companion folder.
    std::size_t kept = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (inCompanionFolder[pages[p]]) continue;
        if (kept != p) {
            pages[kept] = pages[p];
            pageCompanionDirs[kept] = std::move(pageCompanionDirs[p]);
        }
        ++kept;
    }
    pages.resize(kept);
    pageCompanionDirs.resize(kept);
    std::size_t done = 0;
    // The disk folder of the last page, open: the pages of a folder come one
    // after another, and share one open.
    std::string openRel;
    std::unique_ptr<DirHandle> openFolder;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string& f = files[pages[p]];
        ++done;
        const std::string rel = f.substr(dir.size() + 1);
        const std::string relDir = parentPath(rel);
        const std::size_t slash = rel.rfind('/');
        const std::string diskDir =
            slash == std::string::npos ? std::string() : rel.substr(0, slash);
        if (!diskDir.empty() && (!openFolder || openRel != diskDir)) {
            openFolder.reset();
            openRel = diskDir;
            st = fs.openDirectoryAt(*root, diskDir, &openFolder);
        }
        int target = r.folderIndex;
        if (st.ok() && !relDir.empty()) {
            st = dv.ensureFolderPath(r.folderIndex, relDir + "/", &target);
        }
        if (st.ok()) {
            TDV::AddFileArgs args;  // dates from the file itself
            args.folder = target;
            args.sourcePath = f;
            args.within = root.get();
            args.sourceFolder = diskDir.empty() ? root.get() : openFolder.get();
            args.companionFolder = ownName(pageCompanionDirs[p]);
            args.companionFiles = &companionFiles[pageCompanionDirs[p]];
            std::vector<SkippedFile> skippedCompanions;
            args.skipped = &skippedCompanions;
            st = dv.addFile(args);
            for (const SkippedFile& s : skippedCompanions) skip(s.path, s.why);
        }
        if (st.ok()) {
            r.stored.push_back(f);
        } else if (st.nameProblem() != NameProblem::none) {
            skip(f, st);
        } else if (st.code() == Code::notFound || st.code() == Code::emptyFile) {
            skip(f, Status::error(st.code(), st.code() == Code::emptyFile ? Reason::fileEmpty
                                                                          : Reason::fileVanished));
        } else if (st.code() == Code::refused &&
                   (st.reason() == Reason::symbolicLink ||
                    st.reason() == Reason::linkLeavesFolder ||
                    st.reason() == Reason::linkToFolder || st.reason() == Reason::sourceNotAFile)) {
            // Changed since the walk: a folder or the page is a link now, or no file.
            skip(f, Status::error(st.code(), st.reason(), f));
        } else {
            return stop(st);
        }
        st = {};
        if (progress) progress(done, pages.size(), f);
    }
    return {};
}

Status exportRootFor(const TDV& dv, int folder, const std::string& target,
                     std::string* exportRoot) {
    std::string folderName = dv.directory().nameAt(folder);
    if (isBlank(folderName)) folderName = kRootExportName;
    const std::string own = lastName(folderName);
    if (!isSafeComponent(own)) {
        return Status::error(Code::refused, Reason::exportNameUnusable, folderName);
    }
    *exportRoot = withoutTrailingSlashes(target) + "/" + own;
    return {};
}

Status exportDirectory(TDV& dv, int folder, const std::string& targetIn, bool replace,
                       ExportReport* report, const Progress& progress, const Remover& remove) {
    ExportReport local;
    ExportReport& r = report ? *report : local;
    FileSystem& fs = dv.fileSystem();
    const std::string target = withoutTrailingSlashes(targetIn);
    const std::string folderName = dv.directory().nameAt(folder);
    const bool isRoot = isBlank(folderName);
    PV_RETURN_IF_ERROR(exportRootFor(dv, folder, target, &r.exportRoot));
    if (!fs.stat(target).isDirectory) {
        return Status::error(Code::notFound, Reason::exportTargetMissing, target);
    }
    // The chosen folder, open: everything below it is made, checked and
    // written through it, and no link below it is followed.
    std::unique_ptr<DirHandle> targetDir;
    PV_RETURN_IF_ERROR(fs.openDirectory(target, &targetDir));
    const std::string own = r.exportRoot.substr(r.exportRoot.rfind('/') + 1);
    if (fs.lstatAt(*targetDir, own).exists) {
        if (!replace) {
            return Status::error(Code::refused, Reason::exportRootExists, r.exportRoot);
        }
        // Compared as resolved paths, so that no link leads the removal to it.
        std::string root;
        std::string container;
        if (!fs.realPath(r.exportRoot, &root).ok()) root = r.exportRoot;  // a dangling link
        if (!fs.realPath(dv.path(), &container).ok()) container = dv.path();
        root += "/";
        if (container.compare(0, root.size(), root) == 0) {
            return Status::error(Code::refused, Reason::exportRootHoldsContainer, r.exportRoot);
        }
        if (remove) PV_RETURN_IF_ERROR(remove(r.exportRoot));
        const Status removed = remove ? Status() : removeTreeAt(fs, *targetDir, own);
        if (!removed.ok()) {
            return Status::error(Code::ioError, removed.reason(), removed.subject(),
                                 removed.detail());
        }
    }
    PV_RETURN_IF_ERROR(fs.makeNewDirectoryAt(*targetDir, own));
    std::unique_ptr<DirHandle> rootDir;
    PV_RETURN_IF_ERROR(fs.openDirectoryAt(*targetDir, own, &rootDir));

    // Everything below the export folder is written by this export, so a name
    // that is already there was written for another item: it is never
    // overwritten, the item is reported instead. Folders made for the
    // container's folders are the one thing met again on purpose.
    std::unordered_set<std::string> madeFolders;  // below the export folder
    // The folders of the last item, open, the export folder's child first:
    // the items of a folder come together and share its opens.
    struct OpenFolder {
        std::string name;
        std::string relative;  // below the export folder
        std::unique_ptr<DirHandle> dir;
    };
    std::vector<OpenFolder> open;
    const std::vector<int> items = dv.folderItemIndexes(folder);
    std::size_t done = 0;
    for (int i : items) {
        ++done;
        const TDVDirectoryItem& item = dv.directory().items(i);
        const std::string n = item.getName();
        std::string dir = parentPath(n);
        if (!isRoot)
            dir =
                dir.size() > folderName.size() ? dir.substr(folderName.size() + 1) : std::string();
        Status problem;
        std::size_t depth = 0;
        for (std::size_t start = 0; !dir.empty() && start <= dir.size(); ++depth) {
            std::size_t end = dir.find('/', start);
            if (end == std::string::npos) end = dir.size();
            const std::string component = dir.substr(start, end - start);
            start = end + 1;
            if (!isSafeComponent(component)) {
                problem = Status::error(Code::refused, Reason::leavesExportFolder);
                break;
            }
            if (depth < open.size() && open[depth].name == component) continue;
            open.resize(depth);
            const DirHandle& parent = depth == 0 ? *rootDir : *open[depth - 1].dir;
            std::string relative =
                depth == 0 ? component : open[depth - 1].relative + "/" + component;
            if (!madeFolders.count(relative)) {
                if (fs.lstatAt(parent, component).exists) {
                    problem = Status::error(Code::refused, Reason::folderWrittenForOther,
                                            rootDir->pathOf(relative));
                    break;
                }
                // New, so that a folder the disk takes for an earlier one
                // (letter case) is not written into.
                problem = fs.makeNewDirectoryAt(parent, component);
                if (!problem.ok()) break;
                madeFolders.insert(relative);
            }
            std::unique_ptr<DirHandle> opened;
            problem = fs.openDirectoryAt(parent, component, &opened);
            if (!problem.ok()) break;
            open.push_back({component, std::move(relative), std::move(opened)});
        }
        if (problem.ok()) open.resize(depth);
        const DirHandle& dest = !problem.ok() || open.empty() ? *rootDir : *open.back().dir;
        const std::string file = ownName(n);
        if (problem.ok() && !isSafeComponent(file)) {
            problem = Status::error(Code::refused, Reason::nameUnusableOnDisk);
        }
        if (problem.ok()) {
            const std::string& companion = item.getCompanionFolder();
            const bool taken = fs.lstatAt(dest, file).exists;
            if (taken || (isSafeComponent(companion) && fs.lstatAt(dest, companion).exists)) {
                problem = Status::error(Code::refused, Reason::writtenForOther,
                                        dest.pathOf(taken ? file : companion));
            }
        }
        if (problem.ok()) {
            // Nothing already there is touched, and a failed item takes back
            // only what it wrote itself: on a disk that ignores letter case,
            // the name it was refused is an earlier item's.
            Status st = dv.extractItemAt(i, dest, file, TDV::Existing::keep);
            if (st.ok()) {
                r.written.push_back(n);
            } else {
                problem = st;
            }
        }
        if (!problem.ok()) {
            r.skipped.push_back(n);
            r.reasons.push_back(problem);
        }
        if (progress) progress(done, items.size(), n);
    }
    return {};
}

}  // namespace pv
