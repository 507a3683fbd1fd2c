// Adding, extracting and deleting folders and items.

#include "container_path.h"
#include "dv.h"
#include "dv_contents.h"
#include "dv_detail.h"
#include "endian.h"
#include "format.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pv {

using namespace dv_internal;

namespace {

// How many of a page's files an add holds open from planning to writing; a
// page with more opens the rest when it writes them, far below any limit on
// open files.
constexpr std::size_t kCompanionsHeldOpen = 64;

}  // namespace

// ---------------------------------------------------------------- folders and items

Status TDV::addFolder(int parent, std::string_view name, int* index) {
    if (directory_.count() >= static_cast<int>(format::kMaxEntries)) return entryLimit();
    if (!directoryFits(directory_.count() + 1)) return sizeLimit();
    const std::string parentName = withoutTrailingSlash(directory_.nameAt(parent));
    PV_RETURN_IF_ERROR(directory_.representable(name));
    const NameProblem problem = folderNameProblem(directory_, parentName, name);
    if (problem != NameProblem::none) return nameRefusal(problem, name);
    const std::string full = folderNameIn(parentName, name);
    TDVDirectoryItem item(directory_.codec());
    item.setKind(format::kKindFolder);
    item.setOffset(header_.directoryOffset);
    item.setCreatedDate(format::kFolderDate);
    item.setModifiedDate(format::kFolderDate);
    item.setAccessedDate(format::kFolderDate);
    item.setName(full);
    int i = directory_.add(item);
    changed_ = true;
    if (index) *index = i;
    return {};
}

Status TDV::ensureFolderPath(int parent, std::string_view relativePath, int* index) {
    std::string base = withoutTrailingSlash(directory_.nameAt(parent));
    std::string rest(relativePath);
    if (rest.empty() || rest.back() != '/') rest += '/';
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    int current = parent;
    // All or nothing: a refused component takes back the folders made before it.
    const int countBefore = directory_.count();
    const bool changedBefore = changed_;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string component = rest.substr(0, slash);
        base = folderNameIn(base, component);
        int n = directory_.indexOfFolder(base);
        if (n < 0) {
            Status st = addFolder(current, component, &n);
            if (!st.ok()) {
                dropAddedEntries(countBefore, header_.directoryOffset);
                changed_ = changedBefore;
                return st;
            }
        }
        rest = rest.substr(slash + 1);
        current = n;
    }
    *index = current;
    return {};
}

bool TDV::folderNameFree(int parent, std::string_view name) const {
    const std::string candidate =
        parent < 0 ? std::string(name)
                   : withoutTrailingSlash(directory_.nameAt(parent)) + "/" + std::string(name);
    return !directory_.hasFolderNamed(candidate);
}

bool TDV::itemNameFree(int folder, std::string_view name) const {
    const std::string candidate = itemNameIn(withoutTrailingSlash(directory_.nameAt(folder)), name);
    return !directory_.hasFileNamed(candidate);
}

Status TDV::addFile(const AddFileArgs& a, int* index) {
    return addFileIn(withoutTrailingSlash(directory_.nameAt(a.folder)), a, -1, index);
}

Status TDV::replaceFile(int index, const std::string& sourcePath, const ReplaceFileArgs& r,
                        int* newIndex) {
    PV_RETURN_IF_ERROR(writable());
    if (index < 0 || index >= directory_.count() || !directory_.items(index).isMainItem()) {
        return Status::error(Code::notFound, Reason::noSuchItem, {}, std::to_string(index));
    }
    const TDVDirectoryItem old = directory_.items(index);
    const std::string name = old.getName();
    AddFileArgs a;
    a.sourcePath = sourcePath;
    a.storedName = ownName(name);
    a.createdDate = old.getCreatedDate();
    a.modifiedDate = r.modifiedDate;
    a.accessedDate = r.accessedDate;
    a.extraCode = old.getExtraCode();
    // Under the old name: the page's links point into it, and the item
    // was written out with its companion files there.
    a.companionFolder = old.getCompanionFolder();
    a.skipped = r.skipped;
    int added = -1;
    PV_RETURN_IF_ERROR(addFileIn(folderOf(name), a, index, &added));
    TDVDirectoryItem& page = directory_.mutableItem(added);
    page.setBookmark(old.getBookmark());
    page.setMemo(old.getMemo());
    // Only now the old entries go, all in memory: the item and the companion
    // files it owned before the new ones were added.
    std::vector<int> gone{index};
    for (int companion : directory_.companionsOf(name)) {
        if (companion < added) gone.push_back(companion);
    }
    directory_.removeIndexes(gone);
    if (newIndex) *newIndex = added - static_cast<int>(gone.size());
    return {};
}

