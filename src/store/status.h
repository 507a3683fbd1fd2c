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

// Why a name was refused (Code::refused); front ends put it into words.
enum class NameProblem {
    none,
    blank,                   // empty or only blanks
    dotName,                 // "." or ".."
    slash,                   // holds "/"
    backslash,               // holds "\"
    controlCharacter,        // holds a byte below 0x20 or 0x7F
    outerBlank,              // begins or ends with a blank
    componentTooLong,        // one name over the disk's limit for a file name
    pathTooLong,             // the full name does not fit the name field
    taken,                   // a folder or item of that name is already there
    usedAsCompanionFolder,   // a page there keeps its companion files under that name
    companionFolderTaken,    // the page's companion folder name is already used there
    companionFolderTooLong,  // the page's companion folder name is over the disk's limit
};

class Status {
public:
    Status() = default;
    Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
    Status(NameProblem problem, std::string message)
        : code_(Code::refused), message_(std::move(message)), nameProblem_(problem) {}

    static Status error(Code code, std::string message) { return {code, std::move(message)}; }

    bool ok() const { return code_ == Code::ok; }
    explicit operator bool() const { return ok(); }
    Code code() const { return code_; }
    const std::string& message() const { return message_; }
    // The reason when a name was refused; none otherwise.
    NameProblem nameProblem() const { return nameProblem_; }

private:
    Code code_ = Code::ok;
    std::string message_;
    NameProblem nameProblem_ = NameProblem::none;
};

// Passes a failed Status up to the caller.
#define PV_RETURN_IF_ERROR(expr)                 \
    do {                                         \
        ::pv::Status pv_status_ = (expr);        \
        if (!pv_status_.ok()) return pv_status_; \
    } while (0)

}  // namespace pv
