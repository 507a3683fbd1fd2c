#pragma once
// What makes a file a page, and where a stored file's companion files live.
// A page is an ".htm" or ".html" file, in any case. Every stored file carries
// the name of a companion folder: its own name less a page extension, then a
// companion suffix ("rome.htm" -> "rome.files"). Browsers save a complete page
// with the folder "rome_files" instead, so a page whose ".files" folder is
// missing takes a "_files" one beside it. On disk that folder stands beside
// the file; in the container the files from it are entries owned by the file,
// each with its path inside the folder, and the folder's name is stored with
// the file so that it comes back out under the name the page's links use.
// Storing, importing, extracting and exporting all take these rules from here.

#include "file.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// The suffixes a companion folder's name may end in, the preferred first: it is
// the one a stored file's companion folder gets when none stands on disk. Only
// pages take the others.
inline constexpr std::string_view kCompanionSuffixes[] = {".files", "_files"};

// Whether a file name (or a path ending in one) names a page.
bool isPageName(std::string_view fileName);

// The names a companion folder of a file called fileName may have on disk,
// the preferred first: "rome.HTM" -> {"rome.files", "rome_files"},
// "a.txt" -> {"a.txt.files"}.
std::vector<std::string> companionFolderNames(std::string_view fileName);
// The companion folder name a file called fileName is stored with when none
// is given: the first of companionFolderNames.
std::string companionFolderFor(std::string_view fileName);

// The companion folder name for a file called fileName stored from the disk
// folder diskFolder: the first of companionFolderNames that stands there as a
// folder (or as a link, which the caller refuses to follow), else the first.
std::string companionFolderOnDisk(FileSystem& fs, const std::string& diskFolder,
                                  std::string_view fileName);
// The same choice, where stands(name) tells whether a folder or a link of
// that name stands beside the file.
std::string companionFolderAmong(std::string_view fileName,
                                 const std::function<bool(const std::string& name)>& stands);

// The disk folders that may hold the companion files of the disk file at path,
// beside it, the preferred first: "/d/rome.htm" -> {"/d/rome.files",
// "/d/rome_files"}.
std::vector<std::string> companionDirsOf(std::string_view path);
// The one of them that does: the folder companionFolderOnDisk names.
std::string companionDirOnDisk(FileSystem& fs, std::string_view path);
// The same choice, where stands(dir) tells whether a folder or a link stands at dir.
std::string companionDirAmong(std::string_view path,
                              const std::function<bool(const std::string& dir)>& stands);

// Whether the disk path lies below the disk folder dir, at any depth
// ("/d/a.files/x/y.gif" is below "/d/a.files"; "/d/a.filesx/y" is not).
bool isBelowDir(std::string_view path, std::string_view dir);

// A companion file's folders inside its companion folder, as stored: those of
// its path relative to the companion folder, "\" after each ("img/sub/x.gif"
// -> "img\sub\"; "x.gif" -> "").
std::string storedCompanionPath(std::string_view relativePath);
// The folders of a stored companion path, one trailing "\" dropped ("img\sub\"
// -> {"img", "sub"}; "" -> {}). False when one of them could not be a folder
// name on disk (isSafeComponent), so writing there could leave the companion
// folder.
bool companionPathFolders(std::string_view stored, std::vector<std::string>* folders);

}  // namespace pv
