/*
 * Builds small web pages in memory, passes them to pageCharset and extractPageText, and checks the
 * charset chosen, the title and the body text. Pages are raw bytes: the markup is ASCII and encode
 * puts the words into the charset under test, so one string can mix both. Most tests walk a table
 * of cases and look for words that must be in the body or must not be, while the plain pass is
 * compared as a whole. The last groups use very large or badly nested pages and check limits on
 * output size and on the parser work reported with the result.
 */
#include "services/search/page_text.h"

#include <functional>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>

namespace {

using pv::search::extractPageText;
using pv::search::pageCharset;

// The UTF-8 text in another charset, as a page saved there holds it.
std::string encode(const std::string& utf8, const char* charset) {
    // iconv_open takes the target charset first and the source second. It returns -1 cast to a
    // pointer, not null, when it does not know the pair.
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Four output bytes for each input byte plus four spare leave room for the widest growth here.
    // In UTF-16LE, for example, an ASCII byte becomes two bytes.
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t oLeft = out.size();
    // iconv moves both pointers and lowers both counts as it goes, so oLeft afterwards holds the
    // unused part of the buffer. A result of -1 means that some input could not be converted.
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &oLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // Cuts off the unused zero bytes, which would otherwise become part of the page.
    out.resize(out.size() - oLeft);
    return out;
}

const std::string kChinese = "北京的秋天很美，我们在故宫里走了一整天，看了很多古老的建筑。";

TEST(PageCharsetTest, DeclarationThenContentDecidesAndChineseComesOutReadable) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string charset;
    };
    // GBK leaves ASCII bytes as they are, so these bytes can be joined to plain ASCII tags and
    // still make one valid GBK page. The expected name is GB18030, which extends GBK and decodes
    // the same bytes.
    const std::string gbk = encode(kChinese, "GBK");
    // A byte order mark is put in front before conversion to UTF-16LE, so it comes out as FF FE.
    // The long comment pushes the meta tag past the first 2000 bytes, so a search of only the
    // opening kilobyte would miss it.
    const Case cases[] = {
        {"utf-8 byte order mark", "\xEF\xBB\xBF<p>" + kChinese + "</p>", "UTF-8"},
        {"utf-16le byte order mark", encode("\xEF\xBB\xBF<p>" + kChinese + "</p>", "UTF-16LE"),
         "UTF-16LE"},
        {"meta charset gbk", "<html><head><meta charset=\"gbk\"></head><body>" + gbk, "GB18030"},
        {"http-equiv gb2312",
         "<HTML><HEAD><META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=GB2312'>"
         "</HEAD><BODY>" +
             gbk,
         "GB18030"},
        {"meta after a long comment",
         "<!--" + std::string(2000, '-') + "--><meta charset=utf-8><p>" + kChinese, "UTF-8"},
        {"no declaration, utf-8", "<p>" + kChinese + "</p>", "UTF-8"},
        {"no declaration, gbk", "<p>" + gbk + gbk + "</p>", "GB18030"},
        {"a page that says utf-16 is read as bytes", "<meta charset=utf-16><p>" + kChinese,
         "UTF-8"},
        {"an unknown label falls back to the bytes", "<meta charset=x-nonsense><p>" + kChinese,
         "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pageCharset(c.bytes), c.charset);
        // The needle is the whole sentence in UTF-8, so one wrongly decoded character anywhere in
        // it fails the case.
        EXPECT_NE(extractPageText(c.bytes).body.find(kChinese), std::string::npos)
            << extractPageText(c.bytes).body;
    }
}

