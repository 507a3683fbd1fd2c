/*
 * Keeps the container header in memory and converts it to and from its bytes on disk. The password
 * is plain text in the object: writeTo scrambles it and readFrom reverses that, so the two must
 * stay mirror images. Reading checks nothing; a foreign signature is left for hasOwnSignature to
 * tell. passwordStorable makes a full round through both methods to find passwords the format
 * would change.
 */
#include "dv_header.h"

#include "dv_pub.h"
#include "endian.h"
#include "text.h"

#include <cstring>

namespace pv {

TDVHeader::TDVHeader(std::string_view pass) {
    copyToFixed(signature.data(), format::header::kSignatureSize - 1, format::kSignature);
    copyToFixed(createdDate.data(), format::header::kDateSize - 1, todayDate());
    setPassword(pass);
}

std::string TDVHeader::getCreatedDate() const {
    return fromFixed(createdDate.data(), createdDate.size());
}
std::string TDVHeader::getSignature() const {
    return fromFixed(signature.data(), signature.size());
}
std::string TDVHeader::getPassword() const {
    return fromFixed(password.data(), password.size());
}

void TDVHeader::setPassword(std::string_view text) {
    copyToFixed(password.data(), format::header::kPasswordSize - 1, text);
}

void TDVHeader::setCreatedDate(std::string_view date) {
    copyToFixed(createdDate.data(), format::header::kDateSize - 1, date);
}

void TDVHeader::readFrom(const std::uint8_t (&b)[format::kHeaderSize]) {
    using namespace format::header;
    std::memcpy(signature.data(), b + kSignature, kSignatureSize);
    version = loadLE<std::int16_t>(b + kVersion);
    subVersion = loadLE<std::int16_t>(b + kSubVersion);
    directoryOffset = loadLE<std::uint32_t>(b + kDirectoryOffset);
    entryCount = loadLE<std::uint32_t>(b + kEntryCount);
    std::memcpy(createdDate.data(), b + kCreatedDate, kDateSize);
    // The field is read as text before unscrambling, so the scrambled bytes decide where it ends.
    std::string scrambled = fromFixed(b + kPassword, kPasswordSize);
    copyToFixed(password.data(), kPasswordSize - 1, unscrambleText(scrambled, format::kCipherKey));
}

void TDVHeader::writeTo(std::uint8_t (&b)[format::kHeaderSize]) const {
    using namespace format::header;
    std::memcpy(b + kSignature, signature.data(), kSignatureSize);
    storeLE(b + kVersion, version);
    storeLE(b + kSubVersion, subVersion);
    storeLE(b + kDirectoryOffset, directoryOffset);
    storeLE(b + kEntryCount, entryCount);
    std::memcpy(b + kCreatedDate, createdDate.data(), kDateSize);
    copyToFixed(b + kPassword, kPasswordSize - 1, scrambleText(getPassword(), format::kCipherKey));
}

bool TDVHeader::hasOwnSignature() const {
    // Only the stored side is lowered, so kSignatureLower itself has to be in lower case.
    return lowerAscii(getSignature()) == format::kSignatureLower;
}

bool TDVHeader::passwordStorable(std::string_view pass) {
    if (pass.size() > format::header::kPasswordSize) return false;
    TDVHeader written(pass);
    if (written.getPassword() != pass) return false;  // blank-only texts are stored as zeros
    std::uint8_t bytes[format::kHeaderSize];
    written.writeTo(bytes);
    // A fresh header with no password, so what it returns can come only from the bytes. If
    // scrambling turned the second letter into a zero byte, one letter would come back and the
    // answer would be false.
    TDVHeader read;
    read.readFrom(bytes);
    return read.getPassword() == pass;
}

}  // namespace pv
