/*
 * Obtains passwords from standard input or from the controlling terminal, and checks new ones
 * before they are used. PasswordSource::read picks the source and trims the line; readNew builds
 * on it and asks again on a terminal. While echo is off, the saved terminal settings are shared
 * through globals with a signal handler, so their setup and teardown follow a strict order.
 * Failures come back as a refused Status with a message for the user.
 */
#include "cli/password.h"

#include "store/dv_header.h"
#include "store/dv_pub.h"
#include "store/format.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <istream>
#include <ostream>
#include <termios.h>
#include <unistd.h>

namespace pv::cli {
namespace {

// The terminal state to put back when a signal ends the program while echo is
// off; otherwise the user's shell would be left without echo.
int gTtyFd = -1;
// A global because a signal handler receives nothing but the signal number. It is meaningful only
// while gTtyFd is not negative.
struct termios gSavedTermios;

// Besides the signals that end the program this includes SIGTSTP, so that suspending it at the
// prompt also gives the shell its echo back.
constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Uses only calls that POSIX allows inside a handler. The signal is blocked while its handler
// runs, so the raised one takes its default effect on return, and the parent process sees the real
// cause.
extern "C" void restoreTerminalAndRaise(int sig) {
    if (gTtyFd >= 0) tcsetattr(gTtyFd, TCSANOW, &gSavedTermios);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Reads one line from the controlling terminal with echo switched off.
Status readFromTerminal(std::string_view prompt, std::ostream& err, std::string* line) {
    // Opens the terminal itself, so the question works even when standard input is redirected.
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Status::error(Code::refused,
                             "No terminal to ask for the password on; give it on standard "
                             "input with --password-stdin");
    }
    err << prompt << std::flush;

    struct termios saved;
    bool echoOff = false;
    struct sigaction previous[std::size(kRestoredSignals)];
    if (tcgetattr(fd, &saved) == 0) {
        // The settings are stored before gTtyFd announces them, and both before the handlers are
        // installed and echo goes off; a signal at any point then finds complete data.
        gSavedTermios = saved;
        gTtyFd = fd;
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndRaise;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i) {
            sigaction(kRestoredSignals[i], &action, &previous[i]);
        }
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before the prompt and not yet read, so it cannot
        // become part of the password.
        echoOff = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }

    line->clear();
    bool gotAny = false;
    char c = 0;
    for (;;) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Tells a bare Enter, which gives an empty line and succeeds, from end of input before any
        // byte, which is refused below.
        gotAny = true;
        if (c == '\n') break;
        line->push_back(c);
    }

    // True only if the settings could be read above. The terminal is restored while the handlers
    // are still in place, and gTtyFd is reset before the descriptor is closed, so the handler
    // never uses a closed one.
    if (gTtyFd == fd) {
        if (echoOff) tcsetattr(fd, TCSANOW, &saved);
        for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i) {
            sigaction(kRestoredSignals[i], &previous[i], nullptr);
        }
        gTtyFd = -1;
    }
    ::close(fd);
    err << '\n' << std::flush;  // the user's Enter was not echoed
    if (!gotAny) return Status::error(Code::refused, "No password was typed");
    return {};
}

}  // namespace

Status PasswordSource::read(std::string_view prompt, std::string* password) {
    std::string line;
    if (fromStdin_) {
        ++linesRead_;
        if (!std::getline(in_, line)) {
            return Status::error(Code::refused, linesRead_ == 1
                                                    ? "Standard input holds no password line"
                                                    : "Standard input holds no line " +
                                                          std::to_string(linesRead_) +
                                                          " with the next password");
        }
    } else {
        PV_RETURN_IF_ERROR(readFromTerminal(prompt, err_, &line));
    }
    *password = trimBlanks(line);
    return {};
}

Status PasswordSource::readNew(std::string_view prompt, std::string* password) {
    PV_RETURN_IF_ERROR(read(prompt, password));
    // Input from a pipe has no typing errors to catch, and a second read would consume the line
    // meant for the next password.
    if (fromStdin_) return {};
    std::string again;
    PV_RETURN_IF_ERROR(read("Repeat the password: ", &again));
    // Both sides are already trimmed, so a difference in outer blanks does not count as a
    // mismatch.
    if (again != *password) {
        return Status::error(Code::refused, "The two passwords differ; type the same one twice");
    }
    return {};
}

Status checkNewPassword(std::string_view password, bool allowEmpty) {
    if (password.empty()) {
        // An accepted empty password returns here and skips the checks below.
        if (allowEmpty) return {};
        return Status::error(Code::refused,
                             "Give a password; an empty one protects nothing. "
                             "(--allow-empty-password accepts it anyway.)");
    }
    // Counts bytes, not characters: an é in UTF-8 uses two of them.
    if (password.size() > format::header::kPasswordSize) {
        return Status::error(Code::refused, "A password can have at most " +
                                                std::to_string(format::header::kPasswordSize) +
                                                " bytes; this one has " +
                                                std::to_string(password.size()));
    }
    if (!TDVHeader::passwordStorable(password)) {
        return Status::error(Code::refused,
                             "This password cannot be stored in a container; choose another");
    }
    return {};
}

}  // namespace pv::cli
