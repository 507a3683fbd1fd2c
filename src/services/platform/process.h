#pragma once
// Starting external programs without a shell.

#include "store/status.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pv::platform {

// Splits a command line into words the way a POSIX shell quotes, and nothing
// more: blanks (space, tab, newline) separate words; 'single quotes' keep every
// character; "double quotes" keep every character except that a backslash
// escapes " \ $ ` and a backslash-newline vanishes; outside quotes a backslash
// keeps the next character. "" and '' make an empty word. There is no expansion
// of any kind ($HOME, ~, * and `...` stay as written) and ; | & < > are ordinary
// characters. An unterminated quote runs to the end of the text; a backslash at
// the very end stays as it is.
std::vector<std::string> splitCommandLine(std::string_view text);

// Starts argv[0] (searched in PATH when it holds no "/") with the arguments as
// given: each word arrives unchanged, whatever blanks, quotes or shell characters
// it holds. No shell is involved. The program inherits the environment, the
// current folder and the standard streams; every other descriptor is closed in
// it and its signal mask and handlers start from the defaults.
// With wait set, blocks until the program ends and stores its exit code in
// *exitCode (may be null); a program killed by a signal gives 128 + the signal's
// number, as a shell reports it. Without wait, *exitCode is set to 0 and the
// program is reaped in the background when it ends.
// A program that cannot be started gives "Failed to excecute program. Error Code N"
// with the system's error number N (2 for a missing program; an empty argv or a
// word holding a zero byte counts as EINVAL); the code is notFound for a missing
// program and ioError otherwise.
Status runProgram(const std::vector<std::string>& argv, bool wait, int* exitCode);
// The same for a braced list of words, which would otherwise be ambiguous with the
// command-line overload below.
inline Status runProgram(std::initializer_list<std::string> argv, bool wait, int* exitCode) {
    return runProgram(std::vector<std::string>(argv), wait, exitCode);
}

// runProgram on the words of splitCommandLine(commandLine). Callers that add a
// file path should rather append it as its own word and use the overload above.
Status runProgram(std::string_view commandLine, bool wait, int* exitCode);

}  // namespace pv::platform
