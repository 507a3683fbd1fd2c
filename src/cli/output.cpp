#include "cli/output.h"

#include "cli/addressing.h"

#include <iomanip>
#include <ostream>

namespace pv::cli {

nlohmann::json entryJson(const TDVDirectory& dir, int index) {
    const TDVDirectoryItem& item = dir.items(index);
    return nlohmann::json{
        {"index", index},
        {"name", item.getName()},
        {"kind", item.kind()},
        {"offset", item.offset()},
        {"dataLength", item.dataLength()},
        {"createdDate", item.getCreatedDate()},
        {"modifiedDate", item.getModifiedDate()},
        {"accessedDate", item.getAccessedDate()},
        {"extraCode", item.getExtraCode()},
        {"fileSize", item.fileSize()},
        {"owner", item.getOwner()},
        {"companionFolder", item.getCompanionFolder()},
        {"companionPath", item.getCompanionPath()},
        {"bookmark", item.getBookmark()},
        {"memo", item.getMemo()},
        {"reservedWord", item.reservedWord()},
    };
}

void printJson(std::ostream& out, const nlohmann::json& doc) {
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

std::string kindLabel(const TDVDirectoryItem& item) {
    if (item.isFolder()) return "folder";
    return item.ownerIsBlank() ? "item" : "companion";
}

void printListingRow(std::ostream& out, const TDVDirectoryItem& item) {
    if (item.isFolder()) {
        out << std::setw(12) << ""
            << "  " << std::setw(8) << ""
            << "  " << ownName(item.getName()) << "/\n";
        return;
    }
    out << std::setw(12) << item.dataLength() << "  " << std::setw(8) << item.getModifiedDate()
        << "  " << ownName(item.getName()) << '\n';
}

void printDirectoryRow(std::ostream& out, const TDVDirectory& dir, int index) {
    const TDVDirectoryItem& item = dir.items(index);
    out << std::setw(6) << index << "  " << std::left << std::setw(9) << kindLabel(item)
        << std::right << "  " << std::setw(12) << item.dataLength() << "  " << item.getName();
    if (!item.ownerIsBlank()) {
        out << "  (of " << item.getOwner();
        if (!item.getCompanionPath().empty()) out << ", in " << item.getCompanionPath();
        out << ')';
    }
    out << '\n';
}

}  // namespace pv::cli