Status TDV::addFileIn(const std::string& folderPath, const AddFileArgs& a, int replacing,
                      int* index) {
    PV_RETURN_IF_ERROR(writable());
    // Examined through the open file: one look-up of the path, and the size
    // planned is that of the file then read.
    std::unique_ptr<FileHandle> sourceFile;
    PathInfo source;
    // The source's folder, open: its companion folder is looked up in it, and
    // below that nothing is looked up by a path that could follow a link.
    std::unique_ptr<DirHandle> ownFolder;
    const DirHandle* sourceFolder = nullptr;
    if (a.within) {
        if (!isBelowDir(a.sourcePath, a.within->path())) {
            return Status::error(Code::notFound, Reason::sourceMissing, a.sourcePath);
        }
        const std::string relative = a.sourcePath.substr(a.within->path().size() + 1);
        LinkScope scope(fs_, *a.within);
        std::string opened;
        const Status st = openFileBelow(fs_, scope, relative, &sourceFile, &source, &opened);
        if (st.reason() == Reason::linkLeavesFolder || st.reason() == Reason::linkToFolder) {
            return st;
        }
        if (!st.ok()) {
            sourceFile.reset();
            source = fs_.lstatAt(*a.within, relative);  // for the reason below
            if (source.isSymlink) {
                return Status::error(Code::refused, Reason::linkLeavesFolder, a.sourcePath);
            }
            if (source.isRegular) return st;
        }
        sourceFolder = a.sourceFolder;
        const std::size_t slash = relative.rfind('/');
        if (!sourceFolder && slash == std::string::npos) sourceFolder = a.within;
        if (!sourceFolder && source.exists) {
            PV_RETURN_IF_ERROR(
                fs_.openDirectoryAt(*a.within, relative.substr(0, slash), &ownFolder));
            sourceFolder = ownFolder.get();
        }
    } else {
        if (!fs_.openExamined(a.sourcePath, {OpenMode::readOnly}, &sourceFile, &source).ok()) {
            sourceFile.reset();
            source = fs_.stat(a.sourcePath);  // for the reason below, as without the open
        }
    }
    if (!source.exists) {
        return Status::error(Code::notFound, Reason::sourceMissing, a.sourcePath);
    }
    if (!source.isRegular) {
        return Status::error(Code::refused, Reason::sourceNotAFile, a.sourcePath);
    }
    PV_RETURN_IF_ERROR(notThisContainer(a.sourcePath, source));
    if (source.size == 0) {
        return Status::error(Code::emptyFile, Reason::sourceEmpty, a.sourcePath);
    }
    if (!sourceFile) {
        // There, but it would not open: the reason is the open's.
        PV_RETURN_IF_ERROR(fs_.open(a.sourcePath, {OpenMode::readOnly}, &sourceFile));
    }
    if (!sourceFolder) {
        PV_RETURN_IF_ERROR(fs_.openDirectory(directoryOf(a.sourcePath), &ownFolder));
        sourceFolder = ownFolder.get();
    }
    // "\\" stays part of the name, where the name rules refuse it: taken as a
    // separator it would store the file under another file's name.
    std::string fileName = isBlank(a.storedName) ? a.sourcePath : a.storedName;
    fileName = ownName(fileName);
    const std::string companionFolder =
        isBlank(a.companionFolder)
            ? companionFolderAmong(fileName,
                                   [&](const std::string& name) {
                                       const PathInfo info = fs_.lstatAt(*sourceFolder, name);
                                       return info.isDirectory || info.isSymlink;
                                   })
            : a.companionFolder;
    const std::string mainName = itemNameIn(folderPath, fileName);
    PV_RETURN_IF_ERROR(directory_.representable(fileName));
    PV_RETURN_IF_ERROR(directory_.representable(companionFolder));
    const NameProblem problem =
        itemNameProblem(directory_, folderPath, fileName, companionFolder, replacing);
    if (problem != NameProblem::none) return nameRefusal(problem, fileName);
    if (source.size >= format::kMaxFileBytes) return sizeLimit();

    // Plan every entry first, so the limits are checked before any byte is written.
    TDVDirectoryItem page(directory_.codec());
    page.setKind(format::kKindFile);
    page.setName(mainName);
    auto dateOr = [](const std::string& given, std::int64_t time) {
        return isBlank(given) ? localDate(time) : given;
    };
    page.setCreatedDate(dateOr(a.createdDate, source.createdTime));
    page.setModifiedDate(dateOr(a.modifiedDate, source.modifiedTime));
    page.setAccessedDate(dateOr(a.accessedDate, source.accessedTime));
    page.setExtraCode(a.extraCode);
    page.setCompanionFolder(companionFolder);
    page.setDataLength(static_cast<std::uint32_t>(source.size));
    std::vector<std::pair<std::string, TDVDirectoryItem>> planned{{a.sourcePath, page}};
    // The planned files already open, the page's own first; the rest are
    // opened when written, below the companion folder by the path planned
    // (for a link, the file it leads to), so a file swapped for a link
    // meanwhile is not read.
    std::vector<std::unique_ptr<FileHandle>> opened;
    opened.push_back(std::move(sourceFile));
    std::vector<std::string> openBy{std::string()};
    const std::string companionDir = sourceFolder->pathOf(companionFolder);
    std::vector<std::string> listed;
    std::vector<SkippedFile> skippedHere;
    std::vector<SkippedFile>& skipped = a.skipped ? *a.skipped : skippedHere;
    std::unique_ptr<DirHandle> companions;
    // An import hands the files it found; none means there is nothing to open.
    if (!a.companionFiles || !a.companionFiles->empty()) {
        const Status st = fs_.openDirectoryAt(*sourceFolder, companionFolder, &companions);
        if (st.reason() == Reason::symbolicLink) {
            // Following it could store any folder of the disk under this page.
            skipped.push_back(
                {companionDir, Status::error(Code::refused, Reason::companionFolderLink)});
        } else if (!st.ok() && st.code() != Code::notFound &&
                   fs_.lstatAt(*sourceFolder, companionFolder).isDirectory) {
            return st;  // a folder there that will not open
        }
    }
    if (companions && !a.companionFiles) {
        PV_RETURN_IF_ERROR(walkFiles(fs_, *companions, &listed, &skipped));
    }
    if (companions) {
        LinkScope scope(fs_, *companions);
        const std::vector<std::string>& files = a.companionFiles ? *a.companionFiles : listed;
        for (const std::string& f : files) {
            if (!isBelowDir(f, companionDir)) continue;  // not below this companion folder
            const std::string relative = f.substr(companionDir.size() + 1);
            // Opened at once, while few are held open: one look-up of the
            // path, and the file examined is the one read. The rest are
            // examined by name.
            std::unique_ptr<FileHandle> file;
            PathInfo info;
            std::string openedAs = relative;
            Status st;
            if (opened.size() < kCompanionsHeldOpen) {
                st = openFileBelow(fs_, scope, relative, &file, &info, &openedAs);
            } else {
                info = fs_.lstatAt(*companions, relative);
                if (info.isSymlink) {
                    st = scope.resolve(relative, &openedAs);
                    if (st.ok()) info = fs_.lstatAt(*companions, openedAs);
                }
            }
            if (st.reason() == Reason::linkLeavesFolder || st.reason() == Reason::linkToFolder) {
                skipped.push_back({f, Status::error(Code::refused, Reason::linkLeavesFolder)});
                continue;
            }
            if (!st.ok()) {
                file.reset();
                info = fs_.lstatAt(*companions, openedAs);
            }
            if (!info.isRegular) continue;  // gone, or no file: nothing to store
            const std::uint64_t length = info.size;
            if (length == 0) continue;  // empty companion files are passed over
            if (length >= format::kMaxFileBytes) return sizeLimit();
            const std::size_t slash = relative.find_last_of('/');
            const std::string companionPath = storedCompanionPath(relative);
            const std::string own = ownName(relative);
            // Each component must come back out under the same name.
            NameProblem componentProblem = checkNameComponent(own);
            for (std::size_t start = 0; componentProblem == NameProblem::none &&
                                        slash != std::string::npos && start < slash;) {
                std::size_t end = relative.find('/', start);
                componentProblem = checkNameComponent(relative.substr(start, end - start));
                start = end + 1;
            }
            if (componentProblem != NameProblem::none) {
                skipped.push_back({f, nameRefusal(componentProblem, relative)});
                continue;
            }
            const std::string name = itemNameIn(folderPath, own);
            if (Status rep = directory_.representable(relative); !rep.ok()) {
                skipped.push_back({f, rep});
                continue;
            }
            if (directory_.storedSize(name) > format::record::kTextSize ||
                directory_.storedSize(companionPath) > format::record::kTextSize) {
                skipped.push_back({f, nameRefusal(NameProblem::pathTooLong, relative)});
                continue;
            }
            TDVDirectoryItem item = page;
            item.setName(name);
            item.setOwner(mainName);
            item.setCompanionPath(companionPath);
            item.setDataLength(static_cast<std::uint32_t>(length));
            planned.emplace_back(f, item);
            opened.push_back(std::move(file));
            openBy.push_back(std::move(openedAs));
        }
    }
    if (directory_.count() + planned.size() > format::kMaxEntries) return entryLimit();
    std::uint64_t total = 0;
    for (const auto& entry : planned) total += entry.second.dataLength();
    const std::uint64_t directoryAfter =
        std::uint64_t(directory_.count() + planned.size()) * format::kRecordSize;
    if (header_.directoryOffset + total + directoryAfter > format::kMaxFileBytes) {
        return sizeLimit();
    }

    // Write the bytes; the directory changes only once they are all written, so
    // a failure leaves the container as it was.
    PV_RETURN_IF_ERROR(beginChange());  // the bytes go over the directory on disk
    AppendWriter writer(*file_, header_.directoryOffset);
    for (std::size_t i = 0; i < planned.size(); ++i) {
        auto& [path, item] = planned[i];
        std::unique_ptr<FileHandle> in = std::move(opened[i]);
        if (!in) {
            Status st = fs_.openAt(*companions, openBy[i], {OpenMode::readOnly, /*noFollow=*/true},
                                   &in, nullptr);
            if (st.reason() == Reason::symbolicLink) {
                return Status::error(st.code(), Reason::sourceChanged, path).because(st);
            }
            PV_RETURN_IF_ERROR(st);
        }
        item.setOffset(static_cast<std::uint32_t>(writer.end()));
        item.setFileSize(static_cast<std::int32_t>(item.dataLength()));
        Status st = writer.append(*in, item.dataLength());
        if (!st.ok()) {
            return Status::error(st.code(), Reason::sourceChanged, path).because(st);
        }
    }
    PV_RETURN_IF_ERROR(writer.finish());
    header_.directoryOffset = static_cast<std::uint32_t>(writer.end());
    fileSize_ = std::max<std::uint64_t>(fileSize_, header_.directoryOffset);
    const int pageIndex = directory_.count();
    for (const auto& entry : planned) directory_.add(entry.second);
    changed_ = true;
    if (index) *index = pageIndex;
    return {};
}

