/*
 * Exercises reading and writing single values of an ini file, and the in-memory document whose
 * sections can be replaced whole. Most tests run a table of cases: each puts real bytes in a
 * scratch folder, makes one call and compares the result, or the complete file, byte for byte.
 * Writes are also checked for what they must leave alone: other lines, permissions, links and the
 * folder's contents. Two tests change state of the whole process, the settings path and the
 * file-size limit, and put it back before they end.
 */
#include "services/ini_file.h"

#include "services/texts.h"
#include "test_util.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace pv {
namespace {

namespace fs = std::filesystem;

// Sorted because directory iteration has no defined order. Comparing the complete list with one
// name shows that a write left no temporary file beside the ini file.
std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IniFile, ReadsLikeTheProfileCalls) {
    // Section names match without regard to case or to blanks inside the brackets, so "[ interface
    // ]" continues "[Interface]": "late" is found in the second block, while "dup" still yields
    // the first of its three values. Only a matched pair of quotes is taken off, which protects
    // the blanks inside it; a lone or unclosed quote belongs to the value.
    const std::string file =
        "; leading comment\n"
        "[Interface]\n"
        "Button_OK=OK\n"
        "  spaced key   =   spaced value  \t\n"
        "quoted=\"  keep inner  \"\n"
        "lone=\"\n"
        "half=\"abc\n"
        "empty=\n"
        "noequals\n"
        "eq=a=b\n"
        ";commented=no\n"
        "dup=first\n"
        "dup=second\n"
        "[other]\n"
        "key=other\n"
        "[ interface ]\n"
        "late=from the second block\n"
        "dup=third\n";
    // The byte order mark must not hide the section on the first line, and the carriage return
    // must not end up in a value. "w \r\n" also has a blank to trim before the line end.
    const std::string crlf = "\xEF\xBB\xBF[a]\r\nk=v\r\n[b]\r\nk=w \r\n";
    struct Case {
        // Refers to one of the two strings above, which outlive the table, so the long text is not
        // copied for each case.
        const std::string& content;
        std::string section, key;
        // Tells a missing key from an empty value: "empty=" gives "", while "noequals", a line
        // without an equals sign, gives nullopt.
        std::optional<std::string> expected;
    } cases[] = {
        {file, "interface", "button_ok", "OK"},
        {file, "INTERFACE", "BUTTON_OK", "OK"},
        {file, "interface", "spaced key", "spaced value"},
        {file, "interface", "quoted", "  keep inner  "},
        {file, "interface", "lone", "\""},
        {file, "interface", "half", "\"abc"},
        {file, "interface", "empty", ""},
        {file, "interface", "noequals", std::nullopt},
        {file, "interface", "eq", "a=b"},
        {file, "interface", ";commented", std::nullopt},
        {file, "interface", "dup", "first"},
        {file, "interface", "late", "from the second block"},
        {file, "other", "key", "other"},
        {file, "other", "button_ok", std::nullopt},
        {file, "missing", "key", std::nullopt},
        {crlf, "a", "k", "v"},
        {crlf, "b", "k", "w"},
    };
    pvtest::ScratchDir dir;
    std::string path = dir / "Pagevault.ini";
    for (const auto& c : cases) {
        pvtest::writeFile(path, c.content);
        EXPECT_EQ(iniGet(path, c.section, c.key), c.expected) << c.section << "/" << c.key;
        // readIni folds both outcomes into "", so a caller who must tell them apart needs iniGet.
        EXPECT_EQ(readIni(path, c.section, c.key), c.expected.value_or("")) << c.key;
    }
    // A missing file reads like a missing key, not as an error.
    EXPECT_EQ(iniGet(dir / "absent.ini", "interface", "button_ok"), std::nullopt);
    EXPECT_EQ(readIni(dir / "absent.ini", "interface", "button_ok"), "");
}

// The limit counts bytes, after the quotes are taken off: the quoted case is 2049 bytes in the
// file, yet its 2047 inner bytes survive. With 2046 letters before the three-byte character, the
// cut would fall after its first byte, so the character goes and 2046 bytes remain. With 2044
// letters it ends exactly at 2047 and stays.
TEST(IniFile, LongValuesAreCutTo2047BytesWithoutSplittingACharacter) {
    const std::string han = "\xE4\xB8\xAD";  // one character, three bytes
    struct Case {
        std::string value, expected;
    } cases[] = {
        {std::string(3000, 'x'), std::string(2047, 'x')},
        {std::string(2047, 'y'), std::string(2047, 'y')},
        {"\"" + std::string(2047, 'q') + "\"", std::string(2047, 'q')},
        {std::string(2046, 'a') + han + "tail", std::string(2046, 'a')},
        {std::string(2044, 'a') + han + "tail", std::string(2044, 'a') + han},
    };
    pvtest::ScratchDir dir;
    std::string path = dir / "Pagevault.ini";
    for (const auto& c : cases) {
        pvtest::writeFile(path, "[s]\nk=" + c.value + "\n");
        EXPECT_EQ(readIni(path, "s", "k"), c.expected) << c.value.size();
    }
}

