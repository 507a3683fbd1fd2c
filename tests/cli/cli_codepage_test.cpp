// Containers written on Windows, their names in a legacy code page, through
// the command line: shown, found and exported in real characters, changed in
// their own code page, recoded on request.

#include "cli_harness.h"
#include "legacy_container.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace pvtest {
namespace {

// GBK bytes of the texts of the collection below.
const LegacyTexts kGbk = {"\xC2\xC3\xD0\xD0", "\xC2\xDE\xC2\xED.htm", "\xC2\xDE\xC2\xED.files",
                          "\xCD\xBC\xC6\xAC", "\xB9\xC5\xB3\xC7",     "\xB6\xB7\xCA\xDE\xB3\xA1"};
// Lists the texts in the same order as kGbk, so an entry here and the one in the same place there
// are two encodings of one string.
const LegacyTexts kUtf8 = {"旅行", "罗马.htm", "罗马.files", "图片", "古城", "斗兽场"};

// Sets the locale variables for the tool run in this scope, and puts them back.
class LocaleEnv {
public:
    // Clears the three variables before setting any, so a null argument means "not set" and not
    // "whatever the shell running the tests had".
    LocaleEnv(const char* lcAll, const char* lang) {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // Copies the text at once, because the pointer from getenv may stop being valid when
            // the environment changes. An unset variable is kept as nullopt, apart from one set to
            // an empty text.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        if (lcAll) setenv("LC_ALL", lcAll, 1);
        if (lang) setenv("LANG", lang, 1);
    }
    // Works because the constructor pushed one value per name in the order of kNames, so saved_[i]
    // belongs to kNames[i]. A variable that was unset is unset again, since an empty value would
    // be a different environment.
    ~LocaleEnv() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }

private:
    // LC_MESSAGES has no constructor argument: it is cleared all the same, so that the caller's
    // own setting cannot sway a case.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

// Starts each test from a container whose names are GBK bytes and whose password is the one cli()
// sends by default. original_ keeps the exact bytes written, so a test can show that a command
// left the file alone or brought it back.
class CodePageCliTest : public CliTest {
protected:
    void SetUp() override {
        original_ = rawContainer("secret", legacyEntries(kGbk));
        writeFile(container(), original_);
    }
    std::string original_;
};

// Names go in and come out as UTF-8 while the file holds GBK bytes, so both the arguments and the
// results have to be converted.
TEST_F(CodePageCliTest, AGbkContainerIsListedFoundAndExportedInRealCharacters) {
    const std::string page = "旅行/罗马.htm";
    // The calls below also vary how the code page is given: a number, a name in either letter
    // case, and a value after a blank or after "=".
    EXPECT_EQ(entryNames(json({"ls", container(), "--codepage", "936"})),
              (std::set<std::string>{"旅行"}));
    EXPECT_EQ(entryNames(json({"ls", container(), "旅行", "--codepage", "GBK"})),
              (std::set<std::string>{page}));
    EXPECT_EQ(entryNames(json({"find", container(), "罗马", "--codepage=gb18030"})),
              (std::set<std::string>{page}));
    CliResult memo = cli({"memo", container(), page, "--codepage", "936"});
    EXPECT_EQ(memo.out, "斗兽场\n") << memo;
    nlohmann::json marks = json({"bookmarks", container(), "--codepage", "936"});
    // marks is not const, so a missing second bookmark would read as null and fail this comparison
    // instead of ending the test.
    EXPECT_EQ(marks["bookmarks"][1]["bookmark"], "古城");

    std::filesystem::create_directory(at("out"));
    CliResult r = cli({"export", container(), "旅行", at("out"), "--codepage", "936"});
    ASSERT_EQ(r.status, 0) << r;
    // Compares the whole tree, so a missing file, an extra one or a name left in GBK bytes on the
    // disk would each fail.
    EXPECT_EQ(filesBelow(at("out")),
              (std::map<std::string, std::string>{{"旅行/罗马.htm", "<html>page</html>"},
                                                  {"旅行/罗马.files/图片/logo.gif", "GIF89a"}}));
    // The commands above read only; not one byte of the container may differ after them.
    EXPECT_EQ(readFile(container()), original_);
}

// The rows pin down the precedence: LC_ALL beats LANG, a Chinese locale gives GB18030, the English
// one and no locale at all give WINDOWS-1252, and --codepage beats the locale.
TEST_F(CodePageCliTest, InfoTellsTheEncodingAndTheDefaultFollowsTheLocale) {
    struct Case {
        const char* lcAll;
        const char* lang;
        std::vector<std::string> flags;
        const char* encoding;
    } cases[] = {
        {"zh_CN.UTF-8", "en_US.UTF-8", {}, "GB18030"},
        {nullptr, "zh_TW.UTF-8", {}, "GB18030"},
        {nullptr, "en_GB.UTF-8", {}, "WINDOWS-1252"},
        {nullptr, nullptr, {}, "WINDOWS-1252"},
        {"zh_CN.UTF-8", nullptr, {"--codepage", "950"}, "CP950"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lang ? c.lang : "-"));
        // Has to stand before the json() call: the tool inherits the environment as it is when the
        // process starts. The end of the loop body restores it for the next row.
        LocaleEnv env(c.lcAll, c.lang);
        std::vector<std::string> args{"info", container(), "--json"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const nlohmann::json info = json(args);
        EXPECT_EQ(info["namesEncoding"], c.encoding);
        // "Detected" is false for a code page guessed from the locale and also for one named by
        // the flag; it turns true below, once the names are UTF-8.
        EXPECT_EQ(info["namesEncodingDetected"], false);
    }
    CliResult text = cli({"info", container(), "--codepage", "936"});
    EXPECT_NE(text.out.find("CP936 (chosen"), std::string::npos) << text;

    // Comes last because it rewrites the container, while the rows above need names in the legacy
    // code page. Afterwards info finds UTF-8 by itself, with no flag.
    ASSERT_EQ(cli({"recode", container(), "--to", "utf-8", "--codepage", "936"}).status, 0);
    const nlohmann::json utf8 = json({"info", container()});
    EXPECT_EQ(utf8["namesEncoding"], "UTF-8");
    EXPECT_EQ(utf8["namesEncodingDetected"], true);
}

TEST_F(CodePageCliTest, RecodeRoundTripsByteForByte) {
    // The first recode must be told the source code page. The way back below needs only --to,
    // since UTF-8 names are recognised.
    CliResult r = cli({"recode", container(), "--to", "utf-8", "--codepage", "936"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("from CP936 to UTF-8"), std::string::npos) << r;
    EXPECT_EQ(entryNames(json({"ls", container(), "旅行"})),
              (std::set<std::string>{"旅行/罗马.htm"}));
    r = cli({"recode", container(), "--to", "936"});
    ASSERT_EQ(r.status, 0) << r;
    // Compares the complete file, so anything besides the names that the two recodes had changed
    // would show too.
    EXPECT_EQ(readFile(container()), original_);
}

// Status 2 stands for a command line that is wrong in itself, such as an unknown code page or a
// missing --to. Status 1 stands for a request that was understood and then refused.
TEST_F(CodePageCliTest, RefusalsSayWhatIsWrongAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"ls", container(), "--codepage", "klingon"}, 2, "Unknown code page \"klingon\""},
        {{"ls", container(), "--codepage="}, 2, "Unknown code page \"\""},
        {{"recode", container()}, 2, "--to utf-8"},
        {{"recode", container(), "--to", "UTF-16"}, 2, "Unknown code page"},
        // The locale's guess would garble every name for good: the code page is named.
        {{"recode", container(), "--to", "utf-8"}, 1, "Say which with --codepage"},
        {{"rename", container(), "旅行/罗马.htm", "한국.htm", "--codepage", "GBK"},
         1,
         "The character \"한\" cannot be written in the container's code page (GBK)"},
        {{"mkdir", container(), "한국", "--codepage", "GBK"}, 1, "\"한\""},
        {{"memo", container(), "旅行", "한", "--codepage", "GBK"}, 1, "\"한\""},
        {{"recode", container(), "--to", "1252", "--codepage", "GBK"},
         1,
         "The name \"旅行\" holds the character \"旅\", which code page CP1252 has no form for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CliResult r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << r;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r;
        // Checked after each row, which also lets all rows share one container: a row that wrote
        // something would spoil the ones after it.
        EXPECT_EQ(readFile(container()), original_);
    }
    // Uses raw() because cli() would append --password-stdin, and then --codepage would no longer
    // be the last word. An option with no value is reported differently from the empty value of
    // "--codepage=" above.
    CliResult noValue = raw({"ls", container(), "--codepage"});
    EXPECT_EQ(noValue.status, 2) << noValue;
    EXPECT_NE(noValue.err.find("--codepage needs a value"), std::string::npos) << noValue;
}

