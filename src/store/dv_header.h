#pragma once
// The 35-byte container header (layout in docs/file-format.md).

#include "format.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pv {

class TDVHeader {
public:
    // Signature "WebPg", today's date, the given password, versions 1, offset and count 0.
    explicit TDVHeader(std::string_view password = {});

    std::string getCreatedDate() const;
    std::string getSignature() const;
    std::string getPassword() const;          // plain text while in memory
    void setPassword(std::string_view text);  // the caller trims first
    void setCreatedDate(std::string_view date);
    void setDirectoryOffset(std::uint32_t value) { directoryOffset = value; }
    void setEntryCount(std::uint32_t value) { entryCount = value; }

    // Decodes the header bytes and unscrambles the password.
    void readFrom(const std::uint8_t (&bytes)[format::kHeaderSize]);
    // Encodes the header with the password scrambled.
    void writeTo(std::uint8_t (&bytes)[format::kHeaderSize]) const;

    // True when the signature names this kind of container (letter case aside).
    bool hasOwnSignature() const;

    // True when the password survives a write and a read unchanged: at most
    // ten bytes, and no scrambled byte cuts it short or blanks it out.
    static bool passwordStorable(std::string_view password);

    std::array<std::uint8_t, format::header::kSignatureSize> signature{};
    std::array<std::uint8_t, format::header::kDateSize> createdDate{};
    std::array<std::uint8_t, format::header::kPasswordSize> password{};
    std::uint32_t entryCount = 0;
    std::uint32_t directoryOffset = 0;
    std::int16_t subVersion = format::kSubVersion;
    std::int16_t version = format::kVersion;
};

}  // namespace pv
