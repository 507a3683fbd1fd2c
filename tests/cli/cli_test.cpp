// Whole-container commands of pagevault-cli: create, info, passwords, exit
// statuses for broken or busy containers, usage, compaction and recovery.

#include "cli_harness.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace pvtest {
namespace {

namespace fs = std::filesystem;

// Runs whole-container commands as child processes and checks exit statuses, messages and the
// bytes left on disk. The constants and small readers work on the file layout directly, so the
// tests can damage a container or build a backup without using the program's own code. Status 1
// stands for a refused request, 2 for wrong usage, 3 for a wrong password, 4 for a file that is no
// container, 5 for one in use and 6 for damage or a backup that cannot be applied. The recovery
// tests save the bytes before a change, make the change, put a handmade backup beside the
// container and then see what the next command does with it.
constexpr std::uint64_t kHeaderSize = 35;
// Four bytes, directly behind the four of the directory offset at 9.
constexpr std::uint64_t kEntryCountOffset = 13;
constexpr std::uint64_t kDirectoryOffsetField = 9;
// Size of one directory entry. A compacted container is the header, the stored pages and one
// record for each entry, with nothing between them.
constexpr std::uint64_t kRecordSize = 1590;

// Reads four bytes, lowest first: 23 00 00 00 in hex gives 35. The caller must make sure that all
// four exist, as the index is not checked.
std::uint32_t readU32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Starts at the highest byte and shifts it up. The cast matters where char is signed: a byte
    // from 0x80 up would otherwise spread ones over the upper bits.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// A two-byte password whose scrambled second byte is 0, so the stored field
// ends after one byte: the cipher of the file format, key 241, worked by hand.
std::string passwordCutShortByCipher() {
    // Tries each printable first character until the matching second one is printable as well.
    for (int first = '!'; first <= '~'; ++first) {
        std::uint16_t key = 241;
        // The starting key is below 256, so its high byte is 0 and the first character is stored
        // unchanged.
        const unsigned out0 = static_cast<unsigned>(first) ^ (key >> 8);
        key = static_cast<std::uint16_t>((out0 + key) * 37929u + 84567u);
        // The second character is stored XORed with this high byte, so choosing it equal gives 0.
        // For '!' (33) the key becomes 56889 and the byte 222, which is not printable; for '"'
        // (34) it becomes 29282 and the byte 114, which is 'r'.
        const int second = key >> 8;
        // Blanks are left out because the program trims them from the ends of a password.
        if (second > ' ' && second < 0x7f)
            return {static_cast<char>(first), static_cast<char>(second)};
    }
    // Not reached with these numbers; the caller's check of the length would catch it.
    return {};
}

class ContainerCliTest : public CliTest {};

TEST_F(ContainerCliTest, CreateMakesAnEmptyContainerThatInfoDescribes) {
    create();
    // With no entries there is no directory to store, so the file is the header alone and the
    // directory offset points at its end.
    EXPECT_EQ(fs::file_size(container()), kHeaderSize);
    const std::string bytes = readFile(container());
    EXPECT_EQ(bytes.substr(0, 5), "WebPg");
    EXPECT_EQ(readU32(bytes, kDirectoryOffsetField), kHeaderSize) << "create saves the new header";

    nlohmann::json info = json({"info", container()});
    EXPECT_EQ(info["signature"], "WebPg");
    EXPECT_EQ(info["version"], 1);
    EXPECT_EQ(info["subVersion"], 1);
    EXPECT_EQ(info["entryCount"], 0);
    EXPECT_EQ(info["directoryOffset"], kHeaderSize);
    EXPECT_EQ(info["fileSize"], kHeaderSize);
    EXPECT_EQ(info["liveBytes"], 0);
    EXPECT_EQ(info["gapBytes"], 0);
    const std::string created = info["createdDate"].get<std::string>();
    // The date is eight digits without separators.
    EXPECT_EQ(created.size(), 8u);
    EXPECT_EQ(created.find_first_not_of("0123456789"), std::string::npos) << created;

    CliResult text = cli({"info", container()});
    ASSERT_EQ(text.status, 0) << text;
    EXPECT_NE(text.out.find("WebPg"), std::string::npos) << text;
}

TEST_F(ContainerCliTest, CreateRefusesAnExistingFileAndLeavesItAlone) {
    // The content is no container, which shows that any existing file is protected and not just
    // one the program knows.
    writeFile(container(), "precious bytes");
    CliResult r = cli({"create", container()});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(readFile(container()), "precious bytes");
}

TEST_F(ContainerCliTest, CreateChecksTheNewPassword) {
    const std::string cutShort = passwordCutShortByCipher();
    ASSERT_EQ(cutShort.size(), 2u);
    // Each row feeds create one input. An empty line and no line at all are separate cases: the
    // first is an empty password, the second is input that ends too early. Only blanks at the ends
    // are dropped, so "  pw x " is stored as "pw x".
    struct Case {
        const char* label;
        std::string input;
        bool allowEmpty;
        int status;
        std::string message;   // part of the error, when refused
        std::string openWith;  // the password that opens the result, when created
    } cases[] = {
        {"empty", "\n", false, 1, "empty one protects nothing", ""},
        {"only blanks", " \t \n", false, 1, "empty one protects nothing", ""},
        {"no line at all", "", false, 1, "password", ""},
        {"eleven bytes", "abcdefghijk\n", false, 1, "at most 10 bytes", ""},
        {"cut short by the cipher", cutShort + "\n", false, 1, "cannot be stored", ""},
        {"empty but allowed", "\n", true, 0, "", ""},
        {"ten bytes", "abcdefghij\n", false, 0, "", "abcdefghij"},
        {"blanks around", "  pw x \r\n", false, 0, "", "pw x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Create refuses an existing file, so the result of the row before has to go first.
        fs::remove(container());
        std::vector<std::string> args{"create", container()};
        if (c.allowEmpty) args.push_back("--allow-empty-password");
        CliResult r = cli(args, c.input);
        EXPECT_EQ(r.status, c.status) << r;
        if (c.status != 0) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
            EXPECT_EQ(r.err.rfind("pagevault-cli: ", 0), 0u) << r;
            // A refused password must not leave a file behind, not even an empty one.
            EXPECT_FALSE(fs::exists(container()));
            continue;
        }
        // Opening with the expected password proves what was really stored, which the status of
        // create alone would not show.
        CliResult open = cli({"ls", container()}, c.openWith + "\n");
        EXPECT_EQ(open.status, 0) << open;
    }
}

TEST_F(ContainerCliTest, WithoutATerminalThePasswordMustComeFromStandardInput) {
    create();
    // The child has no terminal to ask on; it must say how to give the password.
    CliResult r = raw({"ls", container()}, "secret\n");
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("--password-stdin"), std::string::npos) << r;
}

