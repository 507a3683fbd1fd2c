// Copying items and folders inside the container.

#include "container_path.h"
#include "dv.h"
#include "dv_contents.h"
#include "dv_detail.h"
#include "format.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace pv {

using namespace dv_internal;

Status TDV::appendCopies(std::vector<TDVDirectoryItem> entries, const CopyProgress& progress,
                         int* firstIndex) {
    // Everything is checked before the first byte is written: a copy is added
    // whole or not at all.
    std::uint64_t total = 0;
    for (const TDVDirectoryItem& e : entries) {
        if (!liesInPayload(e, header_.directoryOffset)) {
            return Status::error(Code::damaged, Reason::storedBytesOutside, e.getName());
        }
        if (!e.isFolder()) total += e.dataLength();
    }
    const std::uint64_t count = std::uint64_t(directory_.count()) + entries.size();
    if (count > format::kMaxEntries) return entryLimit();
    if (header_.directoryOffset + total + count * format::kRecordSize > format::kMaxFileBytes) {
        return sizeLimit();
    }

    PV_RETURN_IF_ERROR(beginChange());  // the bytes go over the directory on disk
    // The sources lie below the directory offset and the copies from it on, so
    // the two ranges never overlap.
    std::uint64_t end = header_.directoryOffset;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        TDVDirectoryItem& e = entries[k];
        if (!e.isFolder()) {
            PV_RETURN_IF_ERROR(copyBytes(*file_, e.offset(), *file_, end, e.dataLength()));
            e.setOffset(static_cast<std::uint32_t>(end));
            end += e.dataLength();
        }
        if (progress) progress(k + 1, entries.size());
    }
    for (TDVDirectoryItem& e : entries) {
        if (e.isFolder()) e.setOffset(static_cast<std::uint32_t>(end));
    }
    header_.directoryOffset = static_cast<std::uint32_t>(end);
    fileSize_ = std::max<std::uint64_t>(fileSize_, end);
    const int first = directory_.count();
    for (const TDVDirectoryItem& e : entries) directory_.add(e);
    changed_ = true;
    if (firstIndex) *firstIndex = first;
    return {};
}

Status TDV::copyItem(int index, int targetFolder, int* newIndex, const CopyProgress& progress) {
    PV_RETURN_IF_ERROR(writable());
    if (index < 0 || index >= directory_.count() || !directory_.items(index).isMainItem()) {
        return Status::error(Code::notFound, Reason::notAnItem);
    }
    if (targetFolder >= directory_.count() ||
        (targetFolder >= 0 && !directory_.items(targetFolder).isFolder())) {
        return Status::error(Code::notFound, Reason::targetNotAFolder);
    }
    const TDVDirectoryItem& item = directory_.items(index);
    const std::string oldName = item.getName();
    const std::string target = withoutTrailingSlash(directory_.nameAt(targetFolder));
    const std::string own = ownName(oldName);
    // The name is kept as it is, so only its place in the target is tested, as for a move.
    const NameProblem problem = itemNameProblem(directory_, target, own, item.getCompanionFolder(),
                                                -1, /*checkForm=*/false);
    if (problem != NameProblem::none) return nameRefusal(problem, own);
    const std::string newName = itemNameIn(target, own);
    PV_RETURN_IF_ERROR(checkNewName(newName));

    std::vector<TDVDirectoryItem> entries{item};
    entries.back().setName(newName);
    for (int c : directory_.companionsOf(oldName)) {
        TDVDirectoryItem e = directory_.items(c);
        // Tested whole before it is set: the field would cut it to fit.
        const std::string companionName = itemNameIn(target, ownName(e.getName()));
        PV_RETURN_IF_ERROR(checkNewName(companionName));
        e.setName(companionName);
        e.setOwner(newName);
        entries.push_back(e);
    }
    return appendCopies(std::move(entries), progress, newIndex);
}

Status TDV::copyFolder(int index, int targetFolder, int* newIndex, const CopyProgress& progress) {
    PV_RETURN_IF_ERROR(writable());
    if (index < 0 || index >= directory_.count() || !directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::notAFolder);
    }
    if (targetFolder >= directory_.count() ||
        (targetFolder >= 0 && !directory_.items(targetFolder).isFolder())) {
        return Status::error(Code::notFound, Reason::targetNotAFolder);
    }
    const std::string folderName = directory_.nameAt(index);
    const std::string source = withoutTrailingSlash(folderName);
    const std::string target = withoutTrailingSlash(directory_.nameAt(targetFolder));
    // A copy into its own subtree would copy itself again without end.
    if (isAtOrBelow(target, source)) return Status::error(Code::refused, Reason::folderIntoItself);
    const std::string name = lastName(source);
    const NameProblem problem =
        folderNameProblem(directory_, target, name, -1, /*checkForm=*/false);
    if (problem != NameProblem::none) return nameRefusal(problem, name);
    const std::string newPath = folderNameIn(target, name);
    auto inSource = [&](const std::string& n) { return n == folderName || isAtOrBelow(n, source); };
    auto renamed = [&](const std::string& n) {
        return n == folderName ? newPath : newPath + n.substr(source.size());
    };

    // The pages below, old name to new: their companion files go with them
    // wherever those are named, and a companion named below the folder that
    // belongs to a page elsewhere stays with that page.
    std::unordered_map<std::string, std::string> pages;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        if (!e.isMainItem()) continue;
        const std::string n = e.getName();
        if (inSource(n)) pages.emplace(n, renamed(n));
    }
    std::vector<TDVDirectoryItem> entries;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        const std::string n = e.getName();
        TDVDirectoryItem copy = e;
        std::string newName;
        if (e.isFolder() || e.ownerIsBlank()) {
            if (!inSource(n)) continue;
            newName = renamed(n);
        } else {
            const auto page = pages.find(e.getOwner());
            if (page == pages.end()) continue;
            // The page's own new name is tested with its entry.
            copy.setOwner(page->second);
            newName = inSource(n) ? renamed(n) : itemNameIn(folderPart(page->second), ownName(n));
        }
        // Tested whole before it is set: the field would cut a longer name to
        // 256 bytes, and names that differ only past there would become one.
        PV_RETURN_IF_ERROR(checkNewName(newName));
        copy.setName(newName);
        entries.push_back(copy);
    }
    // The folder itself comes first in the directory order of the copy, so its
    // index is the first one added.
    std::stable_partition(entries.begin(), entries.end(),
                          [&](const TDVDirectoryItem& e) { return e.getName() == newPath; });
    return appendCopies(std::move(entries), progress, newIndex);
}

}  // namespace pv
