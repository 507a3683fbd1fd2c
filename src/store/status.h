#pragma once
// Errors are values: every fallible store operation returns a Status that the
// GUI and the command-line tool turn into messages at the edge. A store error
// carries a reason and its subject (a path or a name), never a sentence: each
// front end words the reason in its own language.

#include <memory>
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
    // The system refused an operation on a file or folder. Subject: the path;
    // detail: the system's error text.
    cannotRead,
    cannotWrite,
    cannotSave,  // the system did not confirm the bytes are on disk
    cannotShorten,
    cannotExamine,
    cannotLock,
    cannotSetOwner,
    cannotSetMode,
    cannotOpen,
    cannotCreateBeside,  // subject: the name the new file starts with
    cannotRename,
    cannotRemove,
    cannotRemoveFolder,
    cannotCreateFolder,
    cannotOpenFolder,
    cannotSaveFolder,
    cannotFind,
    cannotReadFolder,
    // What is on disk is not what the operation needs. Subject: the path.
    fileEndsEarly,       // a read reached the end of the file
    alreadyExists,       // a name that must be new is taken
    symbolicLink,        // a link where links are not followed
    notRegularFile,      // a folder, FIFO or device where a file must be
    notAFolderOnDisk,    // a file where a folder must be made
    otherOwner,          // a replacement could not keep the file's owner or group
    keepsBeingReplaced,  // another program keeps replacing the file
    outOfMemory,         // no subject
    couldNotOpen,        // opening failed without saying why
    notOpen,             // no container is open
    // The store's own refusals.
    isOpenContainer,        // subject: the open container; detail: the file chosen
    folderMissing,          // subject: the file to write; detail: its missing folder
    cannotWriteFile,        // subject: the file to write; the cause says why
    targetIsFolder,         // subject: the folder chosen as a file's name
    hardLinks,              // subject: the container; detail: its number of names
    cannotCompactDamaged,   // subject: the entry outside the stored data
    noFreeSpace,            // detail: the bytes needed; extra: the bytes free
    sourceMissing,          // subject: the file to store
    sourceNotAFile,         // subject: the file to store
    sourceEmpty,            // subject: the file to store
    sourceChanged,          // subject: the file being stored; the cause says what failed
    unsafeCompanionFolder,  // subject: the item; detail: its companion folder name
    unsafeCompanionPath,    // subject: the item; detail: the companion's path
    unsafeFileName,         // subject: the item; detail: the companion's name
    linkInTheWay,           // subject: a link where an extracted file or folder goes
    compactedUnsound,       // subject: the container; detail: what did not read back
    // The backup beside a container. Subject: the backup; detail: the container.
    cannotWriteBackup,            // the cause says why
    backupNotAFile,               // something else stands under the backup's name
    backupUnusable,               // the backup belongs to no change of this container
    recoveryBlocked,              // the container cannot be written; the cause says why
    foreignBackupOfNonContainer,  // the container is no container of this kind
    foreignBackupDate,            // the creation dates differ
    foreignBackupName,            // extra: the file name the backup was made from
    foreignBackupBeyondEnd,       // its directory lies beyond the container's end
    foreignBackupBytes,           // the container's stored bytes differ
    foreignBackupMisfit,          // its entries do not fit the container's stored bytes
    backupIsContainer,            // a container with its own directory stands at the backup's name
    backupName,                   // subject: a path chosen for a new container, a name backups take
    // Importing a disk folder and exporting a folder of the container.
    importNotNamed,            // subject: a disk folder without a name of its own ("/", "..")
    importSourceNotAFolder,    // subject: the disk path given
    importStopped,             // the cause stopped it; everything it stored was dropped
    fileEmpty,                 // a file passed over: it is empty
    fileVanished,              // a file passed over: it went while the import ran
    linkLeavesFolder,          // a link passed over: it leads out of its folder
    linkToFolder,              // a link passed over: it leads to a folder
    specialFile,               // a pipe, socket or device passed over: nothing to store
    companionFolderLink,       // a companion folder passed over: it is a link
    exportNameUnusable,        // subject: the container folder whose name cannot be used on disk
    exportTargetMissing,       // subject: the disk folder to export into
    exportRootExists,          // subject: the disk folder the export would write
    exportRootHoldsContainer,  // subject: the disk folder that holds the open container
    leavesExportFolder,        // an item whose folder path would leave the export folder
    folderWrittenForOther,     // subject: a disk folder written for another item
    nameUnusableOnDisk,        // an item whose name cannot be used on disk
    writtenForOther,           // subject: a disk path written for another item
    partNotRemoved,  // subject and detail: the path and system text of the failed removal;
                     // the cause: why the item was not written
    // Texts in a container's code page.
    notRepresentable,  // subject: the character the code page lacks; detail: the text;
                       // extra: the code page
    unknownCodePage,   // subject: the code page named
    undecodableText,   // subject: the entry's name; detail: the field holding bytes no
                       // encoding defines
    textTooLong,       // subject: the entry's name; detail: the field that would not fit
    // A recode's target code page has no form for a character of a text.
    // Subject: the entry's name (empty for the password); detail: the field
    // ("password" for the password); the cause: notRepresentable, which names
    // the character and the code page.
    recodeNotRepresentable,
    recodePasswordTooLong,      // subject: the target code page; detail: the password's bytes
                                // there, over the 10 a container holds
    recodePasswordNotStorable,  // subject: the target code page: the password's bytes there
                                // would not read back
    // Notices, with Code::ok.
    leftoverRemoved,  // subject: a compaction's leftover file, removed on opening
    // The page index's folders in the user's cache. Subject: the path refused.
    indexPathLink,        // a symbolic link where the index keeps a folder or file
    indexPathForeign,     // a folder or file of the index that belongs to another user
    indexPathNotFile,     // a FIFO, device or socket, or a file where a folder belongs
    indexFolderLocked,    // the index folder cannot be entered or written; detail: system text
    indexRemovalPending,  // indexing is off; the program updating the index removes it
    count,                // the number of reasons; not a reason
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
    Status(Code code, Reason reason, std::string subject = {}, std::string detail = {},
           std::string extra = {})
        : code_(code),
          reason_(reason),
          subject_(std::move(subject)),
          detail_(std::move(detail)),
          extra_(std::move(extra)) {}

    static Status error(Code code, std::string message) { return {code, std::move(message)}; }
    static Status error(Code code, Reason reason, std::string subject = {}, std::string detail = {},
                        std::string extra = {}) {
        return {code, reason, std::move(subject), std::move(detail), std::move(extra)};
    }

    // This status, which failed because of cause (worded after it).
    Status because(const Status& cause) const {
        Status out = *this;
        out.cause_ = std::make_shared<const Status>(cause);
        return out;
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
        if (!extra_.empty()) text += " (" + extra_ + ")";
        if (cause_) text += ": " + cause_->message();
        return text;
    }
    Reason reason() const { return reason_; }
    const std::string& subject() const { return subject_; }
    const std::string& detail() const { return detail_; }
    // A second value where the reason has two (see Reason).
    const std::string& extra() const { return extra_; }
    // The failure that caused this one; null when there is none.
    const Status* cause() const { return cause_.get(); }
    // The reason when a name was refused; none otherwise.
    NameProblem nameProblem() const { return nameProblem_; }

private:
    Code code_ = Code::ok;
    std::string message_;
    Reason reason_ = Reason::none;
    std::string subject_;
    std::string detail_;
    std::string extra_;
    std::shared_ptr<const Status> cause_;
    NameProblem nameProblem_ = NameProblem::none;
};

// Passes a failed Status up to the caller.
#define PV_RETURN_IF_ERROR(expr)                 \
    do {                                         \
        ::pv::Status pv_status_ = (expr);        \
        if (!pv_status_.ok()) return pv_status_; \
    } while (0)

}  // namespace pv