// Each write must change exactly the one value and keep every other byte.
TEST(IniFile, WriteChangesOneValueAndKeepsEveryOtherByte) {
    // A new section is set off by one blank line, which is added only when needed: after "x=1\n"
    // one appears, but the CRLF case already ends in a blank line and gets no second. Added lines
    // take the line ends the file already uses.
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        std::string section, key, value;
        std::string after;
        // Equals the written value except in the multi-line case, where only "line1" is stored.
        // Keeping the rest would put a stray line into the file.
        std::string readBack;
    } cases[] = {
        {"creates the file", std::nullopt, "option", "k", "v", "[option]\nk=v\n", "v"},
        {"replaces only the value, CRLF and comments kept",
         "; top\r\n[option]\r\n; note\r\nk = old\r\nother=1\r\n", "option", "k", "new",
         "; top\r\n[option]\r\n; note\r\nk = new\r\nother=1\r\n", "new"},
        {"matches names without case", "[Option]\nKEY=1\n", "option", "key", "2",
         "[Option]\nKEY=2\n", "2"},
        {"replaces the first occurrence only", "[a]\nk=1\nk=2\n[a]\nk=3\n", "a", "k", "9",
         "[a]\nk=9\nk=2\n[a]\nk=3\n", "9"},
        {"new key before the section's trailing blank lines", "[a]\nx=1\n\n\n[b]\ny=2\n", "a", "z",
         "3", "[a]\nx=1\nz=3\n\n\n[b]\ny=2\n", "3"},
        {"new key in a section with no keys", "[a]\n\n[b]\n", "a", "k", "v", "[a]\nk=v\n\n[b]\n",
         "v"},
        {"new key when the last line has no line end", "[a]\nx=1", "a", "z", "3", "[a]\nx=1\nz=3\n",
         "3"},
        {"new section at the end", "; top\n[a]\nx=1\n", "b", "k", "v",
         "; top\n[a]\nx=1\n\n[b]\nk=v\n", "v"},
        {"new section in the file's line ends", "[a]\r\nx=1\r\n\r\n", "b", "k", "v",
         "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n", "v"},
        {"a key without = gets its value", "[a]\n noequals \n", "a", "NoEquals", "v",
         "[a]\n noequals=v\n", "v"},
        {"a value is one line", "[a]\nk=old\n", "a", "k", "line1\nline2", "[a]\nk=line1\n",
         "line1"},
        {"an empty value keeps the key", "[a]\nk=old\n", "a", "k", "", "[a]\nk=\n", ""},
        {"an empty file", "", "a", "k", "v", "[a]\nk=v\n", "v"},
        {"a byte order mark stays", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "2",
         "\xEF\xBB\xBF[a]\nk=2\n", "2"},
    };
    // A new folder for each case lets the "creates the file" case start with no file, and keeps
    // the folder listing below down to what this one write produced.
    for (const auto& c : cases) {
        pvtest::ScratchDir dir;
        std::string path = dir / "Pagevault.ini";
        if (c.before) pvtest::writeFile(path, *c.before);
        Status st = writeIni(path, c.section, c.key, c.value);
        ASSERT_TRUE(st.ok()) << c.name << ": " << st.message();
        EXPECT_EQ(pvtest::readFile(path), c.after) << c.name;
        EXPECT_EQ(readIni(path, c.section, c.key), c.readBack) << c.name;
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"Pagevault.ini"}) << c.name;
    }
}

// Three ways a path can be unusable: its folder is missing, its parent is a plain file, or it
// names a folder itself. The message carries the path exactly as it was passed in.
TEST(IniFile, RefusedWriteNamesThePathAndCreatesNothing) {
    pvtest::ScratchDir dir;
    pvtest::writeFile(dir / "plain-file", "x");
    fs::create_directory(dir / "a-folder");
    for (std::string path : {dir / "missing-folder/Pagevault.ini", dir / "plain-file/Pagevault.ini",
                             dir / "a-folder"}) {
        Status st = writeIni(path, "option", "k", "v");
        EXPECT_FALSE(st.ok()) << path;
        EXPECT_EQ(st.message(), "Unable to write to " + path);
    }
    // The missing parent folder must not be created on the way to the refusal.
    EXPECT_FALSE(fs::exists(dir / "missing-folder"));
    EXPECT_EQ(pvtest::readFile(dir / "plain-file"), "x");
    EXPECT_TRUE(fs::is_empty(dir / "a-folder"));
}