TEST(PageTextTest, KeepsWhatAReaderSeesAndTheTitleApart) {
    // Each part that must stay out of the body holds a word beginning with "secret", so a single
    // search covers style, scripts, comment, noscript and template alike.
    const std::string html =
        "<!DOCTYPE html><html><head><title> Trip  to\nRome </title>"
        "<style>body { colour: secretstyle }</style>"
        "<script>var secretscript = 1;</script></head>"
        "<body><!-- secretcomment --><h1>Day one</h1><p>We saw the <b>Colos</b>seum.</p>"
        "<script type='text/javascript'>document.write('secretwrite')</script>"
        "<noscript>secretnoscript</noscript><template>secrettemplate</template>"
        "<div>first</div><div>second</div><p>北<span>京</span></p>"
        "<p>a &amp; b &lt;c&gt;</p></body></html>";
    const auto page = extractPageText(html);
    // Blanks at the ends go, and each run of blanks or line breaks inside becomes one space.
    EXPECT_EQ(page.title, "Trip to Rome");
    // "Trip" is in the title only, so finding it here would mean that the title had leaked into
    // the body.
    for (const char* hidden : {"secret", "colour", "Trip"}) {
        EXPECT_EQ(page.body.find(hidden), std::string::npos) << hidden << " in " << page.body;
    }
    // Inline tags do not split a word, blocks do.
    for (const char* seen : {"Day one", "Colosseum.", "北京", "a & b <c>"}) {
        EXPECT_NE(page.body.find(seen), std::string::npos) << seen << " not in " << page.body;
    }
    EXPECT_EQ(page.body.find("firstsecond"), std::string::npos) << page.body;
}

