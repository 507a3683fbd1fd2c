#pragma once
// Errors are values: every fallible store operation returns a Status that the
// GUI and the command-line tool turn into messages at the edge.

#include <string>
#include <utility>

namespace pv {

enum class Code {
    ok,
    notContainer,  // not a container of this kind
    wrongPassword,
    damaged,    // the file contradicts itself or its size
    inUse,      // another engine or program holds the container
    ioError,    // the operating system refused a read, write or sync
    refused,    // the request breaks a rule (name taken, unsafe name, limit)
    notFound,   // a source file, entry or folder does not exist
    emptyFile,  // a file of 0 bytes cannot be stored
};

class Status {
public:
    Status() = default;
    Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

    static Status error(Code code, std::string message) { return {code, std::move(message)}; }

    bool ok() const { return code_ == Code::ok; }
    explicit operator bool() const { return ok(); }
    Code code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    Code code_ = Code::ok;
    std::string message_;
};

// Passes a failed Status up to the caller.
#define PV_RETURN_IF_ERROR(expr)                 \
    do {                                         \
        ::pv::Status pv_status_ = (expr);        \
        if (!pv_status_.ok()) return pv_status_; \
    } while (0)

}  // namespace pv
