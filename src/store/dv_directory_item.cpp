#include "dv_directory_item.h"

#include "dv_pub.h"
#include "endian.h"

#include <cstring>

namespace pv {

using namespace format::record;

namespace {

constexpr std::array<std::size_t, kTextFieldCount> kTextOffsets = {
    kName, kOwner, kCompanionFolder, kCompanionPath, kBookmark, kMemo};

std::size_t offsetOf(TextField field) {
    return kTextOffsets[static_cast<std::size_t>(field)];
}

}  // namespace

const char* textFieldName(TextField field) {
    switch (field) {
        case TextField::name:
            return "name";
        case TextField::owner:
            return "owner";
        case TextField::companionFolder:
            return "companionFolder";
        case TextField::companionPath:
            return "companionPath";
        case TextField::bookmark:
            return "bookmark";
        case TextField::memo:
            return "memo";
    }
    return "";
}

TDVDirectoryItem::TDVDirectoryItem(std::shared_ptr<const TextCodec> codec) : TDVDirectoryItem() {
    readTextsAs(std::move(codec));
}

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

std::string TDVDirectoryItem::getText(TextField field) const {
    if (codec_) return texts_[static_cast<std::size_t>(field)];
    return text(offsetOf(field), kTextSize);
}

std::string TDVDirectoryItem::storedText(TextField field) const {
    return text(offsetOf(field), kTextSize);
}

bool TDVDirectoryItem::textUndecodable(TextField field) const {
    return codec_ && (undecodable_ & (1u << static_cast<unsigned>(field))) != 0;
}

void TDVDirectoryItem::decodeText(int field) {
    bool ok = true;
    const auto f = static_cast<std::size_t>(field);
    texts_[f] = codec_->decode(text(kTextOffsets[f], kTextSize), &ok);
    const auto bit = static_cast<std::uint8_t>(1u << field);
    undecodable_ = static_cast<std::uint8_t>(ok ? undecodable_ & ~bit : undecodable_ | bit);
}

void TDVDirectoryItem::readTextsAs(std::shared_ptr<const TextCodec> codec) {
    codec_ = std::move(codec);
    undecodable_ = 0;
    for (int f = 0; f < kTextFieldCount; ++f) {
        texts_[static_cast<std::size_t>(f)].clear();
        if (codec_) decodeText(f);
    }
}

void TDVDirectoryItem::setText(TextField field, std::string_view v) {
    const std::size_t offset = offsetOf(field);
    if (!codec_) {
        setText(offset, kTextSize, v);
        return;
    }
    const std::string encoded = codec_->encodeLossy(v);
    setText(offset, kTextSize, encoded);
    const auto f = static_cast<std::size_t>(field);
    undecodable_ = static_cast<std::uint8_t>(undecodable_ & ~(1u << f));
    if (isBlank(v)) {
        texts_[f].clear();
    } else if (std::string exact; encoded.size() <= kTextSize && codec_->encode(v, &exact)) {
        texts_[f] = std::string(v);  // the text as given: the bytes hold it exactly
    } else {
        // Cut or changed on the way in: the field reads back as what it holds.
        texts_[f] = codec_->decodeCodePage(text(offset, kTextSize));
    }
}

void TDVDirectoryItem::setStoredText(TextField field, std::string_view bytes) {
    setText(offsetOf(field), kTextSize, bytes);
    if (codec_) decodeText(static_cast<int>(field));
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
    if (codec_) readTextsAs(codec_);
}

void TDVDirectoryItem::writeTo(std::uint8_t* bytes) const {
    std::memcpy(bytes, record_.data(), record_.size());
}

}  // namespace pv