// A write cut short (here by the file-size limit, which holds even for root)
// leaves the old file whole and no temporary file behind.
TEST(IniFile, ReplacingASectionKeepsEveryOtherByte) {
    // Neither the byte order mark nor "[other]" may reach the target; only the "[interface]" block
    // is copied. It brings its own spelling and LF line ends, even into a CRLF document, whose
    // other lines keep theirs. A section missing from the target is appended after a line end is
    // supplied, with no blank line between, unlike a new section made by writeIni.
    const std::string from = "\xEF\xBB\xBF[interface]\nk=new\nj=2\n[other]\nx=from\n";
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"in the middle", "[option]\r\na=1\r\n[Interface]\r\nk=old\r\n; note\r\n[quickhelp]\r\nh=1",
         "[option]\r\na=1\r\n[interface]\nk=new\nj=2\n[quickhelp]\r\nh=1"},
        {"at the end without a line end", "[option]\na=1\n[interface]\nk=old",
         "[option]\na=1\n[interface]\nk=new\nj=2\n"},
        {"missing", "[option]\na=1", "[option]\na=1\n[interface]\nk=new\nj=2\n"},
        {"only the first of two", "[interface]\nk=old\n[x]\n[interface]\nk=older\n",
         "[interface]\nk=new\nj=2\n[x]\n[interface]\nk=older\n"},
        {"empty file", "", "[interface]\nk=new\nj=2\n"},
    };
    IniDocument source(from);
    for (const auto& c : cases) {
        IniDocument doc(c.before);
        doc.replaceSection("interface", source);
        EXPECT_EQ(doc.bytes(), c.after) << c.name;
    }
    // A section the source lacks leaves the target as it was; it is neither emptied nor added.
    IniDocument untouched("[option]\na=1\n");
    untouched.replaceSection("absent", source);
    EXPECT_EQ(untouched.bytes(), "[option]\na=1\n");
    // Keys come in file order. In the next check "A" and "a" are one key, reported once in its
    // first spelling, the comment line is skipped, and "b" counts although it has no equals sign.
    EXPECT_EQ(source.keys("interface"), (std::vector<std::string>{"k", "j"}));
    EXPECT_EQ(IniDocument("[s]\nA=1\n;c\na=2\nb\n").keys("S"),
              (std::vector<std::string>{"A", "b"}));
}

// Renaming a new file over an old one needs write permission on the folder, not on the file, and
// root passes permission checks anyway. The refusal therefore has to come from looking at the mode
// bits, and for a link at those of its target.
TEST(IniFile, ReadOnlyFileInAWritableFolderIsNotReplaced) {
    // Read-only by its mode bits, whoever runs the test; reached directly and
    // through a link.
    pvtest::ScratchDir dir;
    const std::string file = dir / "Pagevault.ini";
    const std::string link = dir / "link.ini";
    pvtest::writeFile(file, "[a]\nk=1\n");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    fs::create_symlink(file, link);
    for (const std::string& path : {file, link}) {
        Status st = writeIni(path, "a", "k", "2");
        EXPECT_FALSE(st.ok()) << path;
        EXPECT_EQ(st.message(), "Unable to write to " + path);
    }
    EXPECT_EQ(pvtest::readFile(file), "[a]\nk=1\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(fs::is_symlink(link));
    // Writable again, the same write goes through.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(writeIni(file, "a", "k", "2").ok());
    EXPECT_EQ(pvtest::readFile(file), "[a]\nk=2\n");
}

TEST(IniFile, FailedWriteLeavesTheOldFileWhole) {
    pvtest::ScratchDir dir;
    std::string path = dir / "Pagevault.ini";
    const std::string before = "[a]\nk=1\n";
    pvtest::writeFile(path, before);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With it ignored, the
    // write call returns an error that writeIni can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The old file has 8 bytes, so the limit is 12, while the new content needs 107: the write
    // starts but cannot finish. Only the soft limit is lowered, so it can be raised again without
    // privileges.
    small.rlim_cur = before.size() + 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Status st = writeIni(path, "a", "k", std::string(100, 'v'));
    // Limit and signal handling apply to the whole process, so both are restored before the checks
    // below and before later tests write files.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(st.message(), "Unable to write to " + path);
    EXPECT_EQ(pvtest::readFile(path), before);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"Pagevault.ini"});
}

// Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement
// file that did not take over the old mode would show. Writing through the link must change its
// target and leave the link a link.
TEST(IniFile, WriteKeepsPermissionsAndFollowsALink) {
    pvtest::ScratchDir dir;
    std::string real = dir / "real.ini";
    std::string link = dir / "Pagevault.ini";
    pvtest::writeFile(real, "[a]\nk=1\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, link);

    ASSERT_TRUE(writeIni(link, "a", "k", "2").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(pvtest::readFile(real), "[a]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniFile, EachCallReadsTheFileAnew) {
    pvtest::ScratchDir dir;
    std::string path = dir / "Pagevault.ini";
    pvtest::writeFile(path, "[interface]\nbutton_ok=OK\n");
    // The path is shared state that getText uses on each call. The file is then changed once
    // directly and once through writeIni, and a cached text would fail either check.
    setSettingsPath(path);
    EXPECT_EQ(getText("BUTTON_OK"), "OK");
    pvtest::writeFile(path, "[interface]\nbutton_ok=Fine\n");
    EXPECT_EQ(getText("button_ok"), "Fine");
    ASSERT_TRUE(writeIni(path, "interface", "button_ok", "Good").ok());
    EXPECT_EQ(getText("button_ok"), "Good");
    EXPECT_EQ(getText("absent"), "");
    // Clearing the path keeps later tests off this test's file; a lookup then gives an empty text,
    // not the last one read.
    setSettingsPath("");
    EXPECT_EQ(getText("button_ok"), "");
}

}  // namespace
}  // namespace pv
