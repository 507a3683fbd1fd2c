#pragma once
// Paths inside a container. "/" is the only separator. A folder's path has no
// leading or trailing "/" ("Travel/Italy", the root is ""); a stored file's
// name is its folder's path, "/" and its own name, so a file at the root is
// "/" and its own name ("/rome.htm"). docs/file-format.md has the details.

#include <string>
#include <string_view>

namespace pv {

// Folder part of a container path after dropping one leading "/" or "\" and one
// trailing "/": "/A/B/page.htm" -> "A/B", "A/" -> "". A "\" never separates.
std::string parentPath(std::string_view path);
// Own name after the same preparation: "A/B/" -> "B", "page.htm" -> "page.htm".
std::string lastName(std::string_view path);
// Extension of lastName from its first dot: "A/x.tar.gz" -> ".tar.gz", "A/readme" -> "".
std::string extName(std::string_view path);

// An entry name cut at its last "/", every byte kept: "A/B/x" -> "A/B" and "x",
// "/x" -> "" and "x", "x" -> "" and "x". Renames and moves rebuild names from
// these halves, so a name keeps its exact bytes.
std::string folderPart(std::string_view entryName);
std::string ownName(std::string_view entryName);
// The folder an entry is listed in: folderPart without a leading "/".
std::string folderOf(std::string_view entryName);

// The stored name of an item called own in folderPath ("" the root: "/own").
std::string itemNameIn(std::string_view folderPath, std::string_view own);
// The path of a folder called own in parentPath ("" the root: "own").
std::string folderNameIn(std::string_view parentPath, std::string_view own);
// A folder's stored name without the one trailing "/" some writers leave on it.
std::string withoutTrailingSlash(std::string_view folderName);
// Whether name begins with folderPath and "/": "A/x" and "A/B/y" lie below
// "A", "AB/x" and "A" do not. Below "" lie the root's items ("/x").
bool isBelow(std::string_view name, std::string_view folderPath);
// isBelow, or name is folderPath itself.
bool isAtOrBelow(std::string_view name, std::string_view folderPath);

// Whether one component of a stored name can be used as one component of a
// disk path: not empty, not "." or "..", no "/" and no zero byte. Names read
// from a container pass this before anything is written under them.
bool isSafeComponent(std::string_view component);

}  // namespace pv
