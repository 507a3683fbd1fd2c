/*
 * Checks the fixed-size header block byte by byte and back again. Most tests fill a TDVHeader,
 * write it to a raw buffer and read that into a second header, so the expected values can come
 * only from the bytes. The password is stored scrambled in a ten-byte field, and the later tests
 * cover its limits.
 */
#include "store/dv_header.h"

#include "store/dv_pub.h"

#include <cstring>
#include <gtest/gtest.h>

namespace pv {
namespace {

using Bytes = std::uint8_t[format::kHeaderSize];

TEST(Header, EncodesEveryFieldAtItsOffset) {
    TDVHeader h("secret");
    h.setCreatedDate("20250115");
    h.directoryOffset = 1335;
    h.entryCount = 3;
    Bytes b{};
    h.writeTo(b);
    // Numbers are stored low byte first: 1335 is 0x0537, hence 37 05 00 00.
    const std::string expected = std::string("WebPg") + std::string("\x01\x00\x01\x00", 4) +
                                 std::string("\x37\x05\x00\x00", 4) +
                                 std::string("\x03\x00\x00\x00", 4) + "20250115" +
                                 std::string("\x73\x36\xE3\xF3\xB8\xBE\0\0\0\0", 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), sizeof b), expected);

    TDVHeader back;
    back.readFrom(b);
    EXPECT_EQ(back.getSignature(), "WebPg");
    EXPECT_EQ(back.getCreatedDate(), "20250115");
    EXPECT_EQ(back.getPassword(), "secret");
    EXPECT_EQ(back.directoryOffset, 1335u);
    EXPECT_EQ(back.entryCount, 3u);
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.subVersion, 1);
}

TEST(Header, EmptyPasswordIsTenZeroBytes) {
    TDVHeader h("");
    Bytes b{};
    h.writeTo(b);
    // The password starts at byte 25, after 5 signature, 4 version, 4 offset, 4 count and 8 date
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 25, 10), std::string(10, '\0'));
    TDVHeader back;
    back.readFrom(b);
    EXPECT_EQ(back.getPassword(), "");
}

TEST(Header, TenCharacterPasswordFillsTheFieldWithoutTerminator) {
    TDVHeader h("abcdefghij");
    ASSERT_TRUE(TDVHeader::passwordStorable("abcdefghij"));
    Bytes b{};
    h.writeTo(b);
    // With no zero byte in the field, reading has to stop at the field's width.
    EXPECT_EQ(std::memchr(b + 25, 0, 10), nullptr);
    TDVHeader back;
    back.readFrom(b);
    EXPECT_EQ(back.getPassword(), "abcdefghij");
}

TEST(Header, PasswordStorableRefusesWhatCannotBeReadBack) {
    EXPECT_TRUE(TDVHeader::passwordStorable(""));
    EXPECT_TRUE(TDVHeader::passwordStorable("secret"));
    EXPECT_FALSE(TDVHeader::passwordStorable("abcdefghijk"));  // 11 bytes
    // Find a two-byte password whose scrambled form holds a zero byte: it
    // would be cut short when read back, so it must be refused.
    bool foundCut = false;
    for (int a = 33; a < 127 && !foundCut; ++a) {
        for (int c = 33; c < 127 && !foundCut; ++c) {
            std::string p{static_cast<char>(a), static_cast<char>(c)};
            if (scrambleText(p, 241).find('\0') != std::string::npos) {
                EXPECT_FALSE(TDVHeader::passwordStorable(p)) << p;
                foundCut = true;
            }
        }
    }
    // Without a matching pair the loops would check nothing and the test would still pass.
    EXPECT_TRUE(foundCut);
}

TEST(Header, FirstScrambledByteIsThePlainByte) {
    // The first scrambled byte equals the first plain byte (the key's high byte is 0).
    EXPECT_EQ(scrambleText("x", 241), "x");
}

}  // namespace
}  // namespace pv
