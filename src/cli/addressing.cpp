#include "cli/addressing.h"

#include "cli/command.h"
#include "store/dv_pub.h"

namespace pv::cli {

std::string folderArgument(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return std::string(text);
}

bool resolveFolder(const TDV& dv, std::string_view text, int* index) {
    std::string path = folderArgument(text);
    if (path.empty()) {
        *index = -1;
        return true;
    }
    int found = dv.directory().indexOfFolder(path);
    if (found < 0) return false;
    *index = found;
    return true;
}

bool resolveName(const TDV& dv, std::string_view name, Target* target) {
    const TDVDirectory& dir = dv.directory();
    std::string_view folder = name;
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    if (!folder.empty()) {
        int index = dir.indexOfFolder(folder);
        if (index >= 0) {
            *target = {index, true};
            return true;
        }
    }
    if (!name.empty()) {
        int index = dir.indexOfMainItem(name);
        if (index < 0 && name.front() != '/') index = dir.indexOfMainItem("/" + std::string(name));
        if (index >= 0) {
            *target = {index, false};
            return true;
        }
    }
    // "/Travel" for a folder: tolerated last, so that "/x" finds a root item first.
    if (folder.size() > 1 && folder.front() == '/') {
        int index = dir.indexOfFolder(folder.substr(1));
        if (index >= 0) {
            *target = {index, true};
            return true;
        }
    }
    return false;
}

std::string folderLabel(std::string_view folderPath) {
    if (folderPath.empty()) return "the root";
    return "\"" + std::string(folderPath) + "\"";
}

std::string itemNameIn(std::string_view folderPath, std::string_view ownName) {
    return std::string(folderPath) + "/" + std::string(ownName);
}

std::string folderNameIn(std::string_view folderPath, std::string_view ownName) {
    if (folderPath.empty()) return std::string(ownName);
    return std::string(folderPath) + "/" + std::string(ownName);
}

std::string folderOf(std::string_view entryName) {
    std::size_t slash = entryName.rfind('/');
    if (slash == std::string_view::npos) return {};
    std::string_view folder = entryName.substr(0, slash);
    if (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
    return std::string(folder);
}

std::string ownName(std::string_view entryName) {
    std::size_t slash = entryName.rfind('/');
    if (slash == std::string_view::npos) return std::string(entryName);
    return std::string(entryName.substr(slash + 1));
}

Status checkFolderComponent(std::string_view name) {
    if (isBlank(name)) return Status::error(Code::refused, "A folder name cannot be blank");
    if (name.find('/') != std::string_view::npos) {
        return Status::error(Code::refused, "A folder name cannot contain \"/\"");
    }
    std::string trimmed = trimBlanks(name);
    if (trimmed == "." || trimmed == "..") {
        return Status::error(Code::refused, "A folder cannot be named \".\" or \"..\"");
    }
    return {};
}

std::unique_ptr<TDV> openWithName(Context& ctx, Target* target, int* code) {
    std::unique_ptr<TDV> dv = openContainer(ctx, code);
    if (!dv) return nullptr;
    const std::string& name = ctx.args[1];
    if (resolveName(*dv, name, target)) return dv;
    *code = fail(ctx, kExitFailed, "No folder or item named " + name + " in " + ctx.container());
    return nullptr;
}

}  // namespace pv::cli