TEST_F(ContainerCliTest, ExitStatusTellsWhatIsWrongWithTheContainer) {
    create();
    writeFile(at("page.htm"), "<p>hello</p>");
    ASSERT_EQ(cli({"add", container(), "/", at("page.htm")}).status, 0);

    const std::string notContainer = at("notes.wp");
    // Longer than a header, so the file is rejected for its content and not for being too short.
    writeFile(notContainer, std::string(200, 'x'));
    const std::string damaged = at("damaged.wp");
    fs::copy_file(container(), damaged);
    // 1000 records would need 1,590,000 bytes behind the directory offset, far more than the file
    // holds.
    patchU32(damaged, kEntryCountOffset, 1000);  // a directory that runs past the end
    // A directory that fits, but whose one entry points past the stored bytes.
    const std::string outside = at("outside.wp");
    fs::copy_file(container(), outside);
    // Only a field inside the single record changes; the header and the directory stay in range,
    // so the fault shows only when the entry itself is checked.
    patchU32(outside, readU32(readFile(outside), kDirectoryOffsetField) + 262, 0x10000000);

    // The second argument is the file under test in every row. A missing file gives 1, while a
    // folder exists but is no container and gives 4.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string input;
        int status;
    } cases[] = {
        {"wrong password", {"ls", container()}, "Secret\n", 3},
        {"wrong password, check", {"check", container()}, "nope\n", 3},
        {"not a container", {"ls", notContainer}, "secret\n", 4},
        {"damaged directory", {"ls", damaged}, "secret\n", 6},
        {"damaged directory, check", {"check", damaged}, "secret\n", 6},
        {"entry outside, ls", {"ls", outside}, "secret\n", 6},
        {"entry outside, info", {"info", outside}, "secret\n", 6},
        {"entry outside, find", {"find", outside, "a"}, "secret\n", 6},
        {"entry outside, bookmarks", {"bookmarks", outside}, "secret\n", 6},
        {"entry outside, check", {"check", outside}, "secret\n", 6},
        {"no such file", {"info", at("missing.wp")}, "secret\n", 1},
        {"a folder", {"info", scratch_.path()}, "secret\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Missing files and folders cannot be read, so only regular files are compared before and
        // after.
        const std::string before = fs::is_regular_file(c.args[1]) ? readFile(c.args[1]) : "";
        CliResult r = cli(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r;
        EXPECT_EQ(r.err.rfind("pagevault-cli: ", 0), 0u) << r;
        if (fs::is_regular_file(c.args[1])) {
            EXPECT_EQ(readFile(c.args[1]), before) << "file changed";
        }
    }

    // Besides the error line on standard error, check lists what it found on standard output.
    CliResult check = cli({"check", damaged});
    EXPECT_FALSE(check.out.empty()) << "each problem is listed\n" << check;
    CliResult healthy = cli({"check", container()});
    EXPECT_EQ(healthy.status, 0) << healthy;
    EXPECT_NE(healthy.out.find("No problems found."), std::string::npos) << healthy;
}

TEST_F(ContainerCliTest, ContainerHeldByAnotherProgramIsInUse) {
    create();
    int fd = ::open(container().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // flock ties the lock to this open file, so the child's own open of the same container
    // conflicts with it. LOCK_NB makes the test fail instead of hang if the lock is taken.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    // One command that only reads and one that writes: both have to refuse.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ls", container()}, {"mkdir", container(), "x"}}) {
        CliResult r = cli(args);
        EXPECT_EQ(r.status, 5) << r;
    }
    ::close(fd);
    EXPECT_EQ(cli({"mkdir", container(), "x"}).status, 0) << "free again after the lock is gone";
}

TEST_F(ContainerCliTest, WrongUsageExitsWithTwoAndAHint) {
    create();
    // Covers missing and surplus arguments, unknown commands and options, and options that exist
    // but belong to another command.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", container()},
        {"--password-stdin"},
        {"ls"},
        {"ls", container(), "a", "b"},
        {"ls", container(), "--frob"},
        {"ls", container(), "-l"},
        {"mkdir", container(), "x", "--json"},
        {"create", container(), "--replace"},
        {"rename", container(), "a"},
        {"add", container(), "/"},
        {"export", container(), "/"},
        {"help", "frobnicate"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        CliResult r = raw(args, "secret\n");
        EXPECT_EQ(r.status, 2) << r;
        EXPECT_NE(r.err.find("Usage: pagevault-cli"), std::string::npos) << r;
    }
    EXPECT_EQ(cli({"ls", container()}).status, 0) << "a refused call changes nothing";
}

TEST_F(ContainerCliTest, HelpAndVersion) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"help"}, {"-h"}}) {
        CliResult r = raw(args);
        EXPECT_EQ(r.status, 0) << r;
        // The blanks around the name keep a longer command from counting for a shorter one: "
        // bookmark " is not found in the line for bookmarks.
        for (const char* command :
             {"create",    "info", "ls",      "mkdir",  "add",    "import",   "extract",
              "export",    "rm",   "mv",      "cp",     "rename", "bookmark", "memo",
              "bookmarks", "find", "compact", "passwd", "check",  "recover"}) {
            EXPECT_NE(r.out.find(std::string("  ") + command + " "), std::string::npos) << command;
        }
    }
    CliResult one = raw({"rename", "--help"});
    EXPECT_EQ(one.status, 0) << one;
    EXPECT_NE(one.out.find("rename CONTAINER NAME NEWNAME"), std::string::npos) << one;
    CliResult version = raw({"--version"});
    EXPECT_EQ(version.status, 0) << version;
    EXPECT_EQ(version.out.rfind("pagevault-cli ", 0), 0u) << version;
}

