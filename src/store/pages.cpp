/*
 * Derives companion folder names from a file name, picks the one in use, and converts the folders
 * of a companion file to and from their stored form. The choice is made on bare names by
 * companionFolderAmong; the path versions cut off the directory, let it choose, and put the
 * directory back in front. Whether a candidate stands is answered by a callback, which the disk
 * versions fill with lstat.
 */
#include "pages.h"

#include "container_path.h"
#include "text.h"

#include <algorithm>

namespace pv {
namespace {

// Longest first, so that ".html" is not taken for ".htm" and an "l".
constexpr std::string_view kPageExtensions[] = {".html", ".htm"};

// fileName without a page extension; other names stay whole.
std::string_view withoutPageExtension(std::string_view fileName) {
    for (std::string_view ext : kPageExtensions) {
        if (endsWithNoCaseAscii(fileName, ext)) {
            // The result is a view into the caller's bytes and must not outlive them.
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
        // Equal sizes mean that no extension was cut. "rome.htm" shrinks from 8 bytes to 4 and
        // gets both suffixes, while "a.txt" stops after the first.
        if (base.size() == fileName.size()) break;  // no page: the preferred form alone
    }
    return names;
}

std::string companionFolderFor(std::string_view fileName) {
    // This has to stay equal to the first entry of companionFolderNames, which starts with the
    // same suffix.
    return std::string(withoutPageExtension(fileName)) + std::string(kCompanionSuffixes[0]);
}

std::string companionFolderAmong(std::string_view fileName,
                                 const std::function<bool(const std::string& name)>& stands) {
    const std::vector<std::string> names = companionFolderNames(fileName);
    // With a single candidate the answer is the same whether it stands or not, so stands is not
    // called.
    if (names.size() > 1) {
        for (const std::string& name : names) {
            if (stands(name)) return name;
        }
    }
    return names.front();
}

std::string companionFolderOnDisk(FileSystem& fs, const std::string& diskFolder,
                                  std::string_view fileName) {
    return companionFolderAmong(fileName, [&](const std::string& name) {
        // lstat describes a link itself, not its target, so a link needs its own test. A link
        // "rome.files" is therefore chosen ahead of a real folder "rome_files".
        const PathInfo info = fs.lstat(diskFolder + "/" + name);
        return info.isDirectory || info.isSymlink;
    });
}

std::vector<std::string> companionDirsOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view dir =
        slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    std::vector<std::string> dirs;
    // dir keeps its closing "/", so "/d/rome.htm" splits into "/d/" and "rome.htm", and a path
    // without "/" leaves dir empty.
    for (std::string& name : companionFolderNames(path.substr(dir.size()))) {
        dirs.push_back(std::string(dir) + name);
    }
    return dirs;
}

std::string companionDirAmong(std::string_view path,
                              const std::function<bool(const std::string& dir)>& stands) {
    const std::size_t slash = path.rfind('/');
    const std::string beside(slash == std::string_view::npos ? std::string_view()
                                                             : path.substr(0, slash + 1));
    // The choice works on bare names, but stands expects whole paths, so the directory is added
    // for each question and again to the result.
    return beside + companionFolderAmong(path.substr(beside.size()), [&](const std::string& name) {
               return stands(beside + name);
           });
}

std::string companionDirOnDisk(FileSystem& fs, std::string_view path) {
    return companionDirAmong(path, [&](const std::string& dir) {
        const PathInfo info = fs.lstat(dir);
        return info.isDirectory || info.isSymlink;
    });
}

bool isBelowDir(std::string_view path, std::string_view dir) {
    // The size test comes first to keep path[dir.size()] in range, and it means that a folder is
    // not below itself. dir must come without a closing "/": with "/d/" the byte tested in "/d/a"
    // is "a", and the answer is false.
    return path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/';
}

std::string storedCompanionPath(std::string_view relativePath) {
    const std::size_t slash = relativePath.rfind('/');
    if (slash == std::string_view::npos) return {};
    // The last "/" is kept and becomes the closing "\" that companionPathFolders drops again.
    std::string stored(relativePath.substr(0, slash + 1));
    std::replace(stored.begin(), stored.end(), '/', '\\');
    return stored;
}

bool companionPathFolders(std::string_view stored, std::vector<std::string>* folders) {
    // Earlier contents are lost even on failure. After false the list may hold the folders read so
    // far, with the refused one last, so it is not to be used.
    folders->clear();
    if (stored.empty()) return true;
    if (stored.back() == '\\') stored.remove_suffix(1);
    if (stored.empty()) return false;  // "\" alone names no folder
    // "img\sub" gives "img" from 0 to 3, then "sub" from 4 to 7; start becomes 8, past the size of
    // 7, and the loop ends.
    for (std::size_t start = 0; start < stored.size();) {
        std::size_t end = stored.find('\\', start);
        if (end == std::string_view::npos) end = stored.size();
        folders->emplace_back(stored.substr(start, end - start));
        if (!isSafeComponent(folders->back())) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace pv
