// The one place that talks to the system's converter (iconv).

#include "codepage.h"

#include "text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace pv {

namespace {

const std::string kUtf8 = "UTF-8";
const char* const kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string upper(std::string_view name) {
    std::string out;
    for (char c : name) {
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Opening a conversion allocates and looks its module up, and opening a
// container converts every text field: each thread keeps those it used (a
// few code pages, so none is closed before the thread ends).
class OpenConversions {
public:
    ~OpenConversions() {
        for (const Open& o : open_) close(o.cd);
    }
    iconv_t get(const std::string& to, const std::string& from) {
        for (const Open& o : open_) {
            if (o.to == to && o.from == from) return o.cd;
        }
        open_.push_back({to, from, iconv_open(to.c_str(), from.c_str())});
        return open_.back().cd;
    }

private:
    static void close(iconv_t cd) {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    struct Open {
        std::string to, from;
        iconv_t cd;
    };
    std::vector<Open> open_;
};

// One conversion between two encodings. On a sequence the source does not
// define, or a character the target lacks, it stops and says where. At most
// one per pair of encodings is in use on a thread at a time.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) {
        thread_local OpenConversions conversions;
        cd_ = conversions.get(to, from);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts text from *pos on, appending to out. True when all of it was
    // converted; else *pos is the offset of the first byte that was not.
    bool run(std::string_view text, std::size_t* pos, std::string* out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data()) + *pos;
        std::size_t inLeft = text.size() - *pos;
        char buffer[1024];
        for (;;) {
            char* o = buffer;
            std::size_t oLeft = sizeof buffer;
            const std::size_t r = inLeft == 0 ? iconv(cd_, nullptr, nullptr, &o, &oLeft)
                                              : iconv(cd_, &in, &inLeft, &o, &oLeft);
            const int error = errno;
            out->append(buffer, static_cast<std::size_t>(o - buffer));
            *pos = static_cast<std::size_t>(in - text.data());
            if (r != static_cast<std::size_t>(-1)) {
                if (inLeft == 0) {
                    // Shift states end here; nothing more is read.
                    o = buffer;
                    oLeft = sizeof buffer;
                    iconv(cd_, nullptr, nullptr, &o, &oLeft);
                    out->append(buffer, static_cast<std::size_t>(o - buffer));
                    return true;
                }
                continue;
            }
            if (error == E2BIG) continue;
            return false;  // EILSEQ, or EINVAL: a sequence cut off at the end
        }
    }

private:
    iconv_t cd_;
};

bool convertible(const std::string& codePage) {
    Converter in(kUtf8, codePage);
    Converter out(codePage, kUtf8);
    if (!in.valid() || !out.valid()) return false;
    // Paths and separators are ASCII in every text of a container: a code page
    // that writes them otherwise (UTF-16, EBCDIC, a yen for "\") cannot be used.
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c) ascii += c;
    std::string encoded;
    std::size_t pos = 0;
    return out.run(ascii, &pos, &encoded) && encoded == ascii;
}

}  // namespace

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string legacyCodePageForLanguage(std::string_view language) {
    // Chinese Windows writes code page 936; GB18030 reads all of it and more.
    const std::string code = upper(language.substr(0, 2));
    return code == "ZH" &&
                   (language.size() == 2 || !std::isalpha(static_cast<unsigned char>(language[2])))
               ? "GB18030"
               : kDefaultLegacyCodePage;
}

std::string canonicalCodePage(std::string_view given) {
    std::string name = upper(given);
    if (name == "UTF-8" || name == "UTF8" || name == "65001") return kUtf8;
    if (!name.empty() &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        name = "CP" + name;  // Windows numbers: 936, 950, 932, 1252, ...
    }
    // Windows reads 0x5C as "\" where plain Shift-JIS has a yen sign.
    if (name == "SHIFT_JIS" || name == "SHIFT-JIS" || name == "SJIS" || name == "MS932" ||
        name == "WINDOWS-31J") {
        name = "CP932";
    }
    if (name.empty() || !convertible(name)) return {};
    return name;
}

