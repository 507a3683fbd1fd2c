/*
 * Turns the header and directory bytes of a container into objects and judges what they claim.
 * readHeader fills the TDVHeader whose password, entry count and directory offset the other steps
 * work from. directoryPlace has to answer fits before readDirectory runs, because that reads
 * wherever the header points. detectEncoding and the payload checks then work on the filled
 * directory. No state is kept between calls.
 */
#include "dv_contents.h"

#include "dv_pub.h"
#include "format.h"

#include <algorithm>

namespace pv {

// The sum is made in 64 bits: offset 4,294,967,000 plus length 1,000 would wrap to 704 in 32 bits
// and pass. An entry may end exactly at directoryOffset, and even an empty file must start past
// the header.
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

Status checkPassword(const TDVHeader& header, const std::string& path, std::string_view password,
                     const TextCodec& legacy) {
    // Only the stored side is trimmed; the typed password is compared whole.
    const std::string stored = trimBlanks(header.getPassword());
    // Whether the container is UTF-8 is known only once its directory is read:
    // a password that reads in the code page is compared there as well.
    if (isUtf8(stored) && stored == password) return {};
    // The comparison is made in the stored encoding. With Windows-1252 as the code page, a typed é
    // (C3 A9) encodes to E9 and matches a stored E9, which is not valid UTF-8 and so fails the
    // test above.
    std::string typed;
    if (legacy.sourceOf(stored) == TextCodec::Source::codePage && legacy.encode(password, &typed) &&
        stored == typed) {
        return {};
    }
    return Status::error(Code::wrongPassword, Reason::wrongPassword, path);
}

DirectoryPlace directoryPlace(const TDVHeader& header, std::uint64_t fileSize) {
    // With no entries the directory offset is not looked at, here or in readDirectory.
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
    // A slice at a time, straight into the entries: reading the whole
    // directory first would hold it twice (208 MB at 65,536 entries).
    constexpr std::size_t kSliceRecords = TDVDirectory::kSliceRecords;
    RecordBuffer slice(std::min<std::size_t>(header.entryCount, kSliceRecords) *
                       format::kRecordSize);
    const int before = directory->count();
    std::uint64_t at = header.directoryOffset;
    for (std::size_t left = header.entryCount; left > 0;) {
        const std::size_t n = std::min(left, kSliceRecords);
        // A failed slice undoes the earlier ones: if the second fails, the 640 entries of the
        // first are removed again, and entries present before the call stay.
        if (Status st = file.readAt(at, slice.data(), n * format::kRecordSize); !st.ok()) {
            std::vector<int> added;
            for (int i = before; i < directory->count(); ++i) added.push_back(i);
            directory->removeIndexes(std::move(added));
            return st;
        }
        directory->readFrom(slice.data(), n);
        at += n * format::kRecordSize;
        left -= n;
    }
    return {};
}

}  // namespace pv

namespace pv {

bool detectEncoding(const TDVHeader& header, TDVDirectory* directory,
                    const std::shared_ptr<const TextCodec>& legacy,
                    std::vector<MixedField>* mixed) {
    mixed->clear();
    // One text that is not UTF-8 makes the whole container legacy, so both loops stop at the first
    // such text.
    bool utf8 = isUtf8(header.getPassword());
    for (int i = 0; utf8 && i < directory->count(); ++i) {
        if (directory->items(i).textsAreAscii()) continue;  // most are
        for (int f = 0; utf8 && f < kTextFieldCount; ++f) {
            utf8 = isUtf8(directory->items(i).storedText(static_cast<TextField>(f)));
        }
    }
    // With UTF-8 named as the code page, texts are taken as the bytes they are.
    if (utf8 || legacy->codePage() == "UTF-8") {
        directory->setCodec(nullptr);
        // This can return false with no codec set, when the named code page is UTF-8 but some text
        // is not valid in it. mixed stays empty then.
        return utf8;
    }
    directory->setCodec(legacy);
    auto isMixed = [&legacy](std::string_view text) {
        return legacy->sourceOf(text) == TextCodec::Source::utf8;
    };
    // Index -1 marks the password; the field beside it carries no meaning. Entries follow in
    // directory order.
    if (isMixed(header.getPassword())) mixed->push_back({-1, TextField::name});
    for (int i = 0; i < directory->count(); ++i) {
        for (int f = 0; f < kTextFieldCount; ++f) {
            const auto field = static_cast<TextField>(f);
            if (isMixed(directory->items(i).storedText(field))) mixed->push_back({i, field});
        }
    }
    return false;
}

}  // namespace pv
