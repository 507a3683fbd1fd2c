// Containers whose texts are in a legacy code page: read and written as UTF-8
// by the callers, kept in the code page on disk, recoded on request.

#include "store/codepage.h"

#include "legacy_container.h"
#include "store/change.h"
#include "store/check.h"
#include "store/dv.h"
#include "store/format.h"
#include "test_util.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace pv {
namespace {

using pvtest::LegacyTexts;
using pvtest::rawContainer;
using pvtest::readFile;
using pvtest::writeFile;

TEST(CodePage, NamesMapToTheConverterOrAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"936", "CP936"},
        {"gbk", "GBK"},
        {"GB18030", "GB18030"},
        {"950", "CP950"},
        {"big5", "BIG5"},
        {"932", "CP932"},
        {"Shift_JIS", "CP932"},
        {"1252", "CP1252"},
        {"windows-1252", "WINDOWS-1252"},
        {"utf8", "UTF-8"},
        {"UTF-16", ""},
        {"no-such-page", ""},
        {"", ""},
        {"EBCDIC-US", ""},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(canonicalCodePage(given), expected) << given;
    }
}

// A byte the code page does not define stays that byte, so that texts
// differing only there stay apart and the command line can escape it.
TEST(CodePage, DecodingNeverReadsPastItsInputAndKeepsWhatItCannotRead) {
    auto gbk = TextCodec::make("GBK");
    ASSERT_TRUE(gbk);
    struct Case {
        const char* codePage;
        std::string bytes;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"GBK", "\xC2\xDE\xC2\xED", "罗马", true},
        {"GBK", "abc", "abc", true},
        {"GBK", "\xE7\xBD\x97", "罗", true},       // valid UTF-8 is read as UTF-8
        {"GBK", "\xC2\xDE\xC2", "罗\xC2", false},  // a lead byte cut off at the end
        {"GBK", "\xFF\xFF", "\xFF\xFF", false},
        {"GBK", "\xC2\xDE\x81 x", "罗\x81 x", false},  // a lead byte before a blank
        {"GBK", "\x80x", "€x", true},
        {"CP950", "\xA7\xDA\xFF", "我\xFF", false},
        {"CP932", "\x8E\x84\xFF", "私\xFF", false},
        {"CP1252", "caf\xE9\x81", "café\x81", false},
        {"CP1252", "\x8D\xE9", "\x8Dé", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage + (" " + c.text));
        auto codec = TextCodec::make(c.codePage);
        ASSERT_TRUE(codec);
        // Exactly the bytes given, so a read past them is an overflow the sanitizer sees.
        std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        bool ok = !c.ok;
        EXPECT_EQ(codec->decode(std::string_view(exact.data(), exact.size()), &ok), c.text);
        EXPECT_EQ(ok, c.ok);
    }
    std::string out, bad;
    EXPECT_FALSE(gbk->encode("罗한x", &out, &bad));
    EXPECT_EQ(bad, "한");
    EXPECT_TRUE(gbk->encode("罗马", &out));
    EXPECT_EQ(out, "\xC2\xDE\xC2\xED");
}

// A byte that is not UTF-8 goes back into the code page as it is, as long as
// it reads back as the same text; where the code page would join it to its
// neighbour, the text would name something else and is refused.
TEST(CodePage, EncodingKeepsAByteThatIsNotUtf8OnlyWhereItReadsBackAlike) {
    struct Case {
        const char* codePage;
        std::string text;
        std::string bytes;  // "" when refused
        std::string bad;
    } cases[] = {
        {"GBK", "罗\x81", "\xC2\xDE\x81", ""},
        {"GBK", "\xFF罗", "\xFF\xC2\xDE", ""},
        {"GBK", "罗\xC2", "\xC2\xDE\xC2", ""},
        {"GBK", "\x81@", "", "\x81"},   // GBK reads 81 40 as one character
        {"GBK", "\xC2罗", "", "\xC2"},  // C2 C2 is a character too
        {"CP1252", "Café\x81", "Caf\xE9\x81", ""},
        {"CP1252", "caf\xE9", "", "\xE9"},  // 0xE9 reads as "é"
        {"CP1252", "→\x81", "", "→"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage + (" " + c.text));
        auto codec = TextCodec::make(c.codePage);
        ASSERT_TRUE(codec);
        std::string out, bad;
        EXPECT_EQ(codec->encode(c.text, &out, &bad), !c.bytes.empty());
        if (c.bytes.empty()) {
            EXPECT_EQ(bad, c.bad);
            continue;
        }
        EXPECT_EQ(out, c.bytes);
        bool ok = true;
        EXPECT_EQ(codec->decode(out, &ok), c.text);
        EXPECT_FALSE(ok);
    }
}