TEST_F(CodePageCliTest, NewAndRenamedNamesStayInTheCodePage) {
    makePage(at("disk"), "欧洲", "<html>europe</html>");
    // The page's name on the disk is UTF-8; add has to turn it into GBK on the way in, as rename
    // does with its new name.
    ASSERT_EQ(cli({"add", container(), "旅行", at("disk/欧洲.htm"), "--codepage", "GBK"}).status,
              0);
    ASSERT_EQ(cli({"rename", container(), "旅行/罗马.htm", "古城.htm", "--codepage", "GBK"}).status,
              0);
    const std::string bytes = readFile(container());
    // Looks at the raw bytes, because a listing alone could not tell which encoding was stored. C5
    // B7 D6 DE is 欧洲 in GBK and B9 C5 B3 C7 is 古城, each behind the GBK bytes of the folder and a
    // "/".
    EXPECT_NE(bytes.find("\xC2\xC3\xD0\xD0/\xC5\xB7\xD6\xDE.htm"), std::string::npos);
    EXPECT_NE(bytes.find("\xC2\xC3\xD0\xD0/\xB9\xC5\xB3\xC7.htm"), std::string::npos);
    EXPECT_EQ(bytes.find("欧洲"), std::string::npos) << "written as UTF-8";
    // Being an exact set, this also shows that the old name 罗马.htm is gone.
    EXPECT_EQ(entryNames(json({"ls", container(), "旅行", "--codepage", "GBK"})),
              (std::set<std::string>{"旅行/古城.htm", "旅行/欧洲.htm"}));
}

