#pragma once
// An Xvfb server started by a test, for tests that need real top-level windows.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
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

inline bool xvfbPathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// An Xvfb server of the test on the first free display from :91 to :99.
class XvfbServer {
public:
    XvfbServer() {
        for (int n = 91; n <= 99 && pid_ == 0; ++n) {
            if (xvfbPathExists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            tryStart(n);
        }
    }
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
    void tryStart(int n) {
        const std::string name = ":" + std::to_string(n);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // -noreset: without it the server resets when its last client leaves,
        // and the readiness probe below is that client, so the test's own
        // connection could meet a server in the middle of its reset.
        const char* argv[] = {"Xvfb",    name.c_str(), "-nolisten",  "tcp",  "-noreset",
                              "-screen", "0",          "320x240x24", nullptr};
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr,
                                      const_cast<char* const*>(argv), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        if (rc == ENOENT) {
            ADD_FAILURE() << "Xvfb is missing: run scripts/install-deps";
            return;
        }
        if (rc != 0) {
            ADD_FAILURE() << "cannot start Xvfb: " << std::strerror(rc);
            return;
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return;  // display taken meanwhile
            if (xvfbPathExists(socket)) {
                if (_XDisplay* probe = XOpenDisplay(name.c_str())) {
                    XCloseDisplay(probe);
                    pid_ = pid;
                    display_ = name;
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    pid_t pid_ = 0;
    std::string display_;
};

}  // namespace pvtest