Status TDV::readItem(int index, const ByteSink& sink) const {
    if (index < 0 || index >= directory_.count() || directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::noSuchItem, {}, std::to_string(index));
    }
    const TDVDirectoryItem& item = directory_.items(index);
    if (!liesInPayload(item, header_.directoryOffset)) {
        return Status::error(Code::damaged, Reason::storedBytesOutside, item.getName());
    }
    std::uint64_t at = item.offset();
    std::uint64_t left = item.dataLength();
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadChunk)));
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadChunk));
        PV_RETURN_IF_ERROR(file_->readAt(at, buffer.data(), n));
        PV_RETURN_IF_ERROR(sink(std::span<const char>(buffer.data(), n)));
        at += n;
        left -= n;
    }
    return {};
}

Status TDV::writeStored(int index, const DirHandle& folder, const std::string& name,
                        bool replace) const {
    // A replaced file is written aside first, so that a full disk leaves the
    // old one rather than a cut one. The short name beside it fits any disk
    // that takes the final name.
    static std::atomic<unsigned> serial{0};
    std::string written = name;
    std::unique_ptr<FileHandle> out;
    for (int attempt = 0;; ++attempt) {
        if (replace) written = ".pagevault-" + std::to_string(serial++) + ".part";
        const Status st =
            fs_.openAt(folder, written, {OpenMode::createNew, /*noFollow=*/true}, &out, nullptr);
        if (st.ok()) break;
        if (!replace || st.code() != Code::refused || attempt == 100) return st;
    }
    std::uint64_t at = 0;
    Status st = readItem(index, [&](std::span<const char> bytes) {
        const Status w = out->writeAt(at, bytes.data(), bytes.size());
        at += bytes.size();
        return w;
    });
    out.reset();
    if (st.ok() && replace) st = fs_.renameAt(folder, written, name);
    if (!st.ok())
        (void)fs_.removeAt(folder, written);  // the error that stopped it is the one to tell
    return st;
}

