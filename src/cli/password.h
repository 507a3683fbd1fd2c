#pragma once
// Passwords come from the terminal without echo, or with --password-stdin from
// the lines of standard input; never from an argument, where other users of
// the machine could read them in the process list.

#include "store/status.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace pv::cli {

class PasswordSource {
public:
    // fromStdin: take each password from the next line of in; else ask on the
    // terminal, with the prompts on err.
    PasswordSource(std::istream& in, std::ostream& err, bool fromStdin)
        : in_(in), err_(err), fromStdin_(fromStdin) {}

    // One password with its leading and trailing blanks removed. Fails when
    // standard input has no further line or there is no terminal to ask on.
    Status read(std::string_view prompt, std::string* password);
    // A new password: on the terminal it is asked twice and a mismatch is
    // refused; from standard input it is one line.
    Status readNew(std::string_view prompt, std::string* password);

private:
    std::istream& in_;
    std::ostream& err_;
    bool fromStdin_;
    int linesRead_ = 0;
};

// Refuses a new password the container cannot hold, and an empty one unless
// allowEmpty: the message says what to do instead.
Status checkNewPassword(std::string_view password, bool allowEmpty);

}  // namespace pv::cli
