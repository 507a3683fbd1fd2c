/*
 * Maps a Reason to fixed text by a plain switch, with no state; Status::message() starts its text
 * with the result and then appends subject, detail, extra and cause, so noSuchItem with detail "7"
 * and nothing else reads `noSuchItem (7)`.
 */
#include "status.h"

namespace pv {

// The result points to a string literal: it stays valid for the whole run and the caller must not
// free it.
const char* reasonName(Reason reason) {
    switch (reason) {
        // Status::message() returns its own text before it gets here for this value, so "none"
        // reaches only direct callers.
        case Reason::none:
            return "none";
        case Reason::noContainer:
            return "noContainer";
        case Reason::notContainer:
            return "notContainer";
        case Reason::wrongPassword:
            return "wrongPassword";
        case Reason::directoryOutsideFile:
            return "directoryOutsideFile";
        case Reason::entryOutsidePayload:
            return "entryOutsidePayload";
        case Reason::readOnly:
            return "readOnly";
        case Reason::inUse:
            return "inUse";
        case Reason::passwordTooLong:
            return "passwordTooLong";
        case Reason::passwordNotStorable:
            return "passwordNotStorable";
        case Reason::entryLimit:
            return "entryLimit";
        case Reason::sizeLimit:
            return "sizeLimit";
        case Reason::storedBytesOutside:
            return "storedBytesOutside";
        case Reason::noSuchItem:
            return "noSuchItem";
        case Reason::notAFolder:
            return "notAFolder";
        case Reason::notAnItem:
            return "notAnItem";
        case Reason::targetNotAFolder:
            return "targetNotAFolder";
        case Reason::folderIntoItself:
            return "folderIntoItself";
        case Reason::count:
            break;
    }
    // Reached by count and by a value that has no case above; message() builds a std::string from
    // the result, so it must not be null.
    return "?";
}

}  // namespace pv