// One code page with its texts as UTF-8 and in its own bytes.
struct Page {
    std::string codePage;
    LegacyTexts utf8;
    LegacyTexts encoded;
    std::string newName;           // representable
    std::string encodedNewName;    // its bytes
    std::string notRepresentable;  // a name with a character the code page lacks
    std::string lacking;           // that character
};

const Page kPages[] = {
    {"GBK",
     {"旅行", "罗马.htm", "罗马.files", "图片", "古城", "斗兽场"},
     {"\xC2\xC3\xD0\xD0", "\xC2\xDE\xC2\xED.htm", "\xC2\xDE\xC2\xED.files", "\xCD\xBC\xC6\xAC",
      "\xB9\xC5\xB3\xC7", "\xB6\xB7\xCA\xDE\xB3\xA1"},
     "欧洲.htm",
     "\xC5\xB7\xD6\xDE.htm",
     "한국.htm",
     "한"},
    {"WINDOWS-1252",
     {"Café", "résumé.htm", "résumé.files", "Élan", "Crème", "Noël à Zürich"},
     {"Caf\xE9", "r\xE9sum\xE9.htm", "r\xE9sum\xE9.files", "\xC9lan", "Cr\xE8me",
      "No\xEBl \xE0 Z\xFCrich"},
     "Señor.htm",
     "Se\xF1or.htm",
     "Straße→Nord.htm",
     "→"},
};

class LegacyContainer : public ::testing::TestWithParam<Page> {
protected:
    void SetUp() override {
        original_ = rawContainer("pw", pvtest::legacyEntries(GetParam().encoded));
        writeFile(path_, original_);
    }
    std::unique_ptr<TDV> open(const std::string& password = "pw") {
        Status st;
        auto dv =
            TDV::openExisting(path_, password, &st, systemFileSystem(), {GetParam().codePage});
        EXPECT_TRUE(st.ok()) << st.message();
        return dv;
    }
    // The bytes of a text field of the entry at index, as the file holds them.
    std::string storedField(int index, std::size_t offset) {
        const std::string bytes = readFile(path_);
        const std::uint32_t directory = static_cast<std::uint8_t>(bytes[9]) |
                                        static_cast<std::uint8_t>(bytes[10]) << 8 |
                                        static_cast<std::uint8_t>(bytes[11]) << 16;
        const std::string field = bytes.substr(directory + index * 1590 + offset, 256);
        return field.substr(0, field.find('\0'));
    }

    pvtest::ScratchDir dir_;
    const std::string path_ = dir_ / "win.wp";
    std::string original_;
};

TEST_P(LegacyContainer, ListsFindsAndExtractsWithTheRightCharacters) {
    const Page& p = GetParam();
    auto dv = open();
    ASSERT_TRUE(dv);
    EXPECT_EQ(dv->namesEncoding(), canonicalCodePage(p.codePage));
    EXPECT_FALSE(dv->namesEncodingDetected());
    EXPECT_TRUE(dv->mixedFields().empty());
    const std::string pageName = p.utf8.folder + "/" + p.utf8.page;
    const int folder = dv->directory().indexOfFolder(p.utf8.folder);
    ASSERT_EQ(folder, 0);
    EXPECT_EQ(dv->listFolderItems(folder), std::vector<std::string>{pageName});
    const TDVDirectoryItem& page = dv->directory().items(1);
    EXPECT_EQ(page.getCompanionFolder(), p.utf8.companions);
    EXPECT_EQ(page.getMemo(), p.utf8.memo);
    EXPECT_EQ(dv->directory().items(2).getOwner(), pageName);
    EXPECT_EQ(dv->directory().items(2).getCompanionPath(), p.utf8.subFolder + "\\");
    const std::vector<BookmarkRow> marks = dv->listBookmarks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].bookmark, p.utf8.bookmark);
    EXPECT_EQ(marks[1].name, pageName);
    // A search for part of the name, in real characters.
    const std::string part = p.utf8.page.substr(0, p.utf8.page.find('.'));
    const std::vector<FoundRow> found = dv->findByName(part, FindScope::items);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, pageName);

    const std::string out = dir_ / "out";
    std::filesystem::create_directory(out);
    ASSERT_TRUE(dv->extractItem(1, out + "/" + p.utf8.page).ok());
    EXPECT_EQ(readFile(out + "/" + p.utf8.page), "<html>page</html>");
    EXPECT_EQ(readFile(out + "/" + p.utf8.companions + "/" + p.utf8.subFolder + "/logo.gif"),
              "GIF89a");
    dv.reset();
    EXPECT_EQ(readFile(path_), original_) << "reading changed the container";
}