TEST_F(ContainerCliTest, PasswdReplacesThePassword) {
    create();
    // The input holds the current password on its first line and the new one on the second. In the
    // row with one line the input ends before a new password is given.
    struct Case {
        const char* label;
        std::string input;
        int status;
    } refused[] = {
        {"wrong current password", "Secret\nnewpass\n", 3},
        {"empty new password", "secret\n\n", 1},
        {"new password too long", "secret\n0123456789a\n", 1},
        {"no line for the new password", "secret\n", 1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        CliResult r = cli({"passwd", container()}, c.input);
        EXPECT_EQ(r.status, c.status) << r;
        // A refused change must leave the old password working, whichever check stopped it.
        EXPECT_EQ(cli({"ls", container()}).status, 0) << "the old password still opens it";
    }

    // The blanks at both ends are dropped and the inner one is kept, so the password becomes "new
    // pass".
    CliResult r = cli({"passwd", container()}, "secret\n new pass \n");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(cli({"ls", container()}, "secret\n").status, 3);
    EXPECT_EQ(cli({"ls", container()}, "new pass\n").status, 0);
    EXPECT_FALSE(fs::exists(at("c.~wp"))) << "the change protocol removes its backup";

    // The empty second line is accepted only because of the option; without it the same input is
    // refused, as above.
    CliResult empty = cli({"passwd", container(), "--allow-empty-password"}, "new pass\n\n");
    ASSERT_EQ(empty.status, 0) << empty;
    EXPECT_EQ(cli({"ls", container()}, "\n").status, 0);
}

TEST_F(ContainerCliTest, CompactReclaimsRemovedBytesAndKeepsTheRest) {
    create();
    const std::string big = pattern(100000, 1);
    const std::string kept = pattern(5000, 2);
    writeFile(at("in/big.htm"), big);
    writeFile(at("in/kept.htm"), kept);
    // An empty folder argument means the root, as "/" does: the page is later read back as
    // "/kept.htm".
    ASSERT_EQ(cli({"add", container(), "", at("in/big.htm"), at("in/kept.htm")}).status, 0);
    ASSERT_EQ(cli({"rm", container(), "big.htm"}).status, 0);
    const auto before = fs::file_size(container());
    // Removing drops the entry but leaves its bytes in the file as a gap. The test asks for at
    // least that size, since other unused bytes may count as well.
    EXPECT_GE(json({"info", container()})["gapBytes"].get<std::uint64_t>(), big.size());

    CliResult r = cli({"compact", container()});
    ASSERT_EQ(r.status, 0) << r;
    const auto after = fs::file_size(container());
    EXPECT_LE(after + big.size(), before);
    // The exact size shows that no gap is left: 35 + 5000 + 1590 = 6625 bytes.
    EXPECT_EQ(after, kHeaderSize + kept.size() + kRecordSize);
    EXPECT_NE(r.out.find(std::to_string(before)), std::string::npos) << r;
    EXPECT_NE(r.out.find(std::to_string(after)), std::string::npos) << r;

    nlohmann::json info = json({"info", container()});
    EXPECT_EQ(info["gapBytes"], 0);
    EXPECT_EQ(info["fileSize"], after);
    ASSERT_EQ(cli({"extract", container(), "/kept.htm", at("kept-copy.htm")}).status, 0);
    // The remaining page may have moved inside the file, so its bytes are compared and not just
    // its entry.
    EXPECT_EQ(readFile(at("kept-copy.htm")), kept);
}

// A backup left by an interrupted change is applied by the next command,
// whatever it is, and by recover.
TEST_F(ContainerCliTest, BackupOfAnInterruptedChangeIsRestoredBeforeOpening) {
    create();
    writeFile(at("in/first.htm"), "first page");
    writeFile(at("in/second.htm"), "second page");
    ASSERT_EQ(cli({"add", container(), "/", at("in/first.htm")}).status, 0);
    // The backup a change would write: the header and the directory.
    const std::string saved = readFile(container());
    const std::uint32_t offset = readU32(saved, kDirectoryOffsetField);
    const std::uint32_t count = readU32(saved, kEntryCountOffset);
    ASSERT_EQ(count, 1u);
    // One entry makes this 35 + 1590 = 1625 bytes. No identity follows here, and such a backup is
    // still applied.
    const std::string backup =
        saved.substr(0, kHeaderSize) + saved.substr(offset, count * kRecordSize);
    ASSERT_EQ(cli({"add", container(), "/", at("in/second.htm")}).status, 0);

    const std::string backupPath = at("c.~wp");
    for (const char* command : {"ls", "recover"}) {
        SCOPED_TRACE(command);
        // Written anew in each round because applying a backup deletes it.
        writeFile(backupPath, backup);
        CliResult r = cli({command, container()});
        EXPECT_EQ(r.status, 0) << r;
        // With ls the notice goes to standard error and leaves the listing on standard output
        // alone; for recover it is the result itself.
        EXPECT_FALSE((std::string(command) == "ls" ? r.err : r.out).empty()) << "it says so\n" << r;
        EXPECT_FALSE(fs::exists(backupPath));
        // The restored header and directory know only the first page, so the second one is gone
        // from the list.
        EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"/first.htm"}));
        // Puts the second page back, so that the next round again has a change to undo and the
        // last check finds both pages.
        ASSERT_EQ(cli({"add", container(), "/", at("in/second.htm")}).status, 0);
    }

    CliResult none = cli({"recover", container()});
    EXPECT_EQ(none.status, 0) << none;
    EXPECT_NE(none.out.find("No backup"), std::string::npos) << none;
    EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"/first.htm", "/second.htm"}));
}

