/*
 * Splits a command line into words and starts a program from them directly. The command-line
 * runProgram only splits and hands on to the word-list one, which checks the words, lets
 * SpawnSetup prepare the child's descriptors and signals, and spawns. It then either blocks until
 * the child ends or leaves the reaping to a detached thread.
 */
#include "services/platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pv::platform {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

Status startFailure(int err) {
    return Status::error(err == ENOENT ? Code::notFound : Code::ioError,
                         "Failed to excecute program. Error Code " + std::to_string(err));
}

// Owns the spawn attributes for the length of one start.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        ::posix_spawnattr_destroy(&attr_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    // A copy would make two destructors destroy the same spawn objects.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Keeps the container's locked descriptor and any other open file out of the
    // child: a long-running editor must not hold the container's lock.
    int prepare() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        if (int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) {
            return rc;
        }
#endif
        // A blocked signal mask and ignored signals survive exec, so both are reset explicitly;
        // without the two flags below, the values set here would have no effect.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int rc = ::posix_spawnattr_setsigmask(&attr_, &none)) return rc;
        if (int rc = ::posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
        return ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* actions() const {
        return &actions_;
    }
    const posix_spawnattr_t* attr() const {
        return &attr_;
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

}  // namespace

// One pass in which quotes and escapes add to the current word without ending it: a"b c"d gives
// the single word ab cd.
std::vector<std::string> splitCommandLine(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // set by any character or quote pair, so "" is a word
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isBlank(c)) {
            if (inWord) words.push_back(std::move(word));
            // The move leaves word in an unspecified state; clear makes it empty for the next one.
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '\\') {
            if (i + 1 >= text.size()) {
                word += c;
                inWord = true;
            } else if (text[i + 1] != '\n') {
                word += text[i + 1];
                inWord = true;
            }
            // After a lone backslash at the end this steps one past the text, which ends the loop.
            i += 2;
        } else if (c == '\'') {
            inWord = true;
            const std::size_t end = text.find('\'', i + 1);
            // For 'ab' at i = 0, stop is 3 and the two characters from index 1 are taken; with no
            // closing quote, stop is the text's size.
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            word.append(text.substr(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == '"') {
            inWord = true;
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash before any other character falls through and is kept, so "a\b" gives
                // a\b.
                if (text[i] == '\\' && i + 1 < text.size()) {
                    const char next = text[i + 1];
                    if (next == '"' || next == '\\' || next == '$' || next == '`') {
                        word += next;
                        i += 2;
                        continue;
                    }
                    if (next == '\n') {
                        i += 2;
                        continue;
                    }
                }
                word += text[i++];
            }
            ++i;  // the closing quote, or past the end
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

Status runProgram(const std::vector<std::string>& argv, bool wait, int* exitCode) {
    if (exitCode) *exitCode = 0;
    if (argv.empty()) return startFailure(EINVAL);
    // args only borrows the words' buffers, so argv must stay unchanged until the spawn returns;
    // the null pointer added last ends the list.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& word : argv) {
        // As a C string the word would be cut short at the zero byte.
        if (word.find('\0') != std::string::npos) return startFailure(EINVAL);
        args.push_back(const_cast<char*>(word.c_str()));
    }
    args.push_back(nullptr);

    SpawnSetup setup;
    if (int rc = setup.prepare()) return startFailure(rc);
    pid_t pid = 0;
    // posix_spawnp reports the failed exec's errno as its result, not in errno.
    if (int rc =
            ::posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ)) {
        return startFailure(rc);
    }

    if (!wait) {
        // Nobody waits for this child later; a small thread keeps it from
        // lingering as a zombie once it ends.
        std::thread([pid] {
            // This may run on after runProgram has returned, so pid is captured by value.
            int ignored = 0;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return {};
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return Status::error(
                Code::ioError, std::string("Cannot wait for the program: ") + std::strerror(errno));
        }
    }
    // Exit code 3 gives 3; a program killed by SIGKILL, signal 9, gives 137.
    if (exitCode) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return {};
}

Status runProgram(std::string_view commandLine, bool wait, int* exitCode) {
    return runProgram(splitCommandLine(commandLine), wait, exitCode);
}

}  // namespace pv::platform