TEST_P(LegacyContainer, NewAndRenamedTextsAreWrittenInTheCodePage) {
    const Page& p = GetParam();
    {
        auto dv = open();
        ASSERT_TRUE(dv);
        const std::string source = dir_ / p.newName;
        writeFile(source, "new page");
        TDV::AddFileArgs a;
        a.folder = 0;
        a.sourcePath = source;
        ASSERT_TRUE(changeContainer(*dv, [&] { return dv->addFile(a); }).ok());
        ASSERT_TRUE(changeContainer(*dv, [&] {
                        PV_RETURN_IF_ERROR(dv->renameFolder(0, p.utf8.bookmark));
                        return dv->setNote(1, 1, p.utf8.folder);
                    }).ok());
    }
    // Read back as bytes of the code page, not UTF-8.
    const std::string folder = p.encoded.bookmark;
    EXPECT_EQ(storedField(0, format::record::kName), folder);
    EXPECT_EQ(storedField(1, format::record::kName), folder + "/" + p.encoded.page);
    EXPECT_EQ(storedField(1, format::record::kMemo), p.encoded.folder);
    EXPECT_EQ(storedField(2, format::record::kOwner), folder + "/" + p.encoded.page);
    EXPECT_EQ(storedField(3, format::record::kName), folder + "/" + p.encodedNewName);
    // A field nobody changed keeps its bytes.
    EXPECT_EQ(storedField(1, format::record::kBookmark), p.encoded.bookmark);
    EXPECT_EQ(storedField(2, format::record::kCompanionPath), p.encoded.subFolder + "\\");
    auto dv = open();
    ASSERT_TRUE(dv);
    EXPECT_EQ(dv->directory().nameAt(3), p.utf8.bookmark + "/" + p.newName);
}

TEST_P(LegacyContainer, ATextTheCodePageLacksIsRefusedAndNothingIsWritten) {
    const Page& p = GetParam();
    {
        auto dv = open();
        ASSERT_TRUE(dv);
        const std::string source = dir_ / p.notRepresentable;
        writeFile(source, "x");
        TDV::AddFileArgs a;
        a.folder = 0;
        a.sourcePath = source;
        const std::vector<std::function<Status()>> changes = {
            [&] { return dv->addFile(a); },
            [&] { return dv->renameItem(1, p.notRepresentable); },
            [&] { return dv->renameFolder(0, p.notRepresentable); },
            [&] { return dv->addFolder(-1, p.notRepresentable); },
            [&] { return dv->setNote(1, 0, p.notRepresentable); },
            [&] { return dv->setPassword(p.lacking); },
        };
        for (const auto& change : changes) {
            const Status st = changeContainer(*dv, change);
            EXPECT_EQ(st.reason(), Reason::notRepresentable) << st.message();
            EXPECT_EQ(st.subject(), p.lacking);
        }
    }
    EXPECT_EQ(readFile(path_), original_);
}

TEST_P(LegacyContainer, RecodeBothWaysRoundTripsByteForByte) {
    const Page& p = GetParam();
    {
        auto dv = open();
        ASSERT_TRUE(dv);
        ASSERT_TRUE(changeContainer(*dv, [&] { return dv->recode("UTF-8"); }).ok());
    }
    const std::string utf8 = readFile(path_);
    EXPECT_EQ(utf8, rawContainer("pw", pvtest::legacyEntries(p.utf8)).substr(0, utf8.size()));
    {
        Status st;
        auto dv = TDV::openExisting(path_, "pw", &st);  // any legacy page: it is UTF-8 now
        ASSERT_TRUE(dv) << st.message();
        EXPECT_TRUE(dv->namesEncodingDetected());
        EXPECT_EQ(dv->namesEncoding(), "UTF-8");
        EXPECT_EQ(dv->directory().nameAt(1), p.utf8.folder + "/" + p.utf8.page);
        ASSERT_TRUE(changeContainer(*dv, [&] { return dv->recode(p.codePage); }).ok());
    }
    EXPECT_EQ(readFile(path_), original_);
}

