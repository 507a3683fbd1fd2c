// Renaming and moving folders and items.

#include "container_path.h"
#include "dv.h"
#include "dv_detail.h"
#include "endian.h"
#include "format.h"

#include <unordered_map>
#include <vector>

namespace pv {

using namespace dv_internal;

// Measures the whole path as it will be stored, in the directory's own encoding, so a short last
// name can still fail below a long folder path.
Status TDV::checkNewName(const std::string& name) const {
    PV_RETURN_IF_ERROR(directory_.representable(name));
    if (directory_.storedSize(name) > format::record::kTextSize) {
        return nameRefusal(NameProblem::pathTooLong, name);
    }
    return {};
}

// ---------------------------------------------------------------- names, notes, search

Status TDV::rePrefix(const std::string& oldPath, const std::string& newPath) {
    // All new names are built and checked before the first one is set, so a name that grows too
    // long deep in the tree leaves every entry as it was. Moving "docs" to "texts" turns
    // "docs/a.htm" into "texts/a.htm", and the entry for "docs" itself becomes exactly "texts".
    std::vector<std::pair<int, std::string>> renames;
    for (int i = 0; i < directory_.count(); ++i) {
        const std::string n = directory_.items(i).getName();
        if (isAtOrBelow(n, oldPath)) {
            // Only the prefix changes: the names below keep every byte of their own.
            std::string renamed = newPath + n.substr(oldPath.size());
            PV_RETURN_IF_ERROR(checkNewName(renamed));
            renames.emplace_back(i, std::move(renamed));
        }
    }
    std::unordered_map<std::string, std::string> pages;  // old name -> new name of moved main items
    for (auto& [i, renamed] : renames) {
        TDVDirectoryItem& e = directory_.mutableItem(i);
        // The old name must be recorded before setName replaces it, since companions still refer
        // to their main item by that name.
        if (e.isMainItem()) pages.emplace(e.getName(), renamed);
        e.setName(renamed);
    }
    if (!pages.empty()) {
        // Owners are matched over the whole directory, not just the renamed entries, so a
        // companion whose own name lies outside the moved folder still follows its main item.
        for (int i = 0; i < directory_.count(); ++i) {
            if (directory_.items(i).ownerIsBlank()) continue;
            auto it = pages.find(directory_.items(i).getOwner());
            if (it != pages.end()) directory_.mutableItem(i).setOwner(it->second);
        }
    }
    changed_ = true;
    return {};
}

Status TDV::renameFolder(int index, std::string_view newName) {
    if (index < 0 || index >= directory_.count() || !directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::notAFolder);
    }
    const std::string oldPath = directory_.nameAt(index);
    const std::string parent = folderPart(oldPath);
    // An unchanged name succeeds before any check and leaves changed_ alone, so it causes no
    // write.
    if (std::string_view(lastName(oldPath)) == newName) return {};
    PV_RETURN_IF_ERROR(directory_.representable(newName));
    const NameProblem problem = folderNameProblem(directory_, parent, newName, index);
    if (problem != NameProblem::none) return nameRefusal(problem, newName);
    const std::string newPath = folderNameIn(parent, newName);
    return rePrefix(oldPath, newPath);
}

Status TDV::renameItem(int index, std::string_view newName) {
    if (index < 0 || index >= directory_.count() || directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::notAnItem);
    }
    const std::string oldName = directory_.nameAt(index);
    const std::string folder = folderPart(oldName);
    const std::string renamed = itemNameIn(folder, newName);
    if (renamed == oldName) return {};
    PV_RETURN_IF_ERROR(directory_.representable(newName));
    const NameProblem problem = itemNameProblem(
        directory_, folder, newName, directory_.items(index).getCompanionFolder(), index);
    if (problem != NameProblem::none) return nameRefusal(problem, newName);
    directory_.mutableItem(index).setName(renamed);
    // Companions are looked up by the old name, which their owner fields still hold although the
    // item is already renamed. Only the owner is updated; their own names stay, unlike in
    // moveItem.
    for (int c : directory_.companionsOf(oldName)) directory_.mutableItem(c).setOwner(renamed);
    changed_ = true;
    return {};
}

Status TDV::moveItem(int index, std::string_view targetFolderPath) {
    if (index < 0 || index >= directory_.count() || directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::notAnItem);
    }
    const std::string oldName = directory_.nameAt(index);
    const std::string target(targetFolderPath);
    const std::string own = lastName(oldName);
    const std::string renamed = itemNameIn(target, own);
    // Unlike renameItem, where an unchanged name succeeds, a move to the folder the item is
    // already in is refused.
    if (renamed == oldName) return nameRefusal(NameProblem::taken, own);  // it is there already
    // The name itself is not changed, so only its place in the target is tested.
    const NameProblem problem =
        itemNameProblem(directory_, target, own, directory_.items(index).getCompanionFolder(),
                        index, /*checkForm=*/false);
    if (problem != NameProblem::none) return nameRefusal(problem, own);
    // Companions are found and their new names checked before anything is changed, so a path too
    // long for one of them stops the move with the item still in place. companionNames[k] belongs
    // to companions[k].
    const std::vector<int> companions = directory_.companionsOf(oldName);
    std::vector<std::string> companionNames;
    for (int c : companions) {
        const std::string n = directory_.items(c).getName();
        companionNames.push_back(itemNameIn(target, ownName(n)));
        PV_RETURN_IF_ERROR(checkNewName(companionNames.back()));
    }
    directory_.mutableItem(index).setName(renamed);
    // The companion files move with their page, so the two stay one unit.
    for (std::size_t k = 0; k < companions.size(); ++k) {
        TDVDirectoryItem& e = directory_.mutableItem(companions[k]);
        e.setOwner(renamed);
        e.setName(companionNames[k]);
    }
    changed_ = true;
    return {};
}

Status TDV::moveFolder(int index, int targetFolder) {
    if (index < 0 || index >= directory_.count() || !directory_.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::notAFolder);
    }
    // A negative target passes this test and its path comes from nameAt; an index past the end or
    // one that names an item is refused.
    if (targetFolder >= directory_.count() ||
        (targetFolder >= 0 && !directory_.items(targetFolder).isFolder())) {
        return Status::error(Code::notFound, Reason::targetNotAFolder);
    }
    const std::string source = directory_.nameAt(index);
    const std::string target = directory_.nameAt(targetFolder);
    // Moving "a" into "a/b" would rename the target along with the source, giving "a/b/a/b", and
    // the folder meant to receive it would be gone. The same test refuses a folder as its own
    // target.
    if (isAtOrBelow(target, source)) {
        return Status::error(Code::refused, Reason::folderIntoItself);
    }
    const std::string name = lastName(source);
    if (folderPart(source) == target) {
        return nameRefusal(NameProblem::taken, name);  // it is there already
    }
    const NameProblem problem =
        folderNameProblem(directory_, target, name, index, /*checkForm=*/false);
    if (problem != NameProblem::none) return nameRefusal(problem, name);
    // Entries below the folder are renamed by rePrefix, which can still refuse a path that becomes
    // too long and sets changed_ only on success.
    return rePrefix(source, folderNameIn(target, name));
}

}  // namespace pv
