/*
 * Holds one directory record in compact form and turns it back into the full record. The short
 * fields stay in fixed_ as their record bytes, while the long texts lie back to back in texts_ and
 * are found by adding up lengths_, so those two members must change together. With a codec set,
 * decoded_ adds a layer over the stored bytes: textView prefers it, and setText, setStoredText and
 * readFrom refresh it once the new bytes are in place.
 */
#include "dv_directory_item.h"

#include "dv_pub.h"
#include "endian.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace pv {

using namespace format::record;

namespace {

// Hands out malloc memory, and aligned operator new only for alignments malloc does not promise.
// Both methods test the alignment alike, since a block must go back through the family that made
// it.
class OrdinaryTexts final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (alignment > alignof(std::max_align_t)) {
            return ::operator new(bytes, std::align_val_t(alignment));
        }
        // malloc(0) may return null, which would be taken for a full heap.
        void* p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    void do_deallocate(void* p, std::size_t, std::size_t alignment) override {
        if (alignment > alignof(std::max_align_t)) {
            ::operator delete(p, std::align_val_t(alignment));
        } else {
            std::free(p);
        }
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

}  // namespace

std::pmr::memory_resource* ordinaryTexts() {
    static OrdinaryTexts texts;
    return &texts;
}

namespace {

// Indexed by the value of TextField, so the order here must follow the enum.
constexpr std::array<std::size_t, kTextFieldCount> kTextOffsets = {
    kName, kOwner, kCompanionFolder, kCompanionPath, kBookmark, kMemo};

void setFlag(std::uint8_t* flags, std::size_t field, bool on) {
    const auto bit = static_cast<std::uint8_t>(1u << field);
    *flags = static_cast<std::uint8_t>(on ? *flags | bit : *flags & ~bit);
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
    fixed_.fill(0);
    lengths_.fill(0);
    // Asked once, so the three dates agree even when midnight passes in between.
    const std::string today = todayDate();
    setCreatedDate(today);
    setModifiedDate(today);
    setAccessedDate(today);
    setExtraCode(format::kExtraCode);
}

TDVDirectoryItem::TDVDirectoryItem(const TDVDirectoryItem& other)
    : fixed_(other.fixed_),
      lengths_(other.lengths_),
      texts_(other.texts_, ordinaryTexts()),
      decoded_(other.decoded_ ? std::make_unique<Decoded>(*other.decoded_) : nullptr) {}

TDVDirectoryItem& TDVDirectoryItem::operator=(const TDVDirectoryItem& other) {
    if (this != &other) *this = TDVDirectoryItem(other);
    return *this;
}

TDVDirectoryItem::TDVDirectoryItem(TDVDirectoryItem&& other) noexcept
    : fixed_(other.fixed_),
      lengths_(std::exchange(other.lengths_, {})),
      // Taken over only when other's texts are in ordinary memory.
      texts_(std::move(other.texts_), ordinaryTexts()),
      decoded_(std::move(other.decoded_)) {
    // A move between different memory resources copies the characters and may leave the source
    // full, so it is emptied to match its zero lengths.
    other.texts_.clear();
}

TDVDirectoryItem& TDVDirectoryItem::operator=(TDVDirectoryItem&& other) noexcept {
    if (this != &other) {
        fixed_ = other.fixed_;
        lengths_ = std::exchange(other.lengths_, {});
        // Assignment does not change the resource texts_ uses: the buffer can be taken over when
        // both use the same one, otherwise the bytes are copied.
        texts_ = std::move(other.texts_);
        other.texts_.clear();
        decoded_ = std::move(other.decoded_);
    }
    return *this;
}

TDVDirectoryItem::~TDVDirectoryItem() = default;

TDVDirectoryItem TDVDirectoryItem::fromRecord(const std::uint8_t* record) {
    // fixed_ and lengths_ hold no defined values until readFrom has set them.
    TDVDirectoryItem item{Uninitialized{}};
    item.readFrom(record);
    return item;
}

// Maps a record offset to its place in fixed_: kKind lands at 0 and kReserved at kMiddle. An
// offset inside a long text has no place here and must not be passed.
std::uint8_t* TDVDirectoryItem::fixedAt(std::size_t offset) {
    return offset < kOwner ? fixed_.data() + (offset - kKind)
                           : fixed_.data() + kMiddle + (offset - kReserved);
}

const std::uint8_t* TDVDirectoryItem::fixedAt(std::size_t offset) const {
    return const_cast<TDVDirectoryItem*>(this)->fixedAt(offset);
}

std::string TDVDirectoryItem::text(std::size_t offset, std::size_t size) const {
    return fromFixed(fixedAt(offset), size);
}

void TDVDirectoryItem::setText(std::size_t offset, std::size_t size, std::string_view v) {
    copyToFixed(fixedAt(offset), static_cast<int>(size) - 1, v);
}

// With lengths 5, 0 and 3, the fourth field starts at 8; an empty field shares its start with the
// one after it.
std::size_t TDVDirectoryItem::startOf(TextField field) const {
    std::size_t at = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(field); ++i) at += lengths_[i];
    return at;
}

std::string_view TDVDirectoryItem::stored(TextField field) const {
    return std::string_view(texts_).substr(startOf(field),
                                           lengths_[static_cast<std::size_t>(field)]);
}

std::string_view TDVDirectoryItem::upToZero(TextField field) const {
    const std::string_view bytes = stored(field);
    return bytes.substr(0, bytes.find('\0'));
}

// Drops blank text, cuts to kTextSize bytes and strips trailing zeros, so the field has the same
// form readFrom gives it. The fields behind it shift within texts_, which makes earlier views
// invalid.
void TDVDirectoryItem::putStored(TextField field, std::string_view bytes) {
    if (isBlank(bytes)) bytes = {};
    bytes = bytes.substr(0, kTextSize);
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    const auto f = static_cast<std::size_t>(field);
    texts_.replace(startOf(field), lengths_[f], bytes);
    // Only now, because replace needs the old length to know how much to remove.
    lengths_[f] = static_cast<std::uint16_t>(bytes.size());
}

const std::shared_ptr<const TextCodec>& TDVDirectoryItem::codec() const {
    static const std::shared_ptr<const TextCodec> none;
    return decoded_ ? decoded_->codec : none;
}

std::string TDVDirectoryItem::getText(TextField field) const {
    return std::string(textView(field));
}

std::string_view TDVDirectoryItem::textView(TextField field) const {
    const auto f = static_cast<std::size_t>(field);
    // The flag decides rather than the string, since an empty slot may also stand for a text that
    // equals its bytes.
    if (decoded_ && (decoded_->held & (1u << f)) != 0) return decoded_->texts[f];
    return upToZero(field);
}

// Needs decoded_ and the field's new bytes already stored, since it compares against them. An
// accented letter stored as one byte takes two in UTF-8, so such a text differs and is held.
void TDVDirectoryItem::holdText(std::size_t field, std::string text) {
    // Most texts are ASCII, the same in every code page: read from the bytes.
    const bool same = text == upToZero(static_cast<TextField>(field));
    decoded_->texts[field] = same ? std::string() : std::move(text);
    setFlag(&decoded_->held, field, !same);
}

std::string_view TDVDirectoryItem::storedText(TextField field) const {
    return upToZero(field);
}

bool TDVDirectoryItem::textsAreAscii() const {
    unsigned char any = 0;
    for (char c : texts_) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

bool TDVDirectoryItem::textUndecodable(TextField field) const {
    return decoded_ && (decoded_->undecodable & (1u << static_cast<unsigned>(field))) != 0;
}

void TDVDirectoryItem::decodeText(int field) {
    bool ok = true;
    const auto f = static_cast<std::size_t>(field);
    holdText(f, decoded_->codec->decode(upToZero(static_cast<TextField>(field)), &ok));
    setFlag(&decoded_->undecodable, f, !ok);
}

// The codec is taken by value: readFrom passes decoded_->codec, whose owner is replaced below, and
// a reference would dangle.
void TDVDirectoryItem::readTextsAs(std::shared_ptr<const TextCodec> codec) {
    if (!codec) {
        decoded_.reset();
        return;
    }
    decoded_ = std::make_unique<Decoded>();
    decoded_->codec = std::move(codec);
    for (int f = 0; f < kTextFieldCount; ++f) decodeText(f);
}

// The bytes go in first, as holdText compares with them. What reads back is then empty for blank
// text, the given text if it fits and encodes exactly, and otherwise the stored bytes decoded
// again, so a character replaced by "?" reads as "?".
void TDVDirectoryItem::setText(TextField field, std::string_view v) {
    if (!decoded_) {
        putStored(field, v);
        return;
    }
    const TextCodec& codec = *decoded_->codec;
    const std::string encoded = codec.encodeLossy(v);
    putStored(field, encoded);
    const auto f = static_cast<std::size_t>(field);
    setFlag(&decoded_->undecodable, f, false);
    if (isBlank(v)) {
        holdText(f, {});
    } else if (std::string exact; encoded.size() <= kTextSize && codec.encode(v, &exact)) {
        holdText(f, std::string(v));  // the text as given: the bytes hold it exactly
    } else {
        // Cut or changed on the way in: the field reads back as what it holds.
        holdText(f, codec.decodeCodePage(storedText(field)));
    }
}

void TDVDirectoryItem::setStoredText(TextField field, std::string_view bytes) {
    putStored(field, bytes);
    // Unlike in setText, the bytes may be ones the code page does not define, so decodeText
    // settles the undecodable mark anew.
    if (decoded_) decodeText(static_cast<int>(field));
}

std::int16_t TDVDirectoryItem::kind() const {
    return loadLE<std::int16_t>(fixedAt(kKind));
}
std::uint32_t TDVDirectoryItem::offset() const {
    return loadLE<std::uint32_t>(fixedAt(kOffset));
}
std::uint32_t TDVDirectoryItem::dataLength() const {
    return loadLE<std::uint32_t>(fixedAt(kDataLength));
}
std::int32_t TDVDirectoryItem::fileSize() const {
    return loadLE<std::int32_t>(fixedAt(kFileSize));
}
std::int16_t TDVDirectoryItem::reservedWord() const {
    return loadLE<std::int16_t>(fixedAt(kReservedWord));
}
void TDVDirectoryItem::setKind(std::int16_t v) {
    storeLE(fixedAt(kKind), v);
}
void TDVDirectoryItem::setOffset(std::uint32_t v) {
    storeLE(fixedAt(kOffset), v);
}
void TDVDirectoryItem::setDataLength(std::uint32_t v) {
    storeLE(fixedAt(kDataLength), v);
}
void TDVDirectoryItem::setFileSize(std::int32_t v) {
    storeLE(fixedAt(kFileSize), v);
}

// Scans the stored bytes without decoding or building a string. The first zero ends the text: two
// spaces, a zero and then letters count as blank, and so does an empty field.
bool TDVDirectoryItem::ownerIsBlank() const {
    for (char c : stored(TextField::owner)) {
        if (c == 0) return true;
        if (!isBlankByte(c)) return false;
    }
    return true;
}

bool TDVDirectoryItem::bookmarkIsBlank() const {
    return isBlank(textView(TextField::bookmark));
}

std::array<std::uint8_t, format::kRecordSize> TDVDirectoryItem::record() const {
    std::array<std::uint8_t, format::kRecordSize> bytes;
    writeTo(bytes.data());
    return bytes;
}

// Measures the long fields first, so that texts_ is sized once, and then copies them in. Needs
// kRecordSize readable bytes.
void TDVDirectoryItem::readFrom(const std::uint8_t* bytes) {
    std::memcpy(fixed_.data(), bytes + kKind, kMiddle);
    std::memcpy(fixed_.data() + kMiddle, bytes + kReserved, kTail);
    std::size_t total = 0;
    static const std::array<std::uint8_t, kTextSize> zeros{};
    for (std::size_t f = 0; f < kTextFieldCount; ++f) {
        const std::uint8_t* field = bytes + kTextOffsets[f];
        // Most of a field is zeros after its text: find the text's end and
        // compare the rest at once. Bytes after the end are rare and kept.
        const void* end = std::memchr(field, 0, kTextSize);
        std::size_t n =
            end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - field)
                : kTextSize;
        // With two letters, a zero, one more letter and zeros to the end, n is first 2; the rest
        // is not all zero, so the walk back from the end gives 4. That non-zero byte is also what
        // stops the loop. For a full field this compares no bytes.
        if (std::memcmp(field + n, zeros.data(), kTextSize - n) != 0) {
            n = kTextSize;
            while (field[n - 1] == 0) --n;
        }
        lengths_[f] = static_cast<std::uint16_t>(n);
        total += n;
    }
    texts_.resize(total);
    char* out = texts_.data();
    for (std::size_t f = 0; f < kTextFieldCount; ++f) {
        std::memcpy(out, bytes + kTextOffsets[f], lengths_[f]);
        out += lengths_[f];
    }
    // The decoded texts still describe the bytes held before this call.
    if (decoded_) readTextsAs(decoded_->codec);
}

void TDVDirectoryItem::writeTo(std::uint8_t* bytes) const {
    // Clearing first supplies the trailing zeros that lengths_ leaves out.
    std::memset(bytes, 0, format::kRecordSize);
    std::memcpy(bytes + kKind, fixed_.data(), kMiddle);
    std::memcpy(bytes + kReserved, fixed_.data() + kMiddle, kTail);
    const char* in = texts_.data();
    for (std::size_t f = 0; f < kTextFieldCount; ++f) {
        std::memcpy(bytes + kTextOffsets[f], in, lengths_[f]);
        in += lengths_[f];
    }
}

}  // namespace pv