// The backup identity as docs/file-format.md lays it out: "PVBKID01", the
// FNV-1a hash of up to 64 KiB of payload before the directory, the length of
// the container's file name and the name.
std::string identityFor(const std::string& container, const std::string& name) {
    const std::uint32_t offset = readU32(container, kDirectoryOffsetField);
    // Hashes the bytes just before the directory, at most 65536 of them. With ten bytes stored the
    // directory starts at 45, so n is 10 and bytes 35 to 44 are hashed. The offset must not be
    // below the header size, or the subtraction wraps around.
    const std::uint32_t n = std::min<std::uint32_t>(65536, offset - kHeaderSize);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t i = offset - n; i < offset; ++i) {
        // FNV-1a mixes in the byte first and multiplies after; the other order gives a different
        // hash, and the backup would not be recognised.
        h ^= static_cast<unsigned char>(container[i]);
        h *= 0x100000001b3ull;
    }
    std::string out = "PVBKID01";
    // Lowest byte first, like the numbers in the container.
    for (int i = 0; i < 8; ++i) out += static_cast<char>(h >> (8 * i));
    // The length takes two bytes, lowest first. The second is fixed at 0, so this holds only for
    // names shorter than 256 bytes.
    out += static_cast<char>(name.size());
    out += '\0';
    return out + name;
}