Status TDV::extractItem(int index, const std::string& target, Existing existing) {
    if (index < 0 || index >= directory_.count() || directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::noSuchItem, {}, std::to_string(index));
    }
    // The folder of the target is the one chosen; below it no link is followed.
    const std::size_t slash = target.rfind('/');
    const std::string fileName = slash == std::string::npos ? target : target.substr(slash + 1);
    std::unique_ptr<DirHandle> folder;
    PV_RETURN_IF_ERROR(fs_.openDirectory(directoryOf(target), &folder));
    return extractItemAt(index, *folder, fileName, existing);
}

Status TDV::extractItemAt(int index, const DirHandle& folder, const std::string& fileName,
                          Existing existing) {
    if (index < 0 || index >= directory_.count() || directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::noSuchItem, {}, std::to_string(index));
    }
    const TDVDirectoryItem& item = directory_.items(index);
    const std::string name = item.getName();
    auto damaged = [&](const TDVDirectoryItem& e) {
        return Status::error(Code::damaged, Reason::storedBytesOutside, e.getName());
    };
    auto unsafe = [&](Reason why, const std::string& stored) {
        return Status::error(Code::refused, why, name, stored);
    };
    if (!liesInPayload(item, header_.directoryOffset)) return damaged(item);
    if (!isSafeComponent(fileName)) return unsafe(Reason::unsafeFileName, fileName);

    // Check everything before writing anything. The companion folders form a
    // tree in which each folder stands once however many companions name it,
    // so the work follows the total length of the names, not the number of
    // companions times their depth.
    const std::vector<int> companions = directory_.companionsOf(name);
    const std::string companionFolder = item.getCompanionFolder();
    const bool makeFolder = !isBlank(companionFolder) || !companions.empty();
    if (makeFolder && !isSafeComponent(companionFolder)) {
        return unsafe(Reason::unsafeCompanionFolder, companionFolder);
    }
    struct Folder {
        int parent;
        std::string name;
        std::vector<int> children;
        std::vector<std::pair<int, std::string>> files;  // entry index, own name
    };
    std::vector<Folder> tree{{-1, companionFolder, {}, {}}};
    std::unordered_map<std::string, int> childOf;  // parent number, "/", name -> folder
    // Of two companions with the same path the first stored wins; each path is
    // written once.
    std::unordered_set<std::string> filesSeen;  // folder number, "/", own name
    std::vector<std::string> dirs;
    for (int c : companions) {
        const TDVDirectoryItem& e = directory_.items(c);
        if (!liesInPayload(e, header_.directoryOffset)) return damaged(e);
        const std::string cp = e.getCompanionPath();
        if (!companionPathFolders(cp, &dirs)) return unsafe(Reason::unsafeCompanionPath, cp);
        std::string own = ownName(e.getName());
        if (!isSafeComponent(own)) return unsafe(Reason::unsafeFileName, e.getName());
        int node = 0;
        for (std::string& d : dirs) {
            auto [it, added] =
                childOf.try_emplace(std::to_string(node) + "/" + d, static_cast<int>(tree.size()));
            if (added) {
                tree[node].children.push_back(it->second);
                tree.push_back({node, std::move(d), {}, {}});
            }
            node = it->second;
        }
        if (filesSeen.insert(std::to_string(node) + "/" + own).second) {
            tree[node].files.emplace_back(c, std::move(own));
        }
    }
    // A folder's path below the target's folder, for messages and for undoing.
    auto pathOf = [&](int node) {
        std::string path = tree[node].name;
        for (int p = tree[node].parent; p >= 0; p = tree[p].parent) {
            path = tree[p].name + "/" + path;
        }
        return path;
    };
    auto inTheWay = [&](const std::string& relative) {
        return Status::error(Code::refused, Reason::linkInTheWay, folder.pathOf(relative));
    };

    // Every place that is already there is checked before the first byte is
    // written: a link planted where a companion folder or file goes must not
    // leave the page half written. Below a folder not there, nothing is.
    const PathInfo targetInfo = fs_.lstatAt(folder, fileName);
    if (targetInfo.isSymlink) return inTheWay(fileName);
    PV_RETURN_IF_ERROR(notThisContainer(folder.pathOf(fileName), targetInfo));
    auto check = [&](auto& self, int node, const DirHandle& parent) -> Status {
        const PathInfo info = fs_.lstatAt(parent, tree[node].name);
        if (info.isSymlink) return inTheWay(pathOf(node));
        if (!info.isDirectory) return {};
        std::unique_ptr<DirHandle> here;
        PV_RETURN_IF_ERROR(fs_.openDirectoryAt(parent, tree[node].name, &here));
        for (const auto& [entry, own] : tree[node].files) {
            const PathInfo file = fs_.lstatAt(*here, own);
            if (file.isSymlink) return inTheWay(pathOf(node) + "/" + own);
            PV_RETURN_IF_ERROR(notThisContainer(here->pathOf(own), file));
        }
        for (int child : tree[node].children) PV_RETURN_IF_ERROR(self(self, child, *here));
        return {};
    };
    if (makeFolder) PV_RETURN_IF_ERROR(check(check, 0, folder));

    const bool replace = existing == Existing::replace;
    // What a failure takes back: the names this call wrote that were not there
    // before. A name that was refused belongs to something else (on a disk
    // that ignores letter case, an earlier item), and a replaced file is whole.
    std::vector<std::pair<int, std::string>> madeFiles;  // companion folder (-1 none), own name
    std::vector<int> madeDirs;
    auto undo = [&](const Status& st) {
        for (auto f = madeFiles.rbegin(); f != madeFiles.rend(); ++f) {
            (void)fs_.removeAt(folder,
                               f->first < 0 ? f->second : pathOf(f->first) + "/" + f->second);
        }
        for (auto d = madeDirs.rbegin(); d != madeDirs.rend(); ++d) {
            (void)fs_.removeDirectoryAt(folder, pathOf(*d));
        }
        return st;
    };
    auto isNew = [&](const DirHandle& in, const std::string& own) {
        return !replace || !fs_.lstatAt(in, own).exists;
    };
    bool fresh = isNew(folder, fileName);
    PV_RETURN_IF_ERROR(writeStored(index, folder, fileName, replace));
    if (fresh) madeFiles.emplace_back(-1, fileName);
    // Each folder is made, opened and filled once, its sub-folders after it.
    auto make = [&](auto& self, int node, const DirHandle& parent) -> Status {
        const std::string& own = tree[node].name;
        const bool freshFolder = isNew(parent, own);
        // Inside a companion folder this call made, a sub-folder met again
        // under another case is its own; the companion folder itself is not.
        PV_RETURN_IF_ERROR(!replace && node == 0 ? fs_.makeNewDirectoryAt(parent, own)
                                                 : fs_.makeDirectoryAt(parent, own));
        if (freshFolder) madeDirs.push_back(node);
        std::unique_ptr<DirHandle> here;
        PV_RETURN_IF_ERROR(fs_.openDirectoryAt(parent, own, &here));
        for (const auto& [entry, file] : tree[node].files) {
            const bool freshFile = isNew(*here, file);
            const Status st = writeStored(entry, *here, file, replace);
            // The companion folder is new, so a taken name there is an earlier
            // companion of this page that the disk does not tell apart.
            if (!replace && st.code() == Code::refused) continue;
            PV_RETURN_IF_ERROR(st);
            if (freshFile) madeFiles.emplace_back(node, file);
        }
        for (int child : tree[node].children) PV_RETURN_IF_ERROR(self(self, child, *here));
        return {};
    };
    if (makeFolder) {
        const Status st = make(make, 0, folder);
        if (!st.ok()) return undo(st);
    }
    return {};
}

void TDV::dropAddedEntries(int count, std::uint32_t directoryOffset) {
    if (count < directory_.count()) {
        int at = 0;
        directory_.removeIf([&](const TDVDirectoryItem&) { return at++ >= count; });
    }
    header_.directoryOffset = directoryOffset;
    changed_ = true;
}

void TDV::deleteEntry(int index) {
    const std::string name = directory_.nameAt(index);
    if (isBlank(name)) return;
    if (directory_.items(index).isFolder()) {
        directory_.removeIf(
            [&](const TDVDirectoryItem& e) { return isAtOrBelow(e.getName(), name); });
    } else {
        directory_.removeIf([&](const TDVDirectoryItem& e) {
            return (e.ownerIsBlank() && !e.isFolder() && e.getName() == name) ||
                   e.getOwner() == name;
        });
    }
    changed_ = true;
}

}  // namespace pv
