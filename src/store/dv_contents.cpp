#include "dv_contents.h"

#include "dv_pub.h"
#include "format.h"

namespace pv {

bool liesInPayload(const TDVDirectoryItem& e, std::uint32_t directoryOffset) {
    if (e.isFolder()) return true;
    return e.offset() >= format::kHeaderSize &&
           std::uint64_t{e.offset()} + e.dataLength() <= directoryOffset;
}

int firstEntryOutsidePayload(const TDVDirectory& directory, std::uint32_t directoryOffset) {
    for (int i = 0; i < directory.count(); ++i) {
        if (!liesInPayload(directory.items(i), directoryOffset)) return i;
    }
    return -1;
}

Status readHeader(FileHandle& file, std::uint64_t fileSize, const std::string& path,
                  TDVHeader* header) {
    const Status notContainer = Status::error(Code::notContainer, Reason::notContainer, path);
    if (fileSize < format::kHeaderSize) return notContainer;
    std::uint8_t bytes[format::kHeaderSize];
    PV_RETURN_IF_ERROR(file.readAt(0, bytes, sizeof bytes));
    header->readFrom(bytes);
    if (!header->hasOwnSignature()) return notContainer;
    return {};
}

Status checkPassword(const TDVHeader& header, const std::string& path, std::string_view password) {
    if (trimBlanks(header.getPassword()) == password) return {};
    return Status::error(Code::wrongPassword, Reason::wrongPassword, path);
}

DirectoryPlace directoryPlace(const TDVHeader& header, std::uint64_t fileSize) {
    if (header.entryCount == 0) return DirectoryPlace::fits;
    if (header.entryCount > format::kMaxEntries) return DirectoryPlace::tooManyEntries;
    const std::uint64_t directoryBytes = std::uint64_t{header.entryCount} * format::kRecordSize;
    if (header.directoryOffset < format::kHeaderSize ||
        header.directoryOffset + directoryBytes > fileSize) {
        return DirectoryPlace::outsideFile;
    }
    return DirectoryPlace::fits;
}

Status readDirectory(FileHandle& file, const TDVHeader& header, TDVDirectory* directory) {
    if (header.entryCount == 0) return {};
    const std::size_t directoryBytes =
        static_cast<std::size_t>(std::uint64_t{header.entryCount} * format::kRecordSize);
    Status st = file.readAt(header.directoryOffset, directory->appendForReading(header.entryCount),
                            directoryBytes);
    if (!st.ok()) directory->clear();
    return st;
}

}  // namespace pv