// Makes the last change to the container at path look cut off before it
// wrote its header, as a kill leaves it: the header of `before` stands again,
// over a directory the change has already overwritten.
void cutBeforeItsHeader(const std::string& path, const std::string& before) {
    std::string now = readFile(path);
    // Replaces 35 bytes with 35, so the file keeps its length and everything behind the header
    // stays as the change left it.
    now.replace(0, kHeaderSize, before.substr(0, kHeaderSize));
    writeFile(path, now);
}

// trips.wp, trips.v2 and trips.md share the backup name trips.~wp: the backup
// of trips.wp is applied to trips.wp alone, and every other command refuses.
TEST_F(ContainerCliTest, BackupIsAppliedOnlyToTheContainerItWasMadeFrom) {
    // Must come before create, which makes the file at this path.
    container_ = at("trips.wp");
    create();
    writeFile(at("in/first.htm"), "first page");
    writeFile(at("in/second.htm"), "second page");
    ASSERT_EQ(cli({"add", container(), "/", at("in/first.htm")}).status, 0);
    const std::string saved = readFile(container());
    const std::uint32_t offset = readU32(saved, kDirectoryOffsetField);
    const std::string backup = saved.substr(0, kHeaderSize) + saved.substr(offset, kRecordSize) +
                               identityFor(saved, "trips.wp");
    // Hash, header and records all fit this copy, so the name in the identity is the only thing
    // that tells it from the real owner. It has to be made before the container changes again.
    fs::copy_file(container(), at("trips.v2"));  // a copy: same day, password and bytes
    // Not a container at all, yet it must be refused with 6 for the backup and not with 4, since
    // the backup is looked at first.
    writeFile(at("trips.md"), "# notes\n");
    ASSERT_EQ(cli({"add", container(), "/", at("in/second.htm")}).status, 0);
    cutBeforeItsHeader(container(), saved);
    writeFile(at("trips.~wp"), backup);

    // Both reading and changing commands are listed, and recover too: asking for recovery outright
    // must not apply another container's backup.
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"info", at("trips.md")}},       {{"ls", at("trips.v2")}},
        {{"info", at("trips.v2")}},       {{"find", at("trips.v2"), "a"}},
        {{"bookmarks", at("trips.v2")}},  {{"recover", at("trips.v2")}},
        {{"mkdir", at("trips.v2"), "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const std::string before = readFile(c.args[1]);
        CliResult r = cli(c.args);
        EXPECT_EQ(r.status, 6) << r;
        EXPECT_NE(r.err.find(at("trips.~wp")), std::string::npos) << r;
        EXPECT_EQ(readFile(c.args[1]), before);
        // A refusing command must not remove the backup either, or trips.wp could no longer be
        // repaired.
        EXPECT_EQ(readFile(at("trips.~wp")), backup);
    }
    CliResult check = cli({"check", at("trips.v2")});
    EXPECT_EQ(check.status, 6) << check;
    EXPECT_NE(check.out.find(at("trips.~wp")), std::string::npos) << "listed as a problem\n"
                                                                  << check;
    EXPECT_EQ(readFile(at("trips.~wp")), backup);

    // After all the refusals the owner still recovers, back to the state with the first page
    // alone.
    CliResult own = cli({"ls", container()});
    EXPECT_EQ(own.status, 0) << own;
    EXPECT_FALSE(fs::exists(at("trips.~wp")));
    EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"/first.htm"}));
}

