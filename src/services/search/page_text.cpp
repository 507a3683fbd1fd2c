#include "services/search/page_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <gumbo.h>
#include <iconv.h>
#include <iterator>
#include <memory>
#include <uchardet.h>
#include <vector>

namespace pv::search {
namespace {

// How far into a page a <meta> declaration is looked for; browsers look at
// the first 1024 bytes, saved pages sometimes carry long comments first.
constexpr std::size_t kMetaScan = 4096;
// How many bytes detection looks at: enough to tell GBK from Big5 or Latin.
constexpr std::size_t kDetectBytes = 64 * 1024;
// The two encodings decoded here rather than by iconv.
constexpr const char* kReplacement = "REPLACEMENT";
constexpr const char* kUserDefined = "X-USER-DEFINED";

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    while (i < s.size()) {
        const unsigned char c = p[i];
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size() || (p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

// The encodings of the Encoding Standard that a page's label may name, with
// the name iconv decodes each by (empty for the two decoded here).
struct Encoding {
    const char* name;
    const char* iconvName;
    std::vector<const char*> labels;
};

const std::vector<Encoding>& encodings() {
    static const std::vector<Encoding> table = {
        {"UTF-8",
         "UTF-8",
         {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8",
          "x-unicode20utf8"}},
        {"IBM866", "IBM866", {"866", "cp866", "csibm866", "ibm866"}},
        {"ISO-8859-2",
         "ISO-8859-2",
         {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
          "iso_8859-2:1987", "l2", "latin2"}},
        {"ISO-8859-3",
         "ISO-8859-3",
         {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
          "iso_8859-3:1988", "l3", "latin3"}},
        {"ISO-8859-4",
         "ISO-8859-4",
         {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
          "iso_8859-4:1988", "l4", "latin4"}},
        {"ISO-8859-5",
         "ISO-8859-5",
         {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
          "iso_8859-5", "iso_8859-5:1988"}},
        {"ISO-8859-6",
         "ISO-8859-6",
         {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
          "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
          "iso_8859-6", "iso_8859-6:1987"}},
        {"ISO-8859-7",
         "ISO-8859-7",
         {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
          "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
        {"ISO-8859-8",
         "ISO-8859-8",
         {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
          "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
        {"ISO-8859-8-I", "ISO-8859-8", {"csiso88598i", "iso-8859-8-i", "logical"}},
        {"ISO-8859-10",
         "ISO-8859-10",
         {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
        {"ISO-8859-13", "ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
        {"ISO-8859-14", "ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
        {"ISO-8859-15",
         "ISO-8859-15",
         {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
        {"ISO-8859-16", "ISO-8859-16", {"iso-8859-16"}},
        {"KOI8-R", "KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
        {"KOI8-U", "KOI8-RU", {"koi8-ru", "koi8-u"}},
        {"macintosh", "MACINTOSH", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
        {"windows-874",
         "WINDOWS-874",
         {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
        {"windows-1250", "WINDOWS-1250", {"cp1250", "windows-1250", "x-cp1250"}},
        {"windows-1251", "WINDOWS-1251", {"cp1251", "windows-1251", "x-cp1251"}},
        {"windows-1252",
         "WINDOWS-1252",
         {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
          "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
          "us-ascii", "windows-1252", "x-cp1252"}},
        {"windows-1253", "WINDOWS-1253", {"cp1253", "windows-1253", "x-cp1253"}},
        {"windows-1254",
         "WINDOWS-1254",
         {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599",
          "iso_8859-9", "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
        {"windows-1255", "WINDOWS-1255", {"cp1255", "windows-1255", "x-cp1255"}},
        {"windows-1256", "WINDOWS-1256", {"cp1256", "windows-1256", "x-cp1256"}},
        {"windows-1257", "WINDOWS-1257", {"cp1257", "windows-1257", "x-cp1257"}},
        {"windows-1258", "WINDOWS-1258", {"cp1258", "windows-1258", "x-cp1258"}},
        {"x-mac-cyrillic", "MAC-CYRILLIC", {"x-mac-cyrillic", "x-mac-ukrainian"}},
        {"GBK",
         "GB18030",
         {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
          "iso-ir-58", "x-gbk"}},
        {"gb18030", "GB18030", {"gb18030"}},
        {"Big5", "BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {"EUC-JP", "EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
        {"ISO-2022-JP", "ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
        {"Shift_JIS",
         "CP932",
         {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
          "x-sjis"}},
        {"EUC-KR",
         "CP949",
         {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
          "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
        {"replacement",
         kReplacement,
         {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr",
          "replacement"}},
        {"UTF-16BE", "UTF-16BE", {"unicodefffe", "utf-16be"}},
        {"UTF-16LE",
         "UTF-16LE",
         {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
        {"x-user-defined", kUserDefined, {"x-user-defined"}},
    };
    return table;
}

// The encoding a label names, ASCII blanks around it and letter case aside;
// null for a label the standard does not know (utf-7, utf-32, ...).
const Encoding* encodingForLabel(std::string_view label) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    };
    while (!label.empty() && blank(label.front())) label.remove_prefix(1);
    while (!label.empty() && blank(label.back())) label.remove_suffix(1);
    const std::string wanted = lowered(label);
    for (const Encoding& e : encodings()) {
        for (const char* l : e.labels) {
            if (wanted == l) return &e;
        }
    }
    return nullptr;
}

// The iconv name of what a <meta> declaration names, as a browser reads it:
// a 16-bit encoding is UTF-8 (the bytes were found as ASCII), x-user-defined
// is windows-1252. Empty for an unknown label, which is ignored.
std::string declaredCharset(std::string_view label) {
    const Encoding* e = encodingForLabel(label);
    if (!e) return {};
    const std::string name = e->name;
    if (name == "UTF-16BE" || name == "UTF-16LE") return "UTF-8";
    if (name == "x-user-defined") return "WINDOWS-1252";
    return e->iconvName;
}

// The iconv name of what detection guessed; only encodings a browser's own
// detection may choose, never a 16-bit one, x-user-defined or replacement.
std::string detectedCharset(std::string name) {
    name = lowered(name);
    if (name == "mac-cyrillic" || name == "maccyrillic") name = "x-mac-cyrillic";
    const Encoding* e = encodingForLabel(name);
    if (!e) return {};
    const std::string_view canonical = e->name;
    if (canonical == "UTF-16BE" || canonical == "UTF-16LE" || canonical == "replacement" ||
        canonical == "x-user-defined") {
        return {};
    }
    return e->iconvName;
}

bool iconvKnows(const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

bool isLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' ||
           c == '.';
}

// The charset a <meta> tag in the first bytes names, lower-case; empty when none does.
std::string metaCharset(std::string_view bytes) {
    const std::string head = lowered(bytes.substr(0, std::min(bytes.size(), kMetaScan)));
    std::size_t at = 0;
    while ((at = head.find("<meta", at)) != std::string::npos) {
        const std::size_t end = head.find('>', at);
        const std::string_view tag(head.data() + at,
                                   (end == std::string::npos ? head.size() : end) - at);
        at += 5;
        std::size_t c = tag.find("charset");
        while (c != std::string_view::npos) {
            std::size_t i = c + 7;
            while (i < tag.size() &&
                   (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r'))
                ++i;
            if (i < tag.size() && tag[i] == '=') {
                ++i;
                while (i < tag.size() && (tag[i] == ' ' || tag[i] == '"' || tag[i] == '\'')) ++i;
                std::size_t j = i;
                while (j < tag.size() && isLabelChar(tag[j])) ++j;
                if (j > i) return std::string(tag.substr(i, j - i));
            }
            c = tag.find("charset", c + 7);
        }
    }
    return {};
}

std::string detectCharset(std::string_view bytes) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> ud(uchardet_new(),
                                                                                uchardet_delete);
    if (!ud) return {};
    const std::string_view sample = bytes.substr(0, std::min(bytes.size(), kDetectBytes));
    if (uchardet_handle_data(ud.get(), sample.data(), sample.size()) != 0) return {};
    uchardet_data_end(ud.get());
    const char* name = uchardet_get_charset(ud.get());
    return name ? std::string(name) : std::string();
}

// The parser looks through its stack of open elements for many tags, so its
// work grows with the nesting at each tag: a page of many thousands of nested
// or never-closed tags would take time growing with the square of its size.
// The page is read without the parser when elements may nest deeper than
// kMaxNesting, or when the parser's work, counted as the depth of the open
// elements at every tag and the square of the tag's attributes (each is
// compared with those before it), would pass kParserWorkPerByte for each byte
// (and kParserWorkSlack besides): then the work stays linear in the page's size.
constexpr std::size_t kMaxNesting = 2000;
constexpr std::size_t kParserWorkPerByte = 16;
constexpr std::size_t kParserWorkSlack = std::size_t{1} << 20;
// How far down the open elements an end tag's element is looked for; one not
// found so near is taken as still open, which only ever overestimates.
constexpr std::size_t kEndTagLookBack = 16;

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string tagNameAt(std::string_view html, std::size_t at) {
    std::size_t end = at;
    while (end < html.size() && isNameChar(html[end])) ++end;
    return lowered(html.substr(at, end - at));
}

// Elements that never hold others or close by themselves: they do not deepen
// the page.
bool opensNoLevel(const std::string& name) {
    static const char* const names[] = {
        "area",   "base",     "br",       "col",     "embed", "hr",    "img",   "input", "link",
        "meta",   "param",    "source",   "track",   "wbr",   "p",     "li",    "dt",    "dd",
        "option", "optgroup", "tr",       "td",      "th",    "tbody", "thead", "tfoot", "colgroup",
        "rt",     "rp",       "basefont", "bgsound", "frame", "keygen"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Elements whose content is text, not tags, up to their end tag.
bool isRawText(const std::string& name) {
    return name == "script" || name == "style" || name == "textarea" || name == "title" ||
           name == "xmp" || name == "iframe" || name == "noembed" || name == "noframes";
}

// Where the end tag of a raw-text element starts, in any letter case. Looked
// for in place: a page of many scripts is read once, not once per script.
std::size_t skipRawText(std::string_view html, std::size_t from, const std::string& name) {
    for (std::size_t at = html.find("</", from); at != std::string_view::npos;
         at = html.find("</", at + 2)) {
        const std::string_view candidate = html.substr(at + 2, name.size());
        const std::size_t after = at + 2 + name.size();
        if (candidate.size() == name.size() &&
            std::equal(candidate.begin(), candidate.end(), name.begin(),
                       [](char a, char b) { return lower(a) == b; }) &&
            (after >= html.size() || !isNameChar(html[after]))) {
            return at;
        }
    }
    return html.size();
}

// Where the start tag opened at `at` ends (just past its ">"), read as a
// browser reads it: a ">" inside a quoted attribute value does not end it.
std::size_t tagEnd(std::string_view html, std::size_t at) {
    std::size_t i = at + 1;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '>') return i + 1;
        if (c != '=') {
            ++i;
            continue;
        }
        ++i;
        while (i < html.size() && (html[i] == ' ' || html[i] == '\t' || html[i] == '\n' ||
                                   html[i] == '\r' || html[i] == '\f')) {
            ++i;
        }
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
            const std::size_t close = html.find(html[i], i + 1);
            if (close == std::string_view::npos) return html.size();
            i = close + 1;
        }
    }
    return html.size();
}

// How many attributes the tag in html[from, to) carries, counted as names
// begun outside quoted values: the parser compares each attribute of a tag
// with those before it.
std::size_t attributesIn(std::string_view html, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    bool inName = true;  // the tag's own name comes first
    for (std::size_t i = from + 1; i < to; ++i) {
        const char c = html[i];
        if (c == '"' || c == '\'') {
            const std::size_t close = html.find(c, i + 1);
            i = close == std::string_view::npos || close >= to ? to : close;
            inName = false;
            continue;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
                           c == '/' || c == '>' || c == '=';
        if (blank) {
            inName = false;
        } else if (!inName) {
            ++count;
            inName = true;
        }
    }
    return count;
}

// The page without the contents of its scripts and styles and without its
// comments, which the reader never sees: on saved pages they are often half
// the bytes, and the parser need not read them. Counts in *work what the
// parser would do with the rest, generously (see kMaxNesting), and tells
// whether that is too much for it.
std::string withoutHiddenParts(std::string_view html, bool* tooMuch, std::size_t* work) {
    *tooMuch = false;
    *work = 0;
    std::string out;
    out.reserve(html.size());
    // The elements taken as open. An end tag closes only an element of its
    // name near the top, with those above it: an end tag of something not
    // open (</b> after <div>) closes nothing, as in the parser.
    std::vector<std::string> open;
    std::size_t htmlAttributes = 0;
    std::size_t bodyAttributes = 0;
    const std::size_t budget = kParserWorkPerByte * html.size() + kParserWorkSlack;
    std::size_t copied = 0;  // html before this is in out or left out
    std::size_t i = html.find('<');
    while (i != std::string_view::npos && i + 1 < html.size()) {
        if (html.substr(i).starts_with("<!--")) {
            out.append(html.substr(copied, i - copied));
            const std::size_t end = html.find("-->", i + 4);
            copied = end == std::string_view::npos ? html.size() : end + 3;
            i = copied;
        } else if (html[i + 1] == '/') {
            const std::string name = tagNameAt(html, i + 2);
            const std::size_t end = tagEnd(html, i);
            const std::size_t attributes = attributesIn(html, i, end);
            *work += open.size() + 1 + attributes * attributes;
            if (!name.empty() && !opensNoLevel(name)) {
                const std::size_t lowest =
                    open.size() > kEndTagLookBack ? open.size() - kEndTagLookBack : 0;
                for (std::size_t k = open.size(); k > lowest; --k) {
                    if (open[k - 1] == name) {
                        open.resize(k - 1);
                        break;
                    }
                }
            }
            i = name.empty() ? i + 1 : end;
        } else if (isNameChar(html[i + 1])) {
            std::string name = tagNameAt(html, i + 1);
            const std::size_t contentStart = tagEnd(html, i);
            const std::size_t attributes = attributesIn(html, i, contentStart);
            *work += open.size() + 1 + attributes * attributes;
            // Every <html> and <body> adds its attributes to the one element,
            // each compared with those it holds.
            if (name == "html" || name == "body") {
                std::size_t& held = name == "html" ? htmlAttributes : bodyAttributes;
                *work += attributes * held;
                held += attributes;
            }
            if (isRawText(name)) {
                const std::size_t contentEnd = skipRawText(html, contentStart, name);
                if (name == "script" || name == "style") {
                    out.append(html.substr(copied, contentStart - copied));
                    copied = contentEnd;
                }
                i = contentEnd;
            } else {
                if (!opensNoLevel(name)) {
                    open.push_back(std::move(name));
                    if (open.size() > kMaxNesting) *tooMuch = true;
                }
                i = contentStart;
            }
        } else {
            ++i;
        }
        if (*work > budget) *tooMuch = true;
        if (*tooMuch || i >= html.size()) break;
        i = html.find('<', i);
    }
    if (*tooMuch) {
        // The plain pass reads the page itself; only the comments and hidden
        // parts met so far are out of this copy.
        out.append(html.substr(copied));
        return out;
    }
    if (copied < html.size()) out.append(html.substr(copied));
    return out;
}

// Appends text with character references decoded.
void appendDecoded(std::string_view text, std::string* out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out->push_back(text[i]);
            continue;
        }
        // Looked for nearby only: a page of many "&" stays linear.
        const std::size_t semi = text.substr(0, std::min(text.size(), i + 12)).find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) {
            out->push_back('&');
            continue;
        }
        const std::string name(text.substr(i + 1, semi - i - 1));
        std::uint32_t cp = 0;
        if (name == "amp")
            cp = '&';
        else if (name == "lt")
            cp = '<';
        else if (name == "gt")
            cp = '>';
        else if (name == "quot")
            cp = '"';
        else if (name == "apos")
            cp = '\'';
        else if (name == "nbsp")
            cp = ' ';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hexa = name[1] == 'x' || name[1] == 'X';
            cp = static_cast<std::uint32_t>(
                std::strtoul(name.c_str() + (hexa ? 2 : 1), nullptr, hexa ? 16 : 10));
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out->push_back('&');
            continue;
        }
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        i = semi;
    }
}

void collapseInto(std::string_view text, std::string* out, std::size_t cap) {
    for (const char c : text) {
        if (out->size() >= cap) return;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (!out->empty() && out->back() != ' ' && out->back() != '\n') out->push_back(' ');
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            out->push_back(c);
        }
    }
}

// Reads a page too deeply nested for the parser in one linear pass: text
// between tags, without comments, scripts and styles, every tag a break.
void readPlainly(std::string_view html, PageText* page) {
    std::string pending;
    auto flush = [&](bool block) {
        std::string decoded;
        appendDecoded(pending, &decoded);
        collapseInto(decoded, &page->body, kMaxPageText);
        pending.clear();
        if (block && !page->body.empty() && page->body.back() != '\n') {
            while (!page->body.empty() && page->body.back() == ' ') page->body.pop_back();
            page->body.push_back('\n');
        }
    };
    std::size_t i = 0;
    while (i < html.size() && page->body.size() < kMaxPageText) {
        if (html[i] != '<') {
            pending.push_back(html[i++]);
            continue;
        }
        if (html.substr(i).starts_with("<!--")) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        const std::string name = tagNameAt(html, i + (closing ? 2 : 1));
        const std::size_t gt = html.find('>', i);
        const std::size_t after = gt == std::string_view::npos ? html.size() : gt + 1;
        if (name.empty() && !closing && (i + 1 >= html.size() || html[i + 1] != '!')) {
            pending.push_back(html[i++]);  // a lone "<" is text
            continue;
        }
        flush(true);
        i = after;
        if (closing) continue;
        if (isRawText(name) || name == "noscript" || name == "template") {
            const std::size_t end = skipRawText(html, i, name);
            if (name == "title" && page->title.empty()) {
                std::string decoded;
                appendDecoded(html.substr(i, end - i), &decoded);
                collapseInto(decoded, &page->title, 1024);
                while (!page->title.empty() && page->title.back() == ' ') page->title.pop_back();
            } else if (name == "textarea") {
                continue;
            }
            i = end;
        }
    }
    flush(false);
    while (!page->body.empty() && (page->body.back() == ' ' || page->body.back() == '\n')) {
        page->body.pop_back();
    }
}

void appendReplacement(std::string* out) {
    out->append("\xEF\xBF\xBD");
}

// Collects the visible text of the tree without recursion, so that a page of
// deeply nested tags cannot exhaust the stack.
class TextCollector {
public:
    explicit TextCollector(PageText* page) : page_(page) {}

    void run(const GumboNode* root) {
        std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
        while (!stack.empty() && page_->body.size() < kMaxPageText) {
            auto& [node, next] = stack.back();
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) {
                if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA ||
                    node->type == GUMBO_NODE_WHITESPACE) {
                    addText(node->v.text.text, &page_->body, kMaxPageText);
                }
                stack.pop_back();
                continue;
            }
            const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT
                                              ? node->v.document.children
                                              : node->v.element.children;
            if (next == 0 && node->type == GUMBO_NODE_ELEMENT) {
                const GumboTag tag = node->v.element.tag;
                if (tag == GUMBO_TAG_TITLE) {
                    if (page_->title.empty()) collectTitle(node);
                    stack.pop_back();
                    continue;
                }
                if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE ||
                    tag == GUMBO_TAG_NOSCRIPT || tag == GUMBO_TAG_TEMPLATE ||
                    tag == GUMBO_TAG_HEAD) {
                    // The head holds nothing a reader sees but the title.
                    if (tag == GUMBO_TAG_HEAD) findTitle(node);
                    stack.pop_back();
                    continue;
                }
                if (!isInline(tag)) breakText();
            }
            if (next < children.length) {
                const auto* child = static_cast<const GumboNode*>(children.data[next]);
                ++next;
                stack.emplace_back(child, 0);
            } else {
                if (node->type == GUMBO_NODE_ELEMENT && !isInline(node->v.element.tag)) {
                    breakText();
                }
                stack.pop_back();
            }
        }
        trimEnd(&page_->body);
    }

private:
    static bool isInline(GumboTag tag) {
        switch (tag) {
            case GUMBO_TAG_A:
            case GUMBO_TAG_ABBR:
            case GUMBO_TAG_B:
            case GUMBO_TAG_BDI:
            case GUMBO_TAG_BDO:
            case GUMBO_TAG_CITE:
            case GUMBO_TAG_CODE:
            case GUMBO_TAG_DATA:
            case GUMBO_TAG_DFN:
            case GUMBO_TAG_EM:
            case GUMBO_TAG_FONT:
            case GUMBO_TAG_I:
            case GUMBO_TAG_KBD:
            case GUMBO_TAG_MARK:
            case GUMBO_TAG_Q:
            case GUMBO_TAG_RP:
            case GUMBO_TAG_RT:
            case GUMBO_TAG_RUBY:
            case GUMBO_TAG_S:
            case GUMBO_TAG_SAMP:
            case GUMBO_TAG_SMALL:
            case GUMBO_TAG_SPAN:
            case GUMBO_TAG_STRONG:
            case GUMBO_TAG_SUB:
            case GUMBO_TAG_SUP:
            case GUMBO_TAG_TIME:
            case GUMBO_TAG_TT:
            case GUMBO_TAG_U:
            case GUMBO_TAG_VAR:
            case GUMBO_TAG_BIG:
            case GUMBO_TAG_STRIKE:
            case GUMBO_TAG_NOBR:
            case GUMBO_TAG_INS:
            case GUMBO_TAG_DEL:
            case GUMBO_TAG_LABEL:
                return true;
            default:
                return false;
        }
    }

    // Blanks of any kind become one space; a block's end becomes a line break.
    static void addText(const char* text, std::string* out, std::size_t cap) {
        for (const char* p = text; *p && out->size() < cap; ++p) {
            const char c = *p;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                if (!out->empty() && out->back() != ' ' && out->back() != '\n') out->push_back(' ');
            } else if (static_cast<unsigned char>(c) < 0x20) {
                continue;
            } else {
                out->push_back(c);
            }
        }
    }

    void breakText() {
        std::string& body = page_->body;
        trimEnd(&body);
        if (!body.empty() && body.back() != '\n') body.push_back('\n');
    }

    static void trimEnd(std::string* s) {
        while (!s->empty() && s->back() == ' ') s->pop_back();
    }

    void findTitle(const GumboNode* head) {
        const GumboVector& children = head->v.element.children;
        for (unsigned i = 0; i < children.length && page_->title.empty(); ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_TITLE) {
                collectTitle(child);
            }
        }
    }

    void collectTitle(const GumboNode* title) {
        const GumboVector& children = title->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
                addText(child->v.text.text, &page_->title, 1024);
            }
        }
        trimEnd(&page_->title);
    }

    PageText* page_;
};

}  // namespace

std::string pageCharset(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return "UTF-8";
    if (bytes.starts_with("\xFF\xFE")) return "UTF-16LE";
    if (bytes.starts_with("\xFE\xFF")) return "UTF-16BE";
    const std::string declared = declaredCharset(metaCharset(bytes));
    if (!declared.empty() && (declared == kReplacement || iconvKnows(declared))) return declared;
    if (isValidUtf8(bytes)) return "UTF-8";
    const std::string detected = detectedCharset(detectCharset(bytes));
    if (!detected.empty() && iconvKnows(detected)) return detected;
    // Neither UTF-8 nor recognised: pages saved on Chinese systems are the likeliest.
    return "GB18030";
}

std::string toUtf8(std::string_view bytes, const std::string& charset) {
    // Most pages are UTF-8 already: only checked, not converted.
    if (charset == "UTF-8" && isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // The whole page is one replacement character: what a browser shows of
    // an encoding it refuses to decode.
    if (charset == kReplacement) return bytes.empty() ? std::string() : "\xEF\xBF\xBD";
    if (charset == kUserDefined) {
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                out.push_back(c);
            } else {
                const std::uint32_t cp = 0xF780 + (b - 0x80);
                out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            }
        }
        return out;
    }
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    out.reserve(bytes.size() + bytes.size() / 2);
    char buffer[16384];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            // A sequence the charset does not hold, or one cut off at the end.
            appendReplacement(&out);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

namespace {

// The page's bytes as UTF-8, without a byte order mark.
std::string decodedPage(std::string_view bytes, PageText* page) {
    page->charset = pageCharset(bytes);
    std::string_view content = bytes;
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    return toUtf8(content, page->charset);
}

}  // namespace

PageText extractPageText(std::string_view bytes) {
    PageText page;
    const std::string utf8 = decodedPage(bytes, &page);
    bool tooMuch = false;
    const std::string light = withoutHiddenParts(utf8, &tooMuch, &page.parserWork);
    if (tooMuch) {
        // The parser is not run at all.
        page.parserWork = 0;
        page.plain = true;
        readPlainly(light, &page);
        return page;
    }
    GumboOptions options = kGumboDefaultOptions;
    // Parse errors are only counted here; keeping them all costs memory on bad pages.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, light.data(), light.size());
    if (!output) return page;
    TextCollector(&page).run(output->document);
    gumbo_destroy_output(&options, output);
    return page;
}

PageText extractPlainText(std::string_view bytes) {
    PageText page;
    page.plain = true;
    readPlainly(decodedPage(bytes, &page), &page);
    return page;
}

}  // namespace pv::search