TEST_P(LegacyContainer, PathsCountTheirBytesInTheCodePage) {
    const Page& p = GetParam();
    auto dv = open();
    ASSERT_TRUE(dv);
    // Characters that take more bytes in UTF-8 than in the code page.
    const std::string wide = p.codePage == "GBK" ? "罗" : "é";
    std::string encoded;
    ASSERT_TRUE(TextCodec::make(canonicalCodePage(p.codePage))->encode(wide, &encoded));
    ASSERT_LT(encoded.size(), wide.size());
    auto repeat = [](const std::string& text, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += text;
        return out;
    };
    // Each component fits a disk's 255 bytes in UTF-8; the path fills the
    // 256-byte field in the code page and would not fit it in UTF-8.
    const std::string a = repeat(wide, 240 / wide.size());
    const std::size_t aBytes = 240 / wide.size() * encoded.size();
    const std::string b =
        repeat(wide, std::min((255 - aBytes - 1) / encoded.size(), 255 / wide.size()));
    int ia = -1, ib = -1;
    ASSERT_TRUE(dv->addFolder(-1, a, &ia).ok());
    const Status st = dv->addFolder(ia, b, &ib);
    ASSERT_TRUE(st.ok()) << st.message();
    EXPECT_GT(dv->directory().nameAt(ib).size(), 256u);
    EXPECT_EQ(dv->directory().nameAt(ib), a + "/" + b);
    EXPECT_EQ(dv->addFolder(ib, repeat(wide, 10)).nameProblem(), NameProblem::pathTooLong);
}

INSTANTIATE_TEST_SUITE_P(CodePages, LegacyContainer, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<Page>& info) {
                             return info.param.codePage == "GBK" ? std::string("Gbk")
                                                                 : std::string("Windows1252");
                         });

TEST(LegacyPassword, IsComparedAndSetInTheCodePage) {
    pvtest::ScratchDir dir;
    const std::string path = dir / "p.wp";
    writeFile(path, rawContainer("\xC3\xDC\xC2\xEB", pvtest::legacyEntries(kPages[0].encoded)));
    Status st;
    EXPECT_FALSE(TDV::openExisting(path, "\xC3\xDC\xC2\xEB", &st, systemFileSystem(), {"GBK"}));
    auto dv = TDV::openExisting(path, "密码", &st, systemFileSystem(), {"GBK"});
    ASSERT_TRUE(dv) << st.message();
    ASSERT_TRUE(changeContainer(*dv, [&] { return dv->setPassword("口令"); }).ok());
    dv.reset();
    EXPECT_EQ(readFile(path).substr(25, 1), "\xBF");  // GBK's first byte, stored unscrambled
    EXPECT_TRUE(TDV::openExisting(path, "口令", &st, systemFileSystem(), {"GBK"}));
}

TEST(MixedContainer, IsReportedAndRecodedFieldByField) {
    pvtest::ScratchDir dir;
    const std::string path = dir / "m.wp";
    std::vector<pvtest::RawEntry> entries = pvtest::legacyEntries(kPages[0].encoded);
    pvtest::RawEntry utf8;  // as an earlier version wrote it
    utf8.name = "欧洲";
    utf8.folder = true;
    utf8.memo = "UTF-8 的备注";
    entries.push_back(utf8);
    writeFile(path, rawContainer("pw", entries));
    std::vector<Problem> problems;
    ASSERT_TRUE(checkContainer(path, "pw", &problems, systemFileSystem(), "GBK").ok());
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].text.find("\"欧洲\" has its name in UTF-8"), std::string::npos)
        << problems[0].text;
    Status st;
    auto dv = TDV::openExisting(path, "pw", &st, systemFileSystem(), {"GBK"});
    ASSERT_TRUE(dv) << st.message();
    ASSERT_EQ(dv->mixedFields().size(), 2u);
    EXPECT_EQ(dv->mixedFields()[0].index, 3);
    EXPECT_EQ(dv->mixedFields()[0].field, TextField::name);
    EXPECT_EQ(dv->mixedFields()[1].field, TextField::memo);
    // Each field is read in the encoding it is valid in.
    EXPECT_EQ(dv->directory().nameAt(3), "欧洲");
    EXPECT_EQ(dv->directory().nameAt(0), "旅行");
    ASSERT_TRUE(changeContainer(*dv, [&] { return dv->recode("GBK"); }).ok());
    dv.reset();
    entries.back() = {
        "\xC5\xB7\xD6\xDE", true, {}, {}, {}, {}, {}, "UTF-8 \xB5\xC4\xB1\xB8\xD7\xA2"};
    const std::string now = readFile(path), expected = rawContainer("pw", entries);
    ASSERT_EQ(now.size(), expected.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        ASSERT_EQ(now[i], expected[i]) << "first difference at byte " << i;
    }
    dv = TDV::openExisting(path, "pw", &st, systemFileSystem(), {"GBK"});
    ASSERT_TRUE(dv);
    EXPECT_TRUE(dv->mixedFields().empty());
}