std::shared_ptr<const TextCodec> TextCodec::make(const std::string& codePage) {
    if (codePage != kUtf8 && !convertible(codePage)) return nullptr;
    std::shared_ptr<TextCodec> codec(new TextCodec(codePage));
    std::string one;
    codec->multiByte_ = codePage != kUtf8 && codec->encode("\u4E00", &one);  // a CJK character
    return codec;
}

TextCodec::Source TextCodec::sourceOf(std::string_view bytes) const {
    if (isAscii(bytes)) return Source::ascii;
    if (!isUtf8(bytes)) return Source::codePage;
    if (!multiByte_) return Source::utf8;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes.substr(i));
        if (length >= 3) return Source::utf8;
        i += length;
    }
    bool ok = false;
    decodeCodePage(bytes, &ok);
    return ok ? Source::codePage : Source::utf8;
}

std::string TextCodec::decode(std::string_view bytes, bool* ok) const {
    if (sourceOf(bytes) != Source::codePage) {
        if (ok) *ok = true;
        return std::string(bytes);
    }
    return decodeCodePage(bytes, ok);
}

std::string TextCodec::decodeCodePage(std::string_view bytes, bool* ok) const {
    if (ok) *ok = true;
    std::string out;
    if (codePage_ == kUtf8) {
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t length = static_cast<unsigned char>(bytes[i]) < 0x80
                                           ? 1
                                           : utf8SequenceLength(bytes.substr(i));
            if (length == 0) {
                out += kReplacement;
                if (ok) *ok = false;
                ++i;
            } else {
                out.append(bytes.substr(i, length));
                i += length;
            }
        }
        return out;
    }
    Converter converter(kUtf8, codePage_);
    std::size_t pos = 0;
    while (!converter.run(bytes, &pos, &out)) {
        // A byte the code page does not define is kept as it is, not UTF-8
        // on its own: two texts that differ only there stay apart, as names
        // with bytes that are not UTF-8 do in a UTF-8 container, and the
        // command line gives it the same escaped form. (Below 0x80 it would
        // read as a character, so it becomes U+FFFD.)
        const unsigned char b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            out += kReplacement;
        } else {
            out += static_cast<char>(b);
        }
        if (ok) *ok = false;
        ++pos;
    }
    return out;
}

bool TextCodec::encode(std::string_view utf8, std::string* out, std::string* bad) const {
    out->clear();
    if (codePage_ == kUtf8 || isAscii(utf8)) {
        *out = std::string(utf8);
        return true;
    }
    Converter converter(codePage_, kUtf8);
    std::size_t pos = 0;
    std::size_t firstKept = std::string_view::npos;
    while (!converter.run(utf8, &pos, out)) {
        // A byte that is not UTF-8 is what decoding keeps of a byte the code
        // page does not define: it goes back as it came, so a name holding
        // one can be moved or renamed along with its folder.
        if (pos < utf8.size() && static_cast<unsigned char>(utf8[pos]) >= 0x80 &&
            utf8SequenceLength(utf8.substr(pos)) == 0) {
            if (firstKept == std::string_view::npos) firstKept = pos;
            *out += utf8[pos++];
            continue;
        }
        if (bad && pos >= utf8.size()) {
            bad->clear();
        } else if (bad) {
            const std::size_t length = utf8SequenceLength(utf8.substr(pos));
            *bad = std::string(utf8.substr(pos, length == 0 ? 1 : length));
        }
        return false;
    }
    // Only where the bytes read back as the same text: the code page may
    // join such a byte to its neighbour into another character, and then the
    // text would name something else.
    if (firstKept != std::string_view::npos && decodeCodePage(*out) != utf8) {
        if (bad) *bad = std::string(utf8.substr(firstKept, 1));
        return false;
    }
    return true;
}

std::string TextCodec::encodeLossy(std::string_view utf8) const {
    std::string out;
    if (encode(utf8, &out)) return out;
    out.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t sequence = utf8SequenceLength(utf8.substr(i));
        const std::size_t length = sequence == 0 ? 1 : sequence;
        std::string one;
        out += encode(utf8.substr(i, length), &one) ? one : "?";
        i += length;
    }
    return out;
}

}  // namespace pv