// A file with one more name (a hard link): the backup an interrupted change
// left beside one name is found and applied through the other, and the words
// name both.
TEST_F(ContainerCliTest, BackupBesideAnotherNameOfTheFileIsAppliedThroughEither) {
    create();
    writeFile(at("in/first.htm"), "first page");
    writeFile(at("in/second.htm"), "second page");
    ASSERT_EQ(cli({"add", container(), "/", at("in/first.htm")}).status, 0);
    const std::string saved = readFile(container());
    const std::uint32_t offset = readU32(saved, kDirectoryOffsetField);
    // Both names lead to the same bytes, so a change or a repair made through one shows through
    // the other.
    fs::create_hard_link(container(), at("h.wp"));
    // The identity names h.wp while the commands open the file as c.wp, so the program has to look
    // at the file's other names to find a match.
    const std::string backup = saved.substr(0, kHeaderSize) + saved.substr(offset, kRecordSize) +
                               identityFor(saved, "h.wp");
    for (const char* command : {"ls", "recover"}) {
        SCOPED_TRACE(command);
        // The first round ends with the container restored to the saved state, so the second can
        // repeat the same steps with the same backup.
        ASSERT_EQ(cli({"add", container(), "/", at("in/second.htm")}).status, 0);
        cutBeforeItsHeader(container(), saved);
        writeFile(at("h.~wp"), backup);
        CliResult r = cli({command, container()});
        EXPECT_EQ(r.status, 0) << r;
        const std::string& words = std::string(command) == "ls" ? r.err : r.out;
        EXPECT_NE(words.find(at("h.~wp")), std::string::npos) << r;
        // The user typed neither of these two names, so the message has to give both.
        EXPECT_NE(words.find(at("h.wp")), std::string::npos) << r;
        EXPECT_FALSE(fs::exists(at("h.~wp")));
        EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"/first.htm"}));
    }
}

// A backup of some records put back after the container moved on (here by an
// addition, which moves the directory) is kept aside unused: the command
// stops with status 6 naming the backup, the container and the kept copy,
// and the container stays as it was.
TEST_F(ContainerCliTest, StaleBackupIsKeptAsideAndTheCommandStops) {
    create();
    writeFile(at("in/first.htm"), "first page");
    writeFile(at("in/second.htm"), "second page");
    ASSERT_EQ(cli({"add", container(), "/", at("in/first.htm")}).status, 0);
    const std::string saved = readFile(container());
    const std::uint32_t offset = readU32(saved, kDirectoryOffsetField);
    // The marker header, the container's header, one record after its index.
    std::string marker = saved.substr(0, kHeaderSize);
    for (std::size_t i = 9; i < 17; ++i) marker[i] = '\0';  // offset and count
    marker.replace(17, 8, "PVPART01");
    for (std::size_t i = 25; i < 35; ++i) marker[i] = '\0';  // password
    // The length is passed along with each literal, as a string would otherwise end at its first
    // zero byte. The four-byte count is 1 and the index 0, so the backup covers the first record:
    // 35 + 35 + 4 + 4 + 1590 = 1668 bytes before the identity.
    const std::string backup = marker + saved.substr(0, kHeaderSize) +
                               std::string("\x01\0\0\0", 4) + std::string(4, '\0') +
                               saved.substr(offset, kRecordSize) + identityFor(saved, "c.wp");
    // The identity was made from the state before this addition, so the backup no longer fits the
    // container.
    ASSERT_EQ(cli({"add", container(), "/", at("in/second.htm")}).status, 0);
    const std::string later = readFile(container());
    writeFile(at("c.~wp"), backup);

    CliResult r = cli({"ls", container()});
    EXPECT_EQ(r.status, 6) << r;
    EXPECT_NE(r.err.find(at("c.~wp")), std::string::npos) << r;
    EXPECT_NE(r.err.find(container()), std::string::npos) << r;
    // Applying the old record would damage the directory that the addition wrote, so not a byte
    // may change.
    EXPECT_EQ(readFile(container()), later);
    EXPECT_FALSE(fs::exists(at("c.~wp")));
    std::vector<std::string> kept;
    // The kept copy gets an ending that the test does not know in advance, so the folder is
    // searched for it.
    for (const auto& e : fs::directory_iterator(scratch_.path())) {
        const std::string name = e.path().filename().string();
        // The dot at the end of the prefix leaves out a backup still under its own name.
        if (name.rfind("c.~wp.", 0) == 0) kept.push_back(e.path().string());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), backup);
    EXPECT_NE(r.err.find(kept[0]), std::string::npos) << r;
    // A second command succeeds, which shows that the copy kept aside is no longer taken for a
    // backup and does not block the container.
    EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"/first.htm", "/second.htm"}));
}

