#pragma once
// Texts in a legacy code page. Containers written on Windows hold their names
// in the system's ANSI code page; the engine speaks UTF-8 to its callers and
// converts at the directory, through the system's converter. Nothing here
// reads past the text it is given.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pv {

// The code page a container's texts are taken to be in when they are not all UTF-8.
inline constexpr const char* kDefaultLegacyCodePage = "WINDOWS-1252";

// The legacy code page by the user's language (an ISO code such as "zh_CN"
// or "en"): GB18030 for Chinese, Windows-1252 otherwise.
std::string legacyCodePageForLanguage(std::string_view language);

// The converter's name for a code page the user names: Windows numbers (936,
// 1252, ...) and the usual aliases map to one name; empty when the system
// cannot convert it. "UTF-8" (or "UTF8") names UTF-8.
std::string canonicalCodePage(std::string_view name);

// Whether text is UTF-8 as a whole (every byte part of a well-formed sequence).
bool isUtf8(std::string_view text);
bool isAscii(std::string_view text);

// A container's texts: UTF-8, or a legacy code page. In a container in a
// code page, a field may still hold UTF-8 (written by an earlier version of
// this program); decoding tells the two apart field by field (see sourceOf).
class TextCodec {
public:
    // A codec for the converter's name (see canonicalCodePage); null when the
    // system cannot convert it.
    static std::shared_ptr<const TextCodec> make(const std::string& codePage);

    const std::string& codePage() const { return codePage_; }

    enum class Source { ascii, utf8, codePage };
    // The encoding a field is read in. Not UTF-8: the code page. Valid UTF-8:
    // UTF-8, except where a multi-byte code page (936, 950, 932, ...) reads it
    // too and it holds no UTF-8 sequence of three or four bytes, as every
    // CJK character in UTF-8 does; such short pairs are common in those code
    // pages (GBK "图片" is valid UTF-8) and rare as UTF-8 text.
    Source sourceOf(std::string_view bytes) const;

    // The text as UTF-8. A byte the code page does not define stays as that
    // byte, which is not UTF-8 on its own; ok (when given) is then false.
    std::string decode(std::string_view bytes, bool* ok = nullptr) const;
    // The same, taking the bytes to be in the code page even when they are valid UTF-8.
    std::string decodeCodePage(std::string_view bytes, bool* ok = nullptr) const;
    // The text in the code page, a byte that is not UTF-8 kept where it reads back so. False
    // otherwise: bad receives the character without a form there (or the byte); out unspecified.
    bool encode(std::string_view utf8, std::string* out, std::string* bad = nullptr) const;
    // The same, with "?" for every character that has no form there.
    std::string encodeLossy(std::string_view utf8) const;

private:
    explicit TextCodec(std::string codePage) : codePage_(std::move(codePage)) {}
    std::string codePage_;
    bool multiByte_ = false;
};

}  // namespace pv
