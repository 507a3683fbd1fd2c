#pragma once
// One directory entry: its 1590-byte record as it stands on disk (layout in
// docs/file-format.md), kept small. The long text fields are mostly zeros, so
// each is held without its trailing zero bytes and given back with them: a
// large directory takes a tenth of its size on disk in memory, and every
// record is written back byte for byte as it was read. The long text fields
// are read and set as UTF-8: in a container whose texts are in a legacy code
// page the entry keeps them decoded beside the record, and a setter encodes
// into the record, so a field nobody sets is written back exactly as it was
// read.

#include "codepage.h"
#include "format.h"

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>

namespace pv {

// The long text fields, in the order of the record.
enum class TextField { name, owner, companionFolder, companionPath, bookmark, memo };
inline constexpr int kTextFieldCount = 6;
// The field's name as the format names it ("name", "owner", ...).
const char* textFieldName(TextField field);

// Where the texts of an entry of its own are kept: the heap, through malloc.
// (The default resource asks for aligned memory, which costs markedly more.)
std::pmr::memory_resource* ordinaryTexts();

class TDVDirectoryItem {
public:
    // Zeros, except today's date in the three dates and "0000" as extra code.
    // Texts are UTF-8, or in codec's code page when one is given.
    TDVDirectoryItem();
    explicit TDVDirectoryItem(std::shared_ptr<const TextCodec> codec);
    // A record left unset, to be filled from disk at once (the directory is
    // read straight into its entries).
    struct Uninitialized {
        explicit Uninitialized() = default;
    };
    explicit TDVDirectoryItem(Uninitialized) {}
    // Its texts are allocated from texts, which must outlive it; a copy or a
    // move of it allocates its own, so only the entry itself depends on texts.
    TDVDirectoryItem(Uninitialized, std::pmr::memory_resource* texts) : texts_(texts) {}
    static TDVDirectoryItem fromRecord(const std::uint8_t* record);
    TDVDirectoryItem(const TDVDirectoryItem& other);
    TDVDirectoryItem& operator=(const TDVDirectoryItem& other);
    // A moved-from entry is left with empty texts.
    TDVDirectoryItem(TDVDirectoryItem&& other) noexcept;
    TDVDirectoryItem& operator=(TDVDirectoryItem&& other) noexcept;
    ~TDVDirectoryItem();

    std::string getName() const { return getText(TextField::name); }
    std::string getOwner() const { return getText(TextField::owner); }
    std::string getCompanionFolder() const { return getText(TextField::companionFolder); }
    std::string getCompanionPath() const { return getText(TextField::companionPath); }
    std::string getBookmark() const { return getText(TextField::bookmark); }
    std::string getMemo() const { return getText(TextField::memo); }
    // A long text field as UTF-8; bytes its code page does not define stay as they are.
    std::string getText(TextField field) const;
    // getText without a copy; valid until the entry changes or goes.
    std::string_view textView(TextField field) const;
    // The field's bytes as stored, up to the first zero byte; valid as textView is.
    std::string_view storedText(TextField field) const;
    // Whether every stored byte of the long text fields is ASCII.
    bool textsAreAscii() const;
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

    void setName(std::string_view v) { setText(TextField::name, v); }
    void setOwner(std::string_view v) { setText(TextField::owner, v); }
    void setCompanionFolder(std::string_view v) { setText(TextField::companionFolder, v); }
    void setCompanionPath(std::string_view v) { setText(TextField::companionPath, v); }
    void setBookmark(std::string_view v) { setText(TextField::bookmark, v); }
    void setMemo(std::string_view v) { setText(TextField::memo, v); }
    // Stores UTF-8 text in the field, encoded in the entry's code page; the
    // caller has made sure it can be (a character that cannot becomes "?").
    // Cut to the field's size like every fixed field.
    void setText(TextField field, std::string_view v);
    // Stores bytes in the field as they are, whatever the code page.
    void setStoredText(TextField field, std::string_view bytes);

    // The code page of the texts; null for UTF-8.
    const std::shared_ptr<const TextCodec>& codec() const;
    // Takes the record's texts to be in codec's code page (null: UTF-8); the
    // record itself is not changed.
    void readTextsAs(std::shared_ptr<const TextCodec> codec);
    // Whether the field holds bytes its code page does not define.
    bool textUndecodable(TextField field) const;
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

    // The 1590-byte record as it stands on disk.
    std::array<std::uint8_t, format::kRecordSize> record() const;
    // Reads and writes the 1590-byte record as it stands on disk.
    void readFrom(const std::uint8_t* bytes);
    void writeTo(std::uint8_t* bytes) const;

private:
    // A short fixed field (a date, the extra code) by its record offset.
    std::string text(std::size_t offset, std::size_t size) const;
    void setText(std::size_t offset, std::size_t size, std::string_view v);
    // Where the record's byte at offset is kept; offset lies outside the long texts.
    std::uint8_t* fixedAt(std::size_t offset);
    const std::uint8_t* fixedAt(std::size_t offset) const;
    // Where a long text field starts in texts_; its bytes there, without the
    // trailing zeros; and those bytes up to the first zero (what it holds).
    std::size_t startOf(TextField field) const;
    std::string_view stored(TextField field) const;
    std::string_view upToZero(TextField field) const;
    // Sets the field's bytes as copyToFixed would write them.
    void putStored(TextField field, std::string_view bytes);
    void decodeText(int field);

    // The record's bytes between the long texts: kind up to the owner, and
    // the reserved bytes at its end.
    static constexpr std::size_t kMiddle = format::record::kOwner - format::record::kKind;
    static constexpr std::size_t kTail = format::kRecordSize - format::record::kReserved;
    std::array<std::uint8_t, kMiddle + kTail> fixed_;
    // The six long text fields, each without its trailing zeros, back to back.
    std::array<std::uint16_t, kTextFieldCount> lengths_;
    std::pmr::string texts_{ordinaryTexts()};
    // With a codec: the long texts that read otherwise than their bytes
    // decoded (flagged in held), and which of them did not decode.
    struct Decoded {
        std::shared_ptr<const TextCodec> codec;
        std::array<std::string, kTextFieldCount> texts;
        std::uint8_t held = 0;
        std::uint8_t undecodable = 0;
    };
    void holdText(std::size_t field, std::string text);
    std::unique_ptr<Decoded> decoded_;
};

}  // namespace pv
