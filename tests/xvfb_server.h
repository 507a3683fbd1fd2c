#pragma once
// An Xvfb server started by a test, for tests that need real top-level windows.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The two Xlib calls of the readiness probe, declared as Xlib does, so that
// includers do not get Xlib's macros (None, Bool, Status) with this header.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
}

extern char** environ;

namespace pvtest {

// An Xvfb server of the test on a display of its own. Xvfb picks the display
// and tells it (-displayfd): tests started side by side that chose a number
// themselves could both connect to the one server that won it, and see each
// other's windows.
class XvfbServer {
public:
    XvfbServer() { start(); }
    ~XvfbServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& display() const { return display_; }

private:
    void start() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // -noreset: without it the server resets when its last client leaves,
        // and the readiness probe below is that client, so the test's own
        // connection could meet a server in the middle of its reset.
        const char* argv[] = {"Xvfb",     "-displayfd", "3", "-nolisten",  "tcp",
                              "-noreset", "-screen",    "0", "320x240x24", nullptr};
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr,
                                      const_cast<char* const*>(argv), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc == ENOENT) {
            ::close(fds[0]);
            ADD_FAILURE() << "Xvfb is missing: run scripts/install-deps";
            return;
        }
        if (rc != 0) {
            ::close(fds[0]);
            ADD_FAILURE() << "cannot start Xvfb: " << std::strerror(rc);
            return;
        }
        // The display number and a newline, written once the server listens.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) > 0) {
            char buf[16];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        const std::string name = ":" + number.substr(0, number.find('\n'));
        if (number.find('\n') != std::string::npos) {
            if (_XDisplay* probe = XOpenDisplay(name.c_str())) {
                XCloseDisplay(probe);
                pid_ = pid;
                display_ = name;
                return;
            }
        }
        ADD_FAILURE() << "Xvfb did not start";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    pid_t pid_ = 0;
    std::string display_;
};

}  // namespace pvtest
