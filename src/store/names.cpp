/*
 * Decides whether an item or a folder may carry a name at a given place, and turns a refusal into
 * a status with a readable sentence. The checks stop at the first problem found, and run from the
 * name's own form through its stored length to clashes with entries of the directory. Items and
 * folders share the same clash lookup; items are tested further because their companion folder
 * needs a free name too. The directory is only read, so an answer holds just as long as the
 * directory stays unchanged.
 */
#include "names.h"

#include "container_path.h"
#include "dv_directory.h"
#include "dv_pub.h"
#include "format.h"

#include <string>

namespace pv {
namespace {

// An empty list or one holding only self gives false: with self 4, {4} is no clash but {4, 7} is.
bool anyOtherThan(const std::vector<int>& indexes, int self) {
    for (int i : indexes) {
        if (i != self) return true;
    }
    return false;
}

bool otherFolder(const TDVDirectory& dir, const std::string& path, int self) {
    const int i = dir.indexOfFolder(path);
    // A miss is negative and differs from self as well, so without the first test every free name
    // would count as used.
    return i >= 0 && i != self;
}

bool otherMainItem(const TDVDirectory& dir, const std::string& name, int self) {
    const int i = dir.indexOfMainItem(name);
    return i >= 0 && i != self;
}

// Whether own name stands in folderPath already as a folder, an item or the
// companion folder of a page, leaving out self.
NameProblem nameInUse(const TDVDirectory& dir, std::string_view folderPath, std::string_view own,
                      int self) {
    // Folders and items are looked up under full names built by different helpers, so one lookup
    // cannot stand in for the other.
    if (otherFolder(dir, folderNameIn(folderPath, own), self) ||
        otherMainItem(dir, itemNameIn(folderPath, own), self)) {
        return NameProblem::taken;
    }
    if (anyOtherThan(dir.pagesWithCompanionFolder(folderPath, own), self)) {
        return NameProblem::usedAsCompanionFolder;
    }
    return NameProblem::none;
}

}  // namespace

NameProblem checkNameComponent(std::string_view name) {
    if (isBlank(name)) return NameProblem::blank;
    if (name == "." || name == "..") return NameProblem::dotName;
    for (char c : name) {
        // Where char is signed, the UTF-8 bytes from 0x80 up are negative and would pass as below
        // 0x20; "é" (0xC3 0xA9) would then be refused as a control character.
        const auto b = static_cast<unsigned char>(c);
        if (c == '/') return NameProblem::slash;
        if (c == '\\') return NameProblem::backslash;
        if (b < 0x20 || b == 0x7F) return NameProblem::controlCharacter;
    }
    // front() and back() may only be called on a non-empty name, so this line depends on the
    // isBlank test staying ahead of it.
    if (isBlankByte(name.front()) || isBlankByte(name.back())) return NameProblem::outerBlank;
    // Bytes count here, not letters: 128 letters of two bytes each make 256 and are refused.
    if (name.size() > kMaxComponentBytes) return NameProblem::componentTooLong;
    return NameProblem::none;
}

NameProblem itemNameProblem(const TDVDirectory& dir, std::string_view folderPath,
                            std::string_view name, std::string_view companionFolder, int self,
                            bool checkForm) {
    if (checkForm) {
        const NameProblem form = checkNameComponent(name);
        if (form != NameProblem::none) return form;
    }
    const std::string full = itemNameIn(folderPath, name);
    if (dir.storedSize(full) > format::record::kTextSize) return NameProblem::pathTooLong;
    // The disk counts its bytes in UTF-8, the field in the container's code page.
    if (companionFolder.size() > kMaxComponentBytes ||
        dir.storedSize(companionFolder) > format::record::kTextSize) {
        return NameProblem::companionFolderTooLong;
    }
    // The lookups below cannot find this clash, since they see only entries already in the
    // directory and leave out self.
    if (name == companionFolder) return NameProblem::usedAsCompanionFolder;  // its own
    const NameProblem inUse = nameInUse(dir, folderPath, name, self);
    if (inUse != NameProblem::none) return inUse;
    // A companion file of another page with this name counts too: NAME
    // arguments and the views could not tell the two apart.
    if (dir.hasFileNamed(full) &&
        !(self >= 0 && dir.nameAt(self) == full && dir.indexOfMainItem(full) == self)) {
        return NameProblem::taken;
    }
    // The companion folder has to be free in the same three ways as the name. "rome.htm" and
    // "rome.html" cannot stand together if both carry "rome.files", although their own names
    // differ.
    if (otherFolder(dir, folderNameIn(folderPath, companionFolder), self) ||
        otherMainItem(dir, itemNameIn(folderPath, companionFolder), self) ||
        anyOtherThan(dir.pagesWithCompanionFolder(folderPath, companionFolder), self)) {
        return NameProblem::companionFolderTaken;
    }
    return NameProblem::none;
}

NameProblem folderNameProblem(const TDVDirectory& dir, std::string_view parentPath,
                              std::string_view name, int self, bool checkForm) {
    if (checkForm) {
        const NameProblem form = checkNameComponent(name);
        if (form != NameProblem::none) return form;
    }
    if (dir.storedSize(folderNameIn(parentPath, name)) > format::record::kTextSize) {
        return NameProblem::pathTooLong;
    }
    return nameInUse(dir, parentPath, name, self);
}

NameProblem folderNameProblemAt(const TDVDirectory& dir, int parent, std::string_view name) {
    std::string parentPath = dir.nameAt(parent);
    // The lookups take a folder path without its closing "/", so "a/b/" becomes "a/b". back() is
    // undefined on an empty string, hence the order of the two tests.
    if (!parentPath.empty() && parentPath.back() == '/') parentPath.pop_back();
    return folderNameProblem(dir, parentPath, name);
}

// Problems of form or length give false, as no other entry is involved in them. A new kind of
// collision has to be added here by hand.
bool isClash(NameProblem problem) {
    return problem == NameProblem::taken || problem == NameProblem::usedAsCompanionFolder ||
           problem == NameProblem::companionFolderTaken;
}

// The limits are spelled out in the sentences, so a change to kMaxComponentBytes must be repeated
// here. Only none returns early, with a default Status.
Status nameRefusal(NameProblem problem, std::string_view name) {
    std::string why;
    switch (problem) {
        case NameProblem::none:
            return {};
        case NameProblem::blank:
            why = "is blank";
            break;
        case NameProblem::dotName:
            why = "is \".\" or \"..\"";
            break;
        case NameProblem::slash:
            why = "holds a \"/\"";
            break;
        case NameProblem::backslash:
            why = "holds a \"\\\"";
            break;
        case NameProblem::controlCharacter:
            why = "holds a control character";
            break;
        case NameProblem::outerBlank:
            why = "begins or ends with a blank";
            break;
        case NameProblem::componentTooLong:
            why = "is longer than 255 bytes";
            break;
        case NameProblem::pathTooLong:
            why = "would make a full name longer than 256 bytes";
            break;
        case NameProblem::taken:
            why = "is already used in the folder";
            break;
        case NameProblem::usedAsCompanionFolder:
            why = "is the companion folder of a page in the folder";
            break;
        case NameProblem::companionFolderTaken:
            why = "needs a companion folder name already used in the folder";
            break;
        case NameProblem::companionFolderTooLong:
            why = "would need a companion folder name longer than 255 bytes";
            break;
    }
    return Status(problem, "The name \"" + std::string(name) + "\" " + why + ".");
}

}  // namespace pv
