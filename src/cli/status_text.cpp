#include "cli/status_text.h"

namespace pv::cli {

namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

constexpr const char* kUseBackup =
    " If a backup copy exists, use that; 'pagevault-cli check' lists what is wrong.";
constexpr const char* kNewContainer = "store the rest in a new container.";

}  // namespace

std::string reasonText(const Status& s) {
    const std::string& subject = s.subject();
    const std::string& detail = s.detail();
    switch (s.reason()) {
        case Reason::none:
        case Reason::count:
            return {};
        case Reason::noContainer:
            return "There is no container at " + quoted(subject) + ".";
        case Reason::notContainer:
            return quoted(subject) + " is not a Pagevault container.";
        case Reason::wrongPassword:
            return "The password is wrong for " + quoted(subject) + ". Check it and try again.";
        case Reason::directoryOutsideFile:
            return quoted(subject) + " is damaged: its directory of " + detail +
                   " entries does not fit in the file." + kUseBackup;
        case Reason::entryOutsidePayload:
            return quoted(subject) + " is damaged: entry " + detail +
                   " points outside the stored data." + kUseBackup;
        case Reason::readOnly:
            return quoted(subject) +
                   " may only be read, so it cannot be changed. Make the file writable and try "
                   "again.";
        case Reason::inUse:
            return quoted(subject) + " is in use by another program. Close it there and try again.";
        case Reason::passwordTooLong:
            return "A password can have at most 10 bytes.";
        case Reason::passwordNotStorable:
            return "This password cannot be stored in a container; choose another.";
        case Reason::entryLimit:
            return "The container holds the most entries it can (" + detail + "); " + kNewContainer;
        case Reason::sizeLimit:
            return std::string("The container would reach 4 GiB, the most it can hold; ") +
                   kNewContainer;
        case Reason::storedBytesOutside:
            return "The stored bytes of " + quoted(subject) +
                   " lie outside the container's data; they cannot be read.";
        case Reason::noSuchItem:
            return "There is no item with index " + detail + ".";
        case Reason::notAFolder:
            return "That entry is not a folder.";
        case Reason::notAnItem:
            return "That entry is not an item.";
        case Reason::targetNotAFolder:
            return "The target is not a folder.";
        case Reason::folderIntoItself:
            return "A folder cannot be moved into itself or into a folder below it.";
    }
    return {};
}

}  // namespace pv::cli
