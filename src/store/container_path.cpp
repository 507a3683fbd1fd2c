/*
 * Cuts and joins container paths purely as text, without looking at a disk or a directory. One
 * group of functions first trims an outer separator at either end through prepare; the other works
 * on the bytes as given, so that stored names can be taken apart and rebuilt.
 */
#include "container_path.h"

namespace pv {
namespace {

// Drops one leading "/" or "\" and one trailing "/".
std::string_view prepare(std::string_view path) {
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
    // The path is tested for empty again because a lone "/" has already been used up by the step
    // before.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string parentPath(std::string_view path) {
    return folderPart(prepare(path));
}

std::string lastName(std::string_view path) {
    return ownName(prepare(path));
}

std::string extName(std::string_view path) {
    const std::string name = lastName(path);
    // The search runs on the last name only, so a dot in a folder's name does not count;
    // ".profile" is all extension.
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string folderPart(std::string_view entryName) {
    const std::size_t slash = entryName.rfind('/');
    // "x" and "/x" give the same halves, so itemNameIn turns both into "/x".
    return std::string(slash == std::string_view::npos ? std::string_view()
                                                       : entryName.substr(0, slash));
}

std::string ownName(std::string_view entryName) {
    const std::size_t slash = entryName.rfind('/');
    return std::string(slash == std::string_view::npos ? entryName : entryName.substr(slash + 1));
}

std::string folderOf(std::string_view entryName) {
    std::string folder = folderPart(entryName);
    if (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
    return folder;
}

std::string itemNameIn(std::string_view folderPath, std::string_view own) {
    std::string out(folderPath);
    out += '/';
    out += own;
    return out;
}

std::string folderNameIn(std::string_view parentPath, std::string_view own) {
    // Without this case a root folder would get the leading "/" that marks a stored file.
    if (parentPath.empty()) return std::string(own);
    return itemNameIn(parentPath, own);
}

std::string withoutTrailingSlash(std::string_view folderName) {
    if (!folderName.empty() && folderName.back() == '/') folderName.remove_suffix(1);
    return std::string(folderName);
}

bool isBelow(std::string_view name, std::string_view folderPath) {
    // The strict size test comes first and keeps the index of the "/" test inside name.
    return name.size() > folderPath.size() && name.substr(0, folderPath.size()) == folderPath &&
           name[folderPath.size()] == '/';
}

bool isAtOrBelow(std::string_view name, std::string_view folderPath) {
    return name == folderPath || isBelow(name, folderPath);
}

bool isSafeComponent(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    // A zero byte would end the path early in system calls that take C strings. A "\" is accepted
    // as an ordinary character.
    return c.find('/') == std::string_view::npos && c.find('\0') == std::string_view::npos;
}

}  // namespace pv
