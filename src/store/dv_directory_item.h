#pragma once
// One directory entry, held as its 1590-byte record so that reading and
// writing the directory is a plain copy (layout in docs/file-format.md).

#include "format.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pv {

class TDVDirectoryItem {
public:
    // Zeros, except today's date in the three dates and "0000" as extra code.
    TDVDirectoryItem();
    // A record left unset, to be filled from disk at once (the directory is
    // read straight into its entries).
    struct Uninitialized {
        explicit Uninitialized() = default;
    };
    explicit TDVDirectoryItem(Uninitialized) {}
    static TDVDirectoryItem fromRecord(const std::uint8_t* record);

    std::string getName() const { return text(format::record::kName, format::record::kTextSize); }
    std::string getOwner() const { return text(format::record::kOwner, format::record::kTextSize); }
    std::string getCompanionFolder() const {
        return text(format::record::kCompanionFolder, format::record::kTextSize);
    }
    std::string getCompanionPath() const {
        return text(format::record::kCompanionPath, format::record::kTextSize);
    }
    std::string getBookmark() const {
        return text(format::record::kBookmark, format::record::kTextSize);
    }
    std::string getMemo() const { return text(format::record::kMemo, format::record::kTextSize); }
    std::string getCreatedDate() const {
        return text(format::record::kCreatedDate, format::record::kDateSize);
    }
    std::string getModifiedDate() const {
        return text(format::record::kModifiedDate, format::record::kDateSize);
    }
    std::string getAccessedDate() const {
        return text(format::record::kAccessedDate, format::record::kDateSize);
    }
    std::string getExtraCode() const {
        return text(format::record::kExtraCode, format::record::kExtraCodeSize);
    }

    void setName(std::string_view v) {
        setText(format::record::kName, format::record::kTextSize, v);
    }
    void setOwner(std::string_view v) {
        setText(format::record::kOwner, format::record::kTextSize, v);
    }
    void setCompanionFolder(std::string_view v) {
        setText(format::record::kCompanionFolder, format::record::kTextSize, v);
    }
    void setCompanionPath(std::string_view v) {
        setText(format::record::kCompanionPath, format::record::kTextSize, v);
    }
    void setBookmark(std::string_view v) {
        setText(format::record::kBookmark, format::record::kTextSize, v);
    }
    void setMemo(std::string_view v) {
        setText(format::record::kMemo, format::record::kTextSize, v);
    }
    void setCreatedDate(std::string_view v) {
        setText(format::record::kCreatedDate, format::record::kDateSize, v);
    }
    void setModifiedDate(std::string_view v) {
        setText(format::record::kModifiedDate, format::record::kDateSize, v);
    }
    void setAccessedDate(std::string_view v) {
        setText(format::record::kAccessedDate, format::record::kDateSize, v);
    }
    void setExtraCode(std::string_view v) {
        setText(format::record::kExtraCode, format::record::kExtraCodeSize, v);
    }

    std::int16_t kind() const;
    std::uint32_t offset() const;
    std::uint32_t dataLength() const;
    std::int32_t fileSize() const;
    std::int16_t reservedWord() const;
    void setKind(std::int16_t v);
    void setOffset(std::uint32_t v);
    void setDataLength(std::uint32_t v);
    void setFileSize(std::int32_t v);

    bool isFolder() const { return kind() == format::kKindFolder; }
    // A main item: a stored file that is not a companion of a page.
    bool isMainItem() const { return !isFolder() && ownerIsBlank(); }
    bool ownerIsBlank() const;
    bool bookmarkIsBlank() const;

    const std::uint8_t* record() const { return record_.data(); }
    // Reads and writes the 1590-byte record as it stands on disk.
    void readFrom(const std::uint8_t* bytes);
    void writeTo(std::uint8_t* bytes) const;

private:
    std::string text(std::size_t offset, std::size_t size) const;
    void setText(std::size_t offset, std::size_t size, std::string_view v);

    std::array<std::uint8_t, format::kRecordSize> record_;
};

static_assert(sizeof(TDVDirectoryItem) == format::kRecordSize,
              "entries are stored back to back so the directory can be written in one piece");

}  // namespace pv