// Fields whose bytes no encoding defines, filling the field without a
// terminator: read with those bytes kept, never rewritten unless changed, and
// a recode refuses rather than guessing.
TEST(HostileTexts, UndecodableFieldsAreShownKeptAndNeverRecoded) {
    pvtest::ScratchDir dir;
    const std::string path = dir / "h.wp";
    // Undefined in Windows-1252, and no lead byte is followed by 0xFF in the others.
    std::string garbage;
    while (garbage.size() < 256) garbage += "\x81\xFF";
    std::vector<pvtest::RawEntry> entries(3);
    entries[0] = {garbage, true, {}, {}, {}, {}, garbage, garbage};
    entries[1].name = "\x81";  // a lead byte with nothing after it
    entries[1].folder = true;
    entries[2].name = "ok";
    entries[2].folder = true;
    const std::string original = rawContainer("pw", entries);
    writeFile(path, original);
    for (const char* page : {"GBK", "GB18030", "CP932", "CP950", "WINDOWS-1252"}) {
        SCOPED_TRACE(page);
        Status st;
        auto dv = TDV::openExisting(path, "pw", &st, systemFileSystem(), {page});
        ASSERT_TRUE(dv) << st.message();
        EXPECT_EQ(dv->directory().nameAt(0).find("\xEF\xBF\xBD"), std::string::npos);
        EXPECT_EQ(dv->directory().nameAt(1), "\x81");
        EXPECT_FALSE(dv->undecodableFields().empty());
        EXPECT_EQ(dv->recode("UTF-8").reason(), Reason::undecodableText);
        // A change elsewhere rewrites the directory; the garbage stays as it was.
        ASSERT_TRUE(changeContainer(*dv, [&] { return dv->setNote(2, 1, "memo"); }).ok());
        dv.reset();
        const std::string now = readFile(path);
        EXPECT_EQ(now.substr(0, original.size() - 1590),
                  original.substr(0, original.size() - 1590));
        writeFile(path, original);
    }
}

// Entries of a raw container: a folder, and a file with its stored bytes.
pvtest::RawEntry folderEntry(std::string name) {
    return {std::move(name), true, {}, {}, {}, {}, {}, {}};
}
pvtest::RawEntry fileEntry(std::string name, std::string payload) {
    return {std::move(name), false, std::move(payload), {}, {}, {}, {}, {}};
}

// The bytes of a text field of the entry at index, as the file at path holds them.
std::string storedFieldOf(const std::string& path, int index, std::size_t offset) {
    const std::string bytes = readFile(path);
    const std::uint32_t directory = static_cast<std::uint8_t>(bytes[9]) |
                                    static_cast<std::uint8_t>(bytes[10]) << 8 |
                                    static_cast<std::uint8_t>(bytes[11]) << 16;
    const std::string field = bytes.substr(directory + index * 1590 + offset, 256);
    return field.substr(0, field.find('\0'));
}

