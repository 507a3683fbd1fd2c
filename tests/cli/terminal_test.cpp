// The tool on a terminal: passwords typed without echo, and stored names
// shown with their control characters escaped.

#include "cli_harness.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace pvtest {
namespace {

struct TerminalRun {
    int status = -1;
    std::string screen;  // everything the tool wrote to the terminal
};

// Runs the tool on a new pseudo-terminal, its controlling terminal. For each
// step it waits for the prompt, then for echo to be off (the tool reads the
// line then), and types the line.
TerminalRun onTerminal(const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& dialogue,
                       const std::string& cwd) {
    std::vector<std::string> words{PAGEVAULT_CLI};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    TerminalRun run;
    int wstatus = 0;
    bool exited = false;
    auto pump = [&](int waitMs) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, waitMs) > 0) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) run.screen.append(buf, static_cast<std::size_t>(n));
        }
        if (!exited && waitpid(pid, &wstatus, WNOHANG) == pid) exited = true;
    };
    // A guard against a tool that waits for ever, not a measure of speed.
    int budget = 3000;
    std::size_t from = 0;
    for (const auto& [prompt, line] : dialogue) {
        while (!exited && run.screen.find(prompt, from) == std::string::npos && --budget > 0) {
            pump(20);
        }
        termios t{};
        while (!exited && tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) && --budget > 0) {
            pump(5);
        }
        if (exited || budget <= 0) break;
        from = run.screen.find(prompt, from) + prompt.size();
        const std::string typed = line + "\n";
        if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
    }
    while (!exited && --budget > 0) pump(20);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        ADD_FAILURE() << "the tool did not end; screen:\n" << run.screen;
        close(master);
        return run;
    }
    // What is left after the end: the last bytes may still be on their way
    // through the terminal when the exit is seen, so read until the terminal
    // says it was hung up (EIO) instead of giving up when nothing is there yet.
    for (int i = 0; i < 500; ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) break;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        run.screen.append(buf, static_cast<std::size_t>(n));
    }
    close(master);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}

class TerminalTest : public CliTest {};

TEST_F(TerminalTest, ANewPasswordMustBeTypedTheSameTwice) {
    const struct {
        std::string first, second;
        int status;
        bool created;
    } cases[] = {
        {"abc123", "xyz789", 1, false},
        {"abc123", "abc124", 1, false},
        {"abc123", "abc123", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        std::filesystem::remove(container());
        const TerminalRun r =
            onTerminal({"create", container()}, {{"password", c.first}, {"Repeat", c.second}},
                       scratch_.path());
        EXPECT_EQ(r.status, c.status) << r.screen;
        EXPECT_EQ(std::filesystem::exists(container()), c.created) << r.screen;
        // Echo was off: the typed passwords never reached the screen.
        EXPECT_EQ(r.screen.find(c.second), std::string::npos) << r.screen;
    }
    // The password that was accepted opens the container.
    EXPECT_EQ(raw({"ls", container(), "--password-stdin"}, "abc123\n").status, 0);
}

TEST_F(TerminalTest, StoredNamesCannotDriveTheTerminal) {
    create();
    // The store refuses control characters in new names, so the hostile
    // names are written into the file as another program could have.
    const std::string placeholder = "QQQQQQQQ";
    const std::string hostile = "\x1b]0;PWN\x07";  // sets the window title
    const std::string clear = "\x1b[2J\x1b[H";     // clears the screen
    ASSERT_EQ(hostile.size(), placeholder.size());
    ASSERT_EQ(clear.size(), placeholder.size() - 1);
    const std::string page = makePage(at("web"), placeholder + "red", "<html>red</html>");
    ASSERT_EQ(cli({"add", container(), "", page}).status, 0);
    ASSERT_EQ(cli({"bookmark", container(), "/" + placeholder + "red.htm", placeholder}).status, 0);
    ASSERT_EQ(cli({"memo", container(), "/" + placeholder + "red.htm", placeholder}).status, 0);
    std::string bytes = readFile(container());
    for (std::size_t at = bytes.find(placeholder); at != std::string::npos;
         at = bytes.find(placeholder, at)) {
        bytes.replace(at, placeholder.size(), hostile);
    }
    writeFile(container(), bytes);

    const std::string name = "/" + hostile + "red.htm";
    const std::vector<std::vector<std::string>> commands = {
        {"ls", container()},          {"ls", container(), "--all"},
        {"find", container(), "red"}, {"bookmarks", container()},
        {"memo", container(), name},  {"info", container()},
        {"check", container()},       {"rename", container(), name, "bad\\name"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const TerminalRun r = onTerminal(command, {{"assword", "secret"}}, scratch_.path());
        EXPECT_EQ(r.screen.find('\x1b'), std::string::npos) << r.screen;
        EXPECT_EQ(r.screen.find('\x07'), std::string::npos) << r.screen;
    }
    // The escaped form is shown where the name is listed.
    const TerminalRun ls =
        onTerminal({"ls", container()}, {{"assword", "secret"}}, scratch_.path());
    EXPECT_NE(ls.screen.find("\\x1b]0;PWN\\x07red.htm"), std::string::npos) << ls.screen;
    // A pipe gets the bytes as stored, for scripts.
    const CliResult piped = cli({"ls", container()});
    EXPECT_NE(piped.out.find(hostile + "red.htm"), std::string::npos) << piped;
}

}  // namespace
}  // namespace pvtest