// Mixes one UTF-8 name into a GBK container and expects check and info to point at that field
// alone, then has recode bring it into line.
TEST_F(CodePageCliTest, CheckAndInfoNameTheFieldsWrittenInUtf8) {
    std::vector<RawEntry> entries = legacyEntries(kGbk);
    RawEntry utf8;  // as an earlier version wrote it
    utf8.name = "欧洲";
    utf8.folder = true;
    entries.push_back(utf8);
    writeFile(container(), rawContainer("secret", entries));
    CliResult check = cli({"check", container(), "--codepage", "GBK"});
    // Status 6 reports a finding in the container; the same command returns 0 after the recode
    // below.
    EXPECT_EQ(check.status, 6) << check;
    EXPECT_NE(check.out.find("entry 3: entry 3 \"欧洲\" has its name in UTF-8"), std::string::npos)
        << check;
    const nlohmann::json info = json({"info", container(), "--codepage", "GBK"});
    // Stops the test unless there is exactly one element, since reading [0] of a const array that
    // is empty is undefined.
    ASSERT_EQ(info["mixedFields"].size(), 1u);
    EXPECT_EQ(info["mixedFields"][0]["name"], "欧洲");
    EXPECT_EQ(info["mixedFields"][0]["field"], "name");
    // Source and target are both GBK, yet this is not an empty operation: the one name in UTF-8 is
    // rewritten as GBK, which the byte search at the end confirms.
    ASSERT_EQ(cli({"recode", container(), "--to", "GBK", "--codepage", "GBK"}).status, 0);
    CliResult again = cli({"check", container(), "--codepage", "GBK"});
    EXPECT_EQ(again.status, 0) << again;
    EXPECT_NE(readFile(container()).find("\xC5\xB7\xD6\xDE"), std::string::npos);
}

// Entries of a raw container: a folder, and a file with its stored bytes.
RawEntry folderEntry(std::string name) {
    // Fills the members by position: name, folder flag, stored bytes, and at the end bookmark and
    // memo, as the rows of the next test use them. A change in the order of the members must be
    // followed here.
    return {std::move(name), true, {}, {}, {}, {}, {}, {}};
}
// The name is the full path inside the container, in the bytes to be stored, as in "folder/p.htm".
RawEntry fileEntry(std::string name, std::string payload) {
    return {std::move(name), false, std::move(payload), {}, {}, {}, {}, {}};
}

