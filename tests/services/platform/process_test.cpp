/*
 * Checks how a command line is split into words and how a program is started from words or from
 * such a line. Most tests run /bin/sh as the program and let a small script leave its findings in
 * a scratch folder, where the test reads them after the program has ended. Starting and finishing
 * are judged apart: the status tells whether the program could be started, the exit code how it
 * ended.
 */
#include "services/platform/process.h"

#include "scoped_env.h"
#include "test_util.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace pv::platform {
namespace {

using Words = std::vector<std::string>;

// A shell script, run as the program under test, that writes the arguments it
// received to the file named by its $0, each ended by a zero byte.
const std::string kRecordArgs = "printf '%s\\0' \"$@\" > \"$0\"";

// Cuts the file at its zero bytes. Each zero ends a word, so empty arguments survive: the bytes a,
// zero, zero give {"a", ""}. Bytes after the last zero would be dropped.
Words recordedArgs(const std::string& file) {
    Words words;
    const std::string bytes = pvtest::readFile(file);
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
        words.push_back(bytes.substr(start, end - start));
    }
    return words;
}

// The rules the table fixes: single quotes keep everything, backslashes too. Inside double quotes
// a backslash disappears only before a double quote, backslash, dollar, backtick or line break, so
// "c\d" keeps its own. Adjacent parts join into one word: 'it' then \' then 's' give it's. An
// empty pair of quotes is a word of its own, an unclosed quote runs to the end, and a lone
// backslash at the end stays.
TEST(SplitCommandLine, QuotesAndEscapesLikeAShellWithoutExpansion) {
    struct Case {
        std::string text;
        Words words;
    } cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"editor", {"editor"}},
        {"  editor   --wait\tfile \n", {"editor", "--wait", "file"}},
        {"'/opt/My Editor/run' x", {"/opt/My Editor/run", "x"}},
        {"\"/opt/My Editor/run\" x", {"/opt/My Editor/run", "x"}},
        {"a\\ b c", {"a b", "c"}},
        {"'a\\b' \"c\\d\"", {"a\\b", "c\\d"}},
        {"\"q\\\"uote\\\\ \\$x \\`y\\`\"", {"q\"uote\\ $x `y`"}},
        {"'it'\\''s'", {"it's"}},
        {"\"mixed\"'parts'bare", {"mixedpartsbare"}},
        {"\"\" '' x", {"", "", "x"}},
        {"a\"\"b", {"ab"}},
        {"$HOME ~ * ?.htm `id` $(id)", {"$HOME", "~", "*", "?.htm", "`id`", "$(id)"}},
        {"a;b|c&d>e<f", {"a;b|c&d>e<f"}},
        {"\"$HOME\" '$HOME'", {"$HOME", "$HOME"}},
        {"one\\\ntwo", {"onetwo"}},
        {"\"one\\\ntwo\"", {"onetwo"}},
        {"'line\nbreak'", {"line\nbreak"}},
        {"\\\"not quoted\\\"", {"\"not", "quoted\""}},
        {"\"unterminated quote", {"unterminated quote"}},
        {"'unterminated single", {"unterminated single"}},
        {"trailing\\", {"trailing\\"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.text), c.words) << c.text;
}

TEST(RunProgram, PassesEveryArgumentUnchanged) {
    pvtest::ScratchDir dir;
    const std::string out = dir / "args";
    const Words tricky = {
        "/home/user/My Pages/page one.htm",
        "quo\"te's",
        "$HOME",
        "`id` $(id)",
        "a;b|c&d>e",
        "*",
        "line\nbreak",
        "",
        "back\\slash",
        "-n",
        "  spaced  ",
    };
    // After -c and the script, sh takes the next word as $0, here the output file, and the rest as
    // "$@". Only the tricky words are therefore recorded.
    Words argv = {"/bin/sh", "-c", kRecordArgs, out};
    argv.insert(argv.end(), tricky.begin(), tricky.end());
    // Starting from -1 shows that the 0 expected below was really stored by runProgram.
    int exitCode = -1;
    ASSERT_TRUE(runProgram(argv, true, &exitCode).ok());
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(recordedArgs(out), tricky);
}

TEST(RunProgram, CommandLineIsSplitNotHandedToAShell) {
    pvtest::ScratchDir dir;
    const std::string out = dir / "args";
    // Were a shell involved, $HOME and * would expand and ; would end the command.
    const std::string line = "sh -c '" + std::string("printf \"%s\\0\" \"$@\" > \"$0\"") + "' " +
                             out + " 'a b' \"c\\\"d\" $HOME * x;y \"\"";
    int exitCode = -1;
    // This form takes one string and splits it first. The sh in it is just the recording program,
    // found by name without a path. One layer of quotes is gone when the words arrive: "c\"d" is
    // received as c"d.
    ASSERT_TRUE(runProgram(line, true, &exitCode).ok());
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(recordedArgs(out), (Words{"a b", "c\"d", "$HOME", "*", "x;y", ""}));
}