TEST(PageTextTest, MalformedAndHostilePagesGiveTheirTextWithoutHarm) {
    struct Case {
        const char* what;
        std::string html;
        std::string expected;
    };
    // Every page must give its expected words, and none may show "hidden". In the cut character
    // case, four bytes are one whole three-byte character and the first byte of the next. A byte
    // that is invalid in the declared UTF-8 becomes U+FFFD, written EF BF BD.
    const Case cases[] = {
        {"unclosed tags and stray end tags", "<div><p>alpha <b>beta</div></span></td> gamma",
         "gamma"},
        {"no markup at all", "just words here", "words"},
        {"bytes that are not the declared charset",
         "<meta charset=utf-8><p>caf\xE9 \xFF\xFE ok</p>", "caf\xEF\xBF\xBD"},
        {"a cut multibyte character at the end", "<p>fine " + kChinese.substr(0, 4), "fine"},
        // Parsers slow down with the square of the nesting; such a page must
        // still be read at once, its scripts still left out.
        {"nesting far deeper than any page needs",
         [] {
             std::string s = "<title>Deep &amp; dark</title>";
             // Makes a million bytes of open blocks, none of them closed.
             for (int i = 0; i < 200000; ++i) s += "<div>";
             // The reference &#x4E2D; stands between two words without blanks and must come out as
             // its three UTF-8 bytes, which shows that references are decoded at this depth too.
             return s + "<script>hidden</script><!-- hidden -->deep&#x4E2D;word";
         }(),
         "deep\xE4\xB8\xADword"},
        {"formatting tags opened without end",
         [] {
             std::string s;
             // None of the b elements is closed, so a parser following the HTML rules must keep
             // reopening them inside the later paragraphs.
             for (int i = 0; i < 100000; ++i) s += "<b><p>x";
             return s + "boldword";
         }(),
         "boldword"},
        {"a script never closed hides the rest", "<p>seen</p><script>hidden words", "seen"},
        {"a quoted > in a script's start tag", "<script src='a>b'>hidden</script>after", "after"},
        {"script end tags in any case, a longer name not one",
         "<SCRIPT>hidden</scripts> hidden</ScRiPt >after", "after"},
        {"script-like text inside an attribute and a comment",
         "<a title=\"<script>\">linked</a><!-- <style> -->styled", "linkedstyled"},
        {"a style's text and a title kept apart", "<style>p{x:hidden}</style><title>t</title>shown",
         "shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto page = extractPageText(c.html);
        // Only the first 200 bytes are printed on failure, since some of these bodies are very
        // long.
        EXPECT_NE(page.body.find(c.expected), std::string::npos) << page.body.substr(0, 200);
        EXPECT_EQ(page.body.find("hidden"), std::string::npos);
    }
}

// The page is nearly all text, at least a mebibyte more than the limit. The lower bound of half
// the limit rules out passing by returning little or nothing.
TEST(PageTextTest, AHugePageGivesAtMostTheTextLimit) {
    std::string html = "<p>";
    while (html.size() < pv::search::kMaxPageText + (1 << 20)) html += "word ";
    const auto page = extractPageText(html);
    EXPECT_LE(page.body.size(), pv::search::kMaxPageText);
    EXPECT_GT(page.body.size(), pv::search::kMaxPageText / 2);
}

TEST(PageCharsetTest, LabelsAreReadAsBrowsersReadThem) {
    struct Case {
        const char* label;
        const char* charset;   // what the page is read as
        std::string text;      // UTF-8, stored in charset's encoding
        const char* encodeAs;  // for iconv
    };
    const std::string russian = "Москва зимой";
    const std::string korean = "서울의 겨울";
    const std::string japanese = "東京の冬～";
    const std::string hebrew = "ירושלים";
    const std::string thai = "กรุงเทพ";
    // The label and the encoding used to store the text are separate columns because they need not
    // agree: csgb2312 text is stored as GBK and read as GB18030. The euro sign in the latin1 row
    // exists in windows-1252 but not in ISO-8859-1, so that row tells the two apart.
    const Case cases[] = {
        // 16-bit labels in a page found as ASCII mean UTF-8.
        {"ucs-2", "UTF-8", kChinese, "UTF-8"},
        {"UTF-16LE", "UTF-8", kChinese, "UTF-8"},
        {"iso-10646-ucs-2", "UTF-8", kChinese, "UTF-8"},
        {"unicodefffe", "UTF-8", kChinese, "UTF-8"},
        {"x-user-defined", "WINDOWS-1252", "caf\xC3\xA9", "WINDOWS-1252"},
        {"latin1", "WINDOWS-1252", "caf\xC3\xA9 \xE2\x82\xAC", "WINDOWS-1252"},
        {"koi8", "KOI8-R", russian, "KOI8-R"},
        {"x-mac-cyrillic", "MAC-CYRILLIC", russian, "MAC-CYRILLIC"},
        {"ks_c_5601-1987", "CP949", korean, "CP949"},
        {"euc-kr", "CP949", korean, "CP949"},
        {"ms_kanji", "CP932", japanese, "CP932"},
        {"logical", "ISO-8859-8", hebrew, "ISO-8859-8"},
        {"tis-620", "WINDOWS-874", thai, "WINDOWS-874"},
        {"csgb2312", "GB18030", kChinese, "GBK"},
        {"x-x-big5", "BIG5-HKSCS", "台北的冬天", "BIG5-HKSCS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string page = std::string("<meta charset=\"") + c.label + "\"><p>" +
                                 encode(c.text, c.encodeAs) + "</p>";
        EXPECT_EQ(pageCharset(page), c.charset);
        EXPECT_NE(extractPageText(page).body.find(c.text), std::string::npos)
            << extractPageText(page).body;
    }
    // Blanks around a label and letter case do not matter.
    EXPECT_EQ(pageCharset("<meta http-equiv=content-type content='text/html; charset= KOI8-R'>"),
              "KOI8-R");
}

TEST(PageCharsetTest, AnUnknownLabelIsPassedOverAndARefusedOneShowsNothing) {
    // "+ZeVnLA-" is 日本 in UTF-7, which no browser decodes: it shows as it stands.
    const std::string utf7 = "<meta charset=utf-7><p>seen +ZeVnLA- as is</p>";
    // With the label passed over, the bytes are plain ASCII, which is valid UTF-8.
    EXPECT_EQ(pageCharset(utf7), "UTF-8");
    EXPECT_NE(extractPageText(utf7).body.find("+ZeVnLA-"), std::string::npos);
    EXPECT_EQ(extractPageText(utf7).body.find("日本"), std::string::npos);
    // An unknown label falls back to detection: GBK bytes are still read as such.
    const std::string gbk = "<meta charset=utf-32><p>" + encode(kChinese + kChinese, "GBK");
    EXPECT_EQ(pageCharset(gbk), "GB18030");
    // Encodings browsers refuse to decode give one replacement character.
    for (const char* label : {"iso-2022-kr", "hz-gb-2312", "replacement"}) {
        SCOPED_TRACE(label);
        const std::string page = std::string("<meta charset=") + label + "><p>hidden words</p>";
        EXPECT_EQ(extractPageText(page).body.find("hidden"), std::string::npos);
    }
}

TEST(PageTextTest, HostileMarkupTakesWorkLinearInThePageSize) {
    // Each pattern, repeated, once kept the parser busy for time growing with
    // the square of the page (a megabyte took a minute). The work counted is
    // bounded by the page's size; the words are still found.
    struct Case {
        const char* what;
        std::function<std::string(std::size_t n)> unit;  // the nth piece
    };
    // The inner lambda keeps only the pointer, which is sound because each argument is a string
    // literal and lives as long as the program.
    auto repeated = [](const char* unit) { return [unit](std::size_t) { return unit; }; };
    // In the attribute cases the first piece opens a tag and later ones extend it, giving "<p0 a1
    // a2" and so on, with no closing bracket until the loop below adds one.
    const Case cases[] = {
        {"opened blocks and end tags of elements never opened", repeated("<div></b>")},
        {"opened blocks and end tags of other blocks", repeated("<div></span></p>")},
        {"formatting elements each unlike the last", repeated("<b class=x><p>x")},
        {"formatting elements closed by paragraphs", repeated("<p><i id=a></p>")},
        {"tables in cells", repeated("<table><tr><td>")},
        {"closed pairs under open blocks", repeated("<div><i></i>")},
        {"references never ended", repeated("<div>&&&&&&&&&&&&")},
        {"one tag of ever more attributes",
         [](std::size_t n) { return (n == 0 ? "<p" : " a") + std::to_string(n); }},
        {"body tags adding attributes to the one body",
         [](std::size_t n) { return "<body a" + std::to_string(n) + ">"; }},
        {"html tags adding attributes to the one root",
         [](std::size_t n) { return "<html a" + std::to_string(n) + ">"; }},
        {"an end tag of ever more attributes",
         [](std::size_t n) { return (n == 0 ? "<p>x</p" : " a") + std::to_string(n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t previous = 0;
        // One and four mebibytes: the second run is there to be compared with the first.
        for (const std::size_t size : {std::size_t{1} << 20, std::size_t{4} << 20}) {
            std::string html = "<title>found title</title><p>openingword</p>";
            for (std::size_t n = 0; html.size() < size; ++n) html += c.unit(n);
            // The leading > ends the tag that the attribute patterns leave open, without which
            // closingword would be read as another attribute. After the other patterns it is
            // ordinary text.
            html += "> closingword";
            const auto page = extractPageText(html);
            EXPECT_EQ(page.title, "found title");
            EXPECT_NE(page.body.find("openingword"), std::string::npos);
            EXPECT_NE(page.body.find("closingword"), std::string::npos);
            // Counting work instead of time keeps the result independent of the machine. For the
            // one-mebibyte page the bound is about 17 million units.
            EXPECT_LE(page.parserWork, 16 * html.size() + (1 << 20)) << html.size();
            // Four times the page may cost at most five times the work plus a fixed allowance.
            // Quadratic work would grow about sixteenfold. On the first round there is nothing to
            // compare with.
            if (previous != 0) EXPECT_LE(page.parserWork, 5 * previous + (1 << 20));
            previous = page.parserWork;
        }
    }
}

TEST(PageTextTest, ThePlainPassReadsAnyPage) {
    const auto page = pv::search::extractPlainText(
        "<title>T</title><p>one</p><script>hidden</script><!-- hidden --><div>two");
    EXPECT_TRUE(page.plain);
    EXPECT_EQ(page.title, "T");
    // The exact match shows that a block boundary gives a single line break, that nothing is left
    // where the script and comment stood, and that the unclosed div still gives its text.
    EXPECT_EQ(page.body, "one\ntwo");
}

}  // namespace
