#pragma once
// Whole-folder import and export between a disk folder and a container folder,
// with the rules the main window and the command-line tool share.

#include "dv.h"

#include <functional>
#include <string>
#include <vector>

namespace pv {

// Called after each file: files done, files in all, the file's path.
using Progress = std::function<void(std::size_t done, std::size_t total, const std::string& path)>;

struct ImportReport {
    int folderIndex = -1;              // the new container folder
    std::vector<std::string> stored;   // disk paths of the pages stored
    std::vector<std::string> skipped;  // disk paths not stored, with the reasons below
    std::vector<Status> reasons;
    std::size_t otherFiles = 0;  // files below dir that are no pages and belong to none
};

// Dates and extra code an import passes for a disk file: its creation, last-write
// and last-access days in local time (today where unreadable) and "0000".
TDV::AddFileArgs importArgsFor(const std::string& path, int folder,
                               FileSystem& fs = systemFileSystem());

// Imports the disk folder dir as a new folder under parent: every ".htm"/".html"
// page below it, each with its companion folder, in sub-folders as on disk.
// Code::refused when a folder of that name already is under parent. A file that
// cannot be stored (a name the rules refuse, empty, a link that leads out of its
// folder) is reported in skipped and the others go on. A fault that stops the
// import (the format's limits, a full disk) undoes all of it: the entries it
// added are dropped again, and the error says so.
Status importDirectory(TDV& dv, const std::string& dir, int parent, ImportReport* report,
                       const Progress& progress = {});

struct ExportReport {
    std::string exportRoot;            // the disk folder written
    std::vector<std::string> written;  // item names written; their count is what was written
    std::vector<std::string> skipped;  // item names not written, with the reasons below
    std::vector<Status> reasons;
};

// The disk folder an export of the container folder (-1 the root, written as
// "Pagevault") into target makes: target, "/" and the folder's own name.
// Code::refused when that name cannot be used on disk.
Status exportRootFor(const TDV& dv, int folder, const std::string& target, std::string* exportRoot);

// Takes an existing export folder out of the way before a replacing export.
using Remover = std::function<Status(const std::string& path)>;

// Exports the container folder (-1 the root, written as "Pagevault") into a new
// disk folder named after it inside target, each page with its companion folder.
// With replace false an existing folder of that name is refused (Code::refused);
// with replace true it is removed first, by remove when given (the desktop moves
// it to the trash), else for good. A folder that holds the open container is
// never removed. An item that cannot be written (stored
// names that would leave the export folder, damaged bytes, a name this export
// already wrote for another item, a name the disk refuses as too long or takes
// for an earlier one because it ignores letter case, a disk error) is reported
// and the others go on. Nothing this export wrote is overwritten or written
// into, and an item not written leaves nothing of itself.
Status exportDirectory(TDV& dv, int folder, const std::string& target, bool replace,
                       ExportReport* report, const Progress& progress = {},
                       const Remover& remove = {});

// The disk folder name for the root of a container.
inline constexpr char kRootExportName[] = "Pagevault";

}  // namespace pv
