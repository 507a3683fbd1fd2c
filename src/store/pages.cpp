#include "pages.h"

#include "text.h"

namespace pv {
namespace {

// Longest first, so that ".html" is not taken for ".htm" and an "l".
constexpr std::string_view kPageExtensions[] = {".html", ".htm"};

// fileName without a page extension; other names stay whole.
std::string_view withoutPageExtension(std::string_view fileName) {
    for (std::string_view ext : kPageExtensions) {
        if (endsWithNoCaseAscii(fileName, ext)) {
            return fileName.substr(0, fileName.size() - ext.size());
        }
    }
    return fileName;
}

}  // namespace

bool isPageName(std::string_view fileName) {
    return withoutPageExtension(fileName).size() != fileName.size();
}

std::vector<std::string> companionFolderNames(std::string_view fileName) {
    const std::string_view base = withoutPageExtension(fileName);
    std::vector<std::string> names;
    for (std::string_view suffix : kCompanionSuffixes) {
        names.push_back(std::string(base) + std::string(suffix));
    }
    return names;
}

std::string companionFolderFor(std::string_view fileName) {
    return std::string(withoutPageExtension(fileName)) + std::string(kCompanionSuffixes[0]);
}

std::vector<std::string> companionDirsOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view dir =
        slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    std::vector<std::string> dirs;
    for (std::string& name : companionFolderNames(path.substr(dir.size()))) {
        dirs.push_back(std::string(dir) + name);
    }
    return dirs;
}

bool isBelowDir(std::string_view path, std::string_view dir) {
    return path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/';
}

}  // namespace pv