// A recode that cannot be done says what blocks it and how to clear that,
// never to do the recode it is.
TEST_F(CodePageCliTest, RecodeRefusalsNameWhatBlocksThemAndHowToMendIt) {
    // storedPassword is the password in the container's own bytes, password the same one as typed,
    // in UTF-8. They differ only in the last row: five characters take 5 x 2 = 10 bytes in GBK,
    // which just fits, but 5 x 3 = 15 in UTF-8, over the limit of 10.
    struct Case {
        const char* name;
        std::vector<RawEntry> entries;
        std::string storedPassword;
        std::string password;
        std::vector<std::string> args;
        std::vector<std::string> says;
    } cases[] = {
        {"a name the target lacks",
         legacyEntries(kGbk),
         "secret",
         "secret",
         {"--to", "1252", "--codepage", "936"},
         {"The name \"旅行\" holds the character \"旅\", which code page CP1252 has no form for",
          "pagevault-cli rename"}},
        {"a memo the target lacks",
         {{"Travel", true, {}, {}, {}, {}, "Café", "Straße → Nord"}},
         "secret",
         "secret",
         {"--to", "1252"},
         {"The memo of \"Travel\" holds the character \"→\", which code page CP1252 has no form "
          "for",
          "pagevault-cli memo"}},
        {"a bookmark the target lacks",
         {{"Travel", true, {}, {}, {}, {}, "Café → Zürich", {}}},
         "secret",
         "secret",
         {"--to", "1252"},
         {"The bookmark of \"Travel\" holds the character \"→\"", "pagevault-cli bookmark"}},
        {"a password the target lacks",
         {folderEntry("Travel")},
         "p→",
         "p→",
         {"--to", "1252"},
         {"The password holds the character \"→\"", "pagevault-cli passwd"}},
        {"a GBK password that grows past 10 bytes",
         legacyEntries(kGbk),
         "\xC3\xDC\xC2\xEB\xC3\xDC\xC2\xEB\xC3\xDC",
         "密码密码密",
         {"--to", "utf-8", "--codepage", "936"},
         {"the password would take 15 bytes, more than the 10",
          "Change the password first (pagevault-cli passwd)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = rawContainer(c.storedPassword, c.entries);
        // Replaces the container made by SetUp, so each row brings its own entries and password.
        writeFile(container(), original);
        std::vector<std::string> args{"recode", container()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliResult r = cli(args, c.password + "\n");
        EXPECT_EQ(r.status, 1) << r;
        for (const std::string& words : c.says) {
            EXPECT_NE(r.err.find(words), std::string::npos) << r;
        }
        // Advising a recode to UTF-8 would send the user round in a circle, most plainly in the
        // row where that very recode was refused.
        EXPECT_EQ(r.err.find("recode the container to UTF-8"), std::string::npos) << r;
        EXPECT_EQ(readFile(container()), original);
    }
}

// Bytes a code page does not define get the escaped form that bytes which
// are not UTF-8 get in a UTF-8 container: each such name is listed apart and
// found by its escaped form.
TEST_F(CodePageCliTest, NamesWithBytesTheCodePageLacksHaveAnEscapedFormThatFindsThem) {
    // The undefined bytes differ in kind: in code page 936, 81 begins a two-byte character that
    // the end of the name or the "/" leaves incomplete, and FF begins none; in 1252, 81 and 8D
    // have no character.
    struct Case {
        const char* codePage;
        std::string folder;  // in the code page
        std::vector<std::string> undefined;
        std::vector<std::string> escaped;  // the folders' escaped forms
    } cases[] = {
        {"936", "\xC2\xC3\xD0\xD0", {"\x81", "\xFF"}, {"旅行\\x81", "旅行\\xff"}},
        {"1252", "Caf\xE9", {"\x81", "\x8D"}, {"Café\\x81", "Café\\x8d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        std::vector<RawEntry> entries;
        for (std::size_t i = 0; i < c.undefined.size(); ++i) {
            entries.push_back(folderEntry(c.folder + c.undefined[i]));
            // The page's content is its row number, so an extraction shows which of the two
            // near-identical folders it came from.
            entries.push_back(fileEntry(c.folder + c.undefined[i] + "/p.htm",
                                        "<html>" + std::to_string(i) + "</html>"));
        }
        writeFile(container(), rawContainer("secret", entries));
        const nlohmann::json root = json({"ls", container(), "--codepage", c.codePage});
        std::set<std::string> listed;
        // An entry without the escaped key adds "" to the set, which fails the comparison below
        // instead of throwing.
        for (const auto& e : root.at("entries")) listed.insert(e.value("nameEscaped", ""));
        EXPECT_EQ(listed, std::set<std::string>(c.escaped.begin(), c.escaped.end()))
            << root.dump(1);
        for (std::size_t i = 0; i < c.escaped.size(); ++i) {
            const nlohmann::json inside =
                json({"ls", container(), c.escaped[i], "--codepage", c.codePage});
            // One entry and no more: the folder that differs only in its last byte must not be
            // mixed in.
            ASSERT_EQ(inside.at("entries").size(), 1u) << inside.dump(1);
            EXPECT_EQ(inside["entries"][0].value("nameEscaped", ""), c.escaped[i] + "/p.htm");
            // All code pages share one scratch folder, so the file name carries both the index and
            // the code page, as in "out0936.htm" and "out11252.htm".
            const std::string out = at("out" + std::to_string(i) + c.codePage + ".htm");
            CliResult r = cli(
                {"extract", container(), c.escaped[i] + "/p.htm", out, "--codepage", c.codePage});
            ASSERT_EQ(r.status, 0) << r;
            EXPECT_EQ(readFile(out), "<html>" + std::to_string(i) + "</html>");
        }
    }
}

}  // namespace
}  // namespace pvtest
