#include "dv_directory_item.h"

#include "dv_pub.h"
#include "endian.h"

#include <cstring>

namespace pv {

using namespace format::record;

TDVDirectoryItem::TDVDirectoryItem() {
    record_.fill(0);
    const std::string today = todayDate();
    setCreatedDate(today);
    setModifiedDate(today);
    setAccessedDate(today);
    setExtraCode(format::kExtraCode);
}

TDVDirectoryItem TDVDirectoryItem::fromRecord(const std::uint8_t* record) {
    TDVDirectoryItem item{Uninitialized{}};
    item.readFrom(record);
    return item;
}

std::string TDVDirectoryItem::text(std::size_t offset, std::size_t size) const {
    return fromFixed(record_.data() + offset, size);
}

void TDVDirectoryItem::setText(std::size_t offset, std::size_t size, std::string_view v) {
    copyToFixed(record_.data() + offset, static_cast<int>(size) - 1, v);
}

std::int16_t TDVDirectoryItem::kind() const {
    return loadLE<std::int16_t>(record_.data() + kKind);
}
std::uint32_t TDVDirectoryItem::offset() const {
    return loadLE<std::uint32_t>(record_.data() + kOffset);
}
std::uint32_t TDVDirectoryItem::dataLength() const {
    return loadLE<std::uint32_t>(record_.data() + kDataLength);
}
std::int32_t TDVDirectoryItem::fileSize() const {
    return loadLE<std::int32_t>(record_.data() + kFileSize);
}
std::int16_t TDVDirectoryItem::reservedWord() const {
    return loadLE<std::int16_t>(record_.data() + kReservedWord);
}
void TDVDirectoryItem::setKind(std::int16_t v) {
    storeLE(record_.data() + kKind, v);
}
void TDVDirectoryItem::setOffset(std::uint32_t v) {
    storeLE(record_.data() + kOffset, v);
}
void TDVDirectoryItem::setDataLength(std::uint32_t v) {
    storeLE(record_.data() + kDataLength, v);
}
void TDVDirectoryItem::setFileSize(std::int32_t v) {
    storeLE(record_.data() + kFileSize, v);
}

bool TDVDirectoryItem::ownerIsBlank() const {
    for (std::size_t i = 0; i < kTextSize; ++i) {
        char c = static_cast<char>(record_[kOwner + i]);
        if (c == 0) return true;
        if (!isBlankByte(c)) return false;
    }
    return true;
}

bool TDVDirectoryItem::bookmarkIsBlank() const {
    return isBlank(getBookmark());
}

void TDVDirectoryItem::readFrom(const std::uint8_t* bytes) {
    std::memcpy(record_.data(), bytes, record_.size());
}

void TDVDirectoryItem::writeTo(std::uint8_t* bytes) const {
    std::memcpy(bytes, record_.data(), record_.size());
}

}  // namespace pv