// A program that runs and fails is still a successful start, so the status is ok for every script
// here. Death by a signal is reported as 128 plus the signal number: SIGTERM, 15, gives 143 and
// SIGKILL, 9, gives 137.
TEST(RunProgram, ReportsExitCodesAndSignals) {
    struct Case {
        std::string script;
        int exitCode;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + 15},
        {"kill -KILL $$", 128 + 9},
    };
    for (const auto& c : cases) {
        int exitCode = -1;
        ASSERT_TRUE(runProgram({"/bin/sh", "-c", c.script}, true, &exitCode).ok()) << c.script;
        EXPECT_EQ(exitCode, c.exitCode) << c.script;
    }
}

// The numbers are the Linux values of ENOENT (2), EACCES (13) and EINVAL (22). Only ENOENT becomes
// notFound, the others ioError. The message is compared as a whole, so its wording and number must
// both match.
TEST(RunProgram, AProgramThatCannotStartGivesTheSystemErrorNumber) {
    pvtest::ScratchDir dir;
    pvtest::writeFile(dir / "not-executable", "#!/bin/sh\n");
    // Without any execute bit the kernel refuses to run the file even for root, so the case holds
    // for every user.
    ASSERT_EQ(::chmod((dir / "not-executable").c_str(), 0644), 0);
    struct Case {
        std::string commandLine;
        int errorNumber;
        Code code;
    } cases[] = {
        {"/nonexistent/editor " + (dir / "page.htm"), 2, Code::notFound},
        {"pagevault-no-such-program-anywhere", 2, Code::notFound},
        {dir / "not-executable", 13, Code::ioError},
        {dir.path(), 13, Code::ioError},
        {"", 22, Code::ioError},
    };
    for (const auto& c : cases) {
        int exitCode = -1;
        const Status status = runProgram(c.commandLine, true, &exitCode);
        EXPECT_EQ(status.code(), c.code) << c.commandLine;
        EXPECT_EQ(status.message(),
                  "Failed to excecute program. Error Code " + std::to_string(c.errorNumber))
            << c.commandLine;
    }
}

TEST(RunProgram, InheritsEnvironmentAndFolderButNoOpenFiles) {
    pvtest::ScratchDir dir;
    pvtest::ScopedEnv env;
    env.set("PAGEVAULT_TEST_VALUE", "inherited value");
    const std::filesystem::path before = std::filesystem::current_path();
    // The script writes to the relative name "seen", so the file lands in the scratch folder only
    // if the program inherits this current folder.
    std::filesystem::current_path(dir.path());
    // A descriptor opened without close-on-exec, as a locked container might be.
    const int fd = ::open((dir / "held").c_str(), O_CREAT | O_RDWR, 0600);
    // Numbers 0 to 2 are the standard streams, so the check below needs a descriptor above them.
    // It also catches a failed open, which gives -1.
    ASSERT_GE(fd, 3);
    const std::string script =
        "printf '%s\\n' \"$PAGEVAULT_TEST_VALUE\" \"$(pwd -P)\" > seen; "
        "test -e /proc/$$/fd/" +
        std::to_string(fd) + " && echo leaked >> seen";
    // When the descriptor is closed as wanted, test fails and the script ends with a non-zero
    // code. That is why only the status is checked and not exitCode.
    int exitCode = -1;
    const Status status = runProgram({"/bin/sh", "-c", script}, true, &exitCode);
    ::close(fd);
    // Restored before the next assertion, since a failing ASSERT leaves the test at once and later
    // tests would run in the scratch folder.
    std::filesystem::current_path(before);
    ASSERT_TRUE(status.ok()) << status.message();
    // pwd -P prints the path with links resolved, so the expected path must be resolved too.
    const std::string real = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(pvtest::readFile(dir / "seen"), "inherited value\n" + real + "\n");
}

TEST(RunProgram, WithoutWaitingReturnsWhileTheProgramRuns) {
    pvtest::ScratchDir dir;
    const std::string gate = dir / "gate";
    const std::string done = dir / "done";
    // The program waits for a file the test creates only after runProgram returned.
    const std::string script = "while [ ! -e \"$0\" ]; do sleep 0.05; done; echo ok > \"$1\"";
    int exitCode = -1;
    ASSERT_TRUE(runProgram({"/bin/sh", "-c", script, gate, done}, false, &exitCode).ok());
    // With no waiting there is no real exit code yet, and 0 is stored in its place.
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(done));
    pvtest::writeFile(gate, "");
    // Waits at most 400 times 25 ms, about ten seconds, and stops as soon as the file appears.
    for (int i = 0; i < 400 && !std::filesystem::exists(done); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(std::filesystem::exists(done));
}

}  // namespace
}  // namespace pv::platform