// A backup of some records whose change reached the disk whole (its new
// header is there; only the backup's removal was cut off) is removed: the
// command goes on with status 0 and says so, and the container keeps the change.
TEST_F(ContainerCliTest, BackupOfAChangeSavedWholeIsRemovedAndTheCommandGoesOn) {
    create();
    writeFile(at("in/first.htm"), "first page");
    ASSERT_EQ(cli({"add", container(), "/", at("in/first.htm")}).status, 0);
    const std::string saved = readFile(container());
    std::string marker = saved.substr(0, kHeaderSize);
    for (std::size_t i = 9; i < 17; ++i) marker[i] = '\0';  // offset and count
    marker.replace(17, 8, "PVPART01");
    for (std::size_t i = 25; i < 35; ++i) marker[i] = '\0';  // password
    // A new folder adds one record and no page data, so the old record and the stored bytes stay
    // as they were.
    ASSERT_EQ(cli({"mkdir", container(), "Notes"}).status, 0);
    const std::string later = readFile(container());
    // If both headers were equal, the program could not tell a finished change from one that never
    // began, and the test would prove nothing.
    ASSERT_NE(later.substr(0, kHeaderSize), saved.substr(0, kHeaderSize));
    // No record rewritten, one added behind the old ones; then what the
    // change writes: its header.
    const std::string backup = marker + saved.substr(0, kHeaderSize) + std::string(4, '\0') +
                               "PVBKNX01" + later.substr(0, kHeaderSize) +
                               identityFor(saved, "c.wp");
    for (const char* command : {"ls", "recover"}) {
        SCOPED_TRACE(command);
        // The container is not altered in either round, so the same backup serves both.
        writeFile(at("c.~wp"), backup);
        CliResult r = cli({command, container()});
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_NE((std::string(command) == "ls" ? r.err : r.out).find("saved whole"),
                  std::string::npos)
            << r;
        EXPECT_FALSE(fs::exists(at("c.~wp")));
        EXPECT_EQ(readFile(container()), later);
        // The backup is of no more use, so it must be deleted and not kept aside under a longer
        // name as a stale one is.
        for (const auto& e : fs::directory_iterator(scratch_.path())) {
            EXPECT_NE(e.path().filename().string().rfind("c.~wp.", 0), 0u) << e.path();
        }
    }
    EXPECT_EQ(entryNames(allEntries()), (std::set<std::string>{"/first.htm", "Notes"}));
}

TEST_F(ContainerCliTest, CreateRefusesANameBackupsTake) {
    // A container with such a name could be taken for, or overwritten by, the backup of another:
    // x.wp keeps its backup in x.~wp.
    for (const char* name : {"x.~wp", "ab.~wp"}) {
        SCOPED_TRACE(name);
        CliResult r = cli({"create", at(name)});
        EXPECT_NE(r.status, 0) << r;
        // The message has to name the ending, so that the user can see why this name was refused.
        EXPECT_NE(r.err.find(".~wp"), std::string::npos) << r;
        EXPECT_FALSE(fs::exists(at(name)));
    }
}

}  // namespace
}  // namespace pvtest
