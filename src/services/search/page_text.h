#pragma once
// The words of a saved page: its bytes decoded to UTF-8 by the page's own
// declaration or by detection, and its text without markup, scripts or styles.
// Works on bytes only; reading them out of a container is the caller's part.

#include <cstddef>
#include <string>
#include <string_view>

namespace pv::search {

// The most text one page gives; the rest of a larger page is not indexed, so a
// huge or crafted page cannot take the memory of the machine.
inline constexpr std::size_t kMaxPageText = std::size_t{4} << 20;

// The character set of an HTML page, as a name iconv knows, chosen as a
// browser chooses it: a byte order mark first, then a charset in a <meta> tag
// near the start (charset= or an http-equiv content) read by the labels of the
// Encoding Standard (a UTF-16 label there means UTF-8, x-user-defined
// windows-1252, an unknown label such as utf-7 is passed over), then UTF-8
// when the bytes are well-formed UTF-8, then detection. "REPLACEMENT" for the
// labels of encodings browsers refuse (iso-2022-kr, hz-gb-2312, ...).
std::string pageCharset(std::string_view bytes);

// The bytes in charset, as UTF-8; a byte sequence the charset does not hold
// becomes U+FFFD. An unknown charset is read as UTF-8 with the same rule;
// REPLACEMENT gives one U+FFFD for the whole, X-USER-DEFINED its own mapping.
std::string toUtf8(std::string_view bytes, const std::string& charset);

struct PageText {
    std::string charset;  // what the bytes were read as
    std::string title;    // the first <title>, blanks collapsed
    std::string body;     // the text a reader sees, blanks collapsed, at most kMaxPageText bytes
    // The parser's work on the page, counted generously as the open elements
    // at every tag and the square of each tag's attributes; a page that would
    // take more than a bound linear in its size is read by the plain pass
    // instead (plain true, no parser work).
    std::size_t parserWork = 0;
    bool plain = false;
};

// Decodes an HTML page and collects its title and visible text; scripts,
// styles, templates, comments and markup are left out. Malformed HTML is read
// the way a browser reads it.
PageText extractPageText(std::string_view bytes);

// The text of a page by one linear pass without the parser: text between
// tags, every tag a break, without comments, scripts and styles. For a page
// the parser failed on.
PageText extractPlainText(std::string_view bytes);

}  // namespace pv::search