// Names whose bytes differ only where the code page defines nothing are still
// different names: each is found by its own text, and renaming one, or the
// folder above them, leaves the others' bytes as they were.
TEST(HostileTexts, NamesThatDifferOnlyInUndefinedBytesStayApart) {
    struct Case {
        const char* codePage;
        std::string prefix;         // in the code page
        std::string decodedPrefix;  // as UTF-8
        std::vector<std::string> undefined;
    } cases[] = {
        {"936", "\xC2\xC3\xD0\xD0", "旅行", {"\x81", "\xFE", "\xFF"}},
        {"1252", "Caf\xE9", "Café", {"\x81", "\x8D", "\x9D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        pvtest::ScratchDir dir;
        const std::string path = dir / "u.wp";
        std::vector<pvtest::RawEntry> entries{folderEntry("A")};
        for (std::size_t i = 0; i < c.undefined.size(); ++i) {
            entries.push_back(folderEntry("A/" + c.prefix + c.undefined[i]));
            entries.push_back(fileEntry("A/" + c.prefix + c.undefined[i] + "/p.htm",
                                        "<html>" + std::to_string(i) + "</html>"));
        }
        writeFile(path, rawContainer("pw", entries));
        Status st;
        auto dv = TDV::openExisting(path, "pw", &st, systemFileSystem(), {c.codePage});
        ASSERT_TRUE(dv) << st.message();
        for (std::size_t i = 0; i < c.undefined.size(); ++i) {
            const std::string name = "A/" + c.decodedPrefix + c.undefined[i];
            const int folder = static_cast<int>(2 * i + 1);
            EXPECT_EQ(dv->directory().nameAt(folder), name);
            EXPECT_EQ(dv->directory().indexOfFolder(name), folder);
            EXPECT_EQ(dv->listFolderItems(folder), std::vector<std::string>{name + "/p.htm"});
            EXPECT_EQ(dv->directory().indexOfName(name + "/p.htm"), folder + 1);
        }
        // Renamed, one takes a text of the code page; the folder above takes
        // the others along with their bytes.
        ASSERT_TRUE(changeContainer(*dv, [&] {
                        PV_RETURN_IF_ERROR(dv->renameFolder(1, "new"));
                        return dv->renameFolder(0, "B");
                    }).ok());
        dv.reset();
        EXPECT_EQ(storedFieldOf(path, 2, format::record::kName), "B/new/p.htm");
        for (std::size_t i = 1; i < c.undefined.size(); ++i) {
            const std::string folder = "B/" + c.prefix + c.undefined[i];
            EXPECT_EQ(storedFieldOf(path, static_cast<int>(2 * i + 1), format::record::kName),
                      folder);
            EXPECT_EQ(storedFieldOf(path, static_cast<int>(2 * i + 2), format::record::kName),
                      folder + "/p.htm");
        }
    }
}

// A note longer than its field, in a code page of two-byte characters, keeps
// whole characters: a lead byte left alone at the end would read as garbage
// and make the field undecodable.
TEST(LegacyNotes, AnOverlongNoteIsCutBetweenCharactersOfTheCodePage) {
    auto repeat = [](std::string_view piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    const std::string luo = "\xC2\xDE";  // "罗" in GBK
    struct Case {
        const char* name;
        std::string text;         // UTF-8
        std::string stored;       // GBK
        std::string readsBackAs;  // UTF-8
    } cases[] = {
        // 1 + 2 x 200 bytes: byte 256 would be the lead byte of a character.
        {"odd start", "a" + repeat("罗", 200), "a" + repeat(luo, 127), "a" + repeat("罗", 127)},
        {"even start", repeat("罗", 200), repeat(luo, 128), repeat("罗", 128)},
        {"single bytes at the end", repeat("罗", 127) + "xy罗", repeat(luo, 127) + "xy",
         repeat("罗", 127) + "xy"},
        {"fits", "a" + repeat("罗", 127), "a" + repeat(luo, 127), "a" + repeat("罗", 127)},
    };
    pvtest::ScratchDir dir;
    const std::string path = dir / "n.wp";
    writeFile(path, rawContainer("pw", pvtest::legacyEntries(kPages[0].encoded)));
    auto gbk = TextCodec::make("CP936");
    ASSERT_TRUE(gbk);
    for (const Case& c : cases) {
        for (int which : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (which == 0 ? " bookmark" : " memo"));
            {
                Status st;
                auto dv = TDV::openExisting(path, "pw", &st, systemFileSystem(), {"936"});
                ASSERT_TRUE(dv) << st.message();
                ASSERT_TRUE(
                    changeContainer(*dv, [&] { return dv->setNote(1, which, c.text); }).ok());
                const TDVDirectoryItem& e = dv->directory().items(1);
                EXPECT_EQ(which == 0 ? e.getBookmark() : e.getMemo(), c.readsBackAs);
            }
            const std::string stored = storedFieldOf(
                path, 1, which == 0 ? format::record::kBookmark : format::record::kMemo);
            EXPECT_EQ(stored, c.stored);
            bool ok = false;
            EXPECT_EQ(gbk->decodeCodePage(stored, &ok), c.readsBackAs);
            EXPECT_TRUE(ok) << "a character cut in two";
        }
    }
}

// A recode that meets a text its target cannot write refuses, naming the
// entry and the field, before anything changes: never a "?" in its place.
TEST(Recode, ATextTheTargetLacksIsRefusedNamingItAndNothingChanges) {
    const std::string mkPassword = "密码密码密";  // 10 bytes in GBK, 15 in UTF-8
    struct Case {
        const char* name;
        std::vector<pvtest::RawEntry> entries;
        std::string password;  // as stored
        const char* openIn;    // the container's code page; "" for UTF-8
        const char* target;
        Reason reason;
        std::string subject;
        std::string detail;
        std::string character;  // the cause's, when there is one
    } cases[] = {
        {"a name",
         {folderEntry("Travel"), fileEntry("Travel/Straße→Nord.htm", "<html>n</html>")},
         "pw",
         "",
         "1252",
         Reason::recodeNotRepresentable,
         "Travel/Straße→Nord.htm",
         "name",
         "→"},
        {"a bookmark",
         {{"Travel", true, {}, {}, {}, {}, "Café → Zürich", {}}},
         "pw",
         "",
         "1252",
         Reason::recodeNotRepresentable,
         "Travel",
         "bookmark",
         "→"},
        {"a memo",
         {{"Travel", true, {}, {}, {}, {}, "Café", "Straße → Nord"}},
         "pw",
         "",
         "1252",
         Reason::recodeNotRepresentable,
         "Travel",
         "memo",
         "→"},
        {"a Korean memo in GBK",
         {{"旅行", true, {}, {}, {}, {}, {}, "한국"}},
         "pw",
         "",
         "936",
         Reason::recodeNotRepresentable,
         "旅行",
         "memo",
         "한"},
        {"the password",
         {folderEntry("Travel")},
         "p→",
         "",
         "1252",
         Reason::recodeNotRepresentable,
         "",
         "password",
         "→"},
        {"a GBK password that grows",
         {folderEntry("\xC2\xC3\xD0\xD0")},
         "\xC3\xDC\xC2\xEB\xC3\xDC\xC2\xEB\xC3\xDC",
         "936",
         "UTF-8",
         Reason::recodePasswordTooLong,
         "UTF-8",
         "15",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pvtest::ScratchDir dir;
        const std::string path = dir / "r.wp";
        const std::string original = rawContainer(c.password, c.entries);
        writeFile(path, original);
        Status st;
        const std::string password = *c.openIn ? mkPassword : c.password;
        ContainerOptions options;
        if (*c.openIn) options.legacyCodePage = c.openIn;
        auto dv = TDV::openExisting(path, password, &st, systemFileSystem(), options);
        ASSERT_TRUE(dv) << st.message();
        std::vector<std::string> names;
        for (int i = 0; i < dv->directory().count(); ++i)
            names.push_back(dv->directory().nameAt(i));
        const std::string encodingBefore = dv->namesEncoding();

        st = changeContainer(*dv, [&] { return dv->recode(c.target); });
        EXPECT_EQ(st.reason(), c.reason) << st.message();
        EXPECT_EQ(st.subject(), c.subject);
        EXPECT_EQ(st.detail(), c.detail);
        if (!c.character.empty()) {
            ASSERT_NE(st.cause(), nullptr);
            EXPECT_EQ(st.cause()->subject(), c.character);
            EXPECT_EQ(st.cause()->extra(), canonicalCodePage(c.target));
        }
        // Nothing changed, in memory or on disk.
        EXPECT_EQ(dv->namesEncoding(), encodingBefore);
        for (int i = 0; i < dv->directory().count(); ++i) {
            EXPECT_EQ(dv->directory().nameAt(i), names[static_cast<std::size_t>(i)]);
        }
        dv.reset();
        EXPECT_EQ(readFile(path), original);
    }
}

}  // namespace
}  // namespace pv
