#pragma once
// Errors are values: every fallible store operation returns a Status that the
// GUI and the command-line tool turn into messages at the edge. A store error
// carries a reason and its subject (a path or a name), never a sentence: each
// front end words the reason in its own language.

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

// Why a store operation failed; the subject is the path or name it concerns and
// the detail a number or the system's own error text where the reason has one.
enum class Reason {
    none,                  // success, a refused name (see NameProblem) or a text-only error
    noContainer,           // subject: the path where none is
    notContainer,          // subject: the file's path
    wrongPassword,         // subject: the container's path
    directoryOutsideFile,  // subject: the container; detail: its entry count
    entryOutsidePayload,   // subject: the container; detail: the entry's index
    readOnly,              // subject: the container, which may only be read
    inUse,                 // subject: the file another program holds
    passwordTooLong,       // over the 10 bytes a container holds
    passwordNotStorable,   // the scrambled password would not read back
    entryLimit,            // detail: the most entries a container holds
    sizeLimit,             // the container would pass 4 GiB
    storedBytesOutside,    // subject: the entry's name
    noSuchItem,            // detail: the index given
    notAFolder,            // the entry is not a folder
    notAnItem,             // the entry is not an item
    targetNotAFolder,      // a move's target is not a folder
    folderIntoItself,      // a folder moved into itself or below itself
    count,                 // the number of reasons; not a reason
};

// The reason's name as written in the code, for logs and tests.
const char* reasonName(Reason reason);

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
    Status(Code code, Reason reason, std::string subject = {}, std::string detail = {})
        : code_(code), reason_(reason), subject_(std::move(subject)), detail_(std::move(detail)) {}

    static Status error(Code code, std::string message) { return {code, std::move(message)}; }
    static Status error(Code code, Reason reason, std::string subject = {},
                        std::string detail = {}) {
        return {code, reason, std::move(subject), std::move(detail)};
    }

    bool ok() const { return code_ == Code::ok; }
    explicit operator bool() const { return ok(); }
    Code code() const { return code_; }
    // The text of an error without a reason (from outside the store, or not
    // yet given one); for one with a reason, its name, subject and detail, for
    // logs and tests. Users see what the front ends make of the reason.
    std::string message() const {
        if (reason_ == Reason::none) return message_;
        std::string text = reasonName(reason_);
        if (!subject_.empty()) text += " \"" + subject_ + "\"";
        if (!detail_.empty()) text += " (" + detail_ + ")";
        return text;
    }
    Reason reason() const { return reason_; }
    const std::string& subject() const { return subject_; }
    const std::string& detail() const { return detail_; }
    // The reason when a name was refused; none otherwise.
    NameProblem nameProblem() const { return nameProblem_; }

private:
    Code code_ = Code::ok;
    std::string message_;
    Reason reason_ = Reason::none;
    std::string subject_;
    std::string detail_;
    NameProblem nameProblem_ = NameProblem::none;
};

// Passes a failed Status up to the caller.
#define PV_RETURN_IF_ERROR(expr)                 \
    do {                                         \
        ::pv::Status pv_status_ = (expr);        \
        if (!pv_status_.ok()) return pv_status_; \
    } while (0)

}  // namespace pv
