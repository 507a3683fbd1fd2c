/*
 * Puts the results of the store into English for the user. statusWords asks reasonText for a
 * sentence and falls back on the status's own message when that comes back empty. reasonText picks
 * the sentence by the reason and fills it from the status's subject, detail and extra texts, whose
 * meaning changes from reason to reason. Where a status has a cause, its words come from
 * statusWords again, so a chain of causes is worded from the inside out. recoveryText does the
 * same for the outcome of a recovery, from a report of its own. Nothing here keeps state between
 * calls.
 */
#include "cli/status_text.h"

#include "store/file.h"

namespace pv::cli {

namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Begins with a space because it is appended to a sentence that has already ended. kNewContainer
// has no space and no capital, as it follows a semicolon inside a sentence.
constexpr const char* kUseBackup =
    " If the file has other names (hard links) in other folders, run 'pagevault-cli recover' on "
    "each: a change interrupted through one of them is undone there. Otherwise, if a backup "
    "copy exists, use that; 'pagevault-cli check' lists what is wrong.";
constexpr const char* kNewContainer = "store the rest in a new container.";

// The system refused: the operation, the path and the system's own words.
std::string refused(const char* operation, const Status& s) {
    // The text has no closing full stop, so it can also stand inside a longer sentence, as in
    // `Cannot read "a.htm": Permission denied`. The first part must be a std::string, since two
    // character pointers cannot be joined with +.
    return std::string(operation) + " " + quoted(s.subject()) + ": " + s.detail();
}

// The words for what caused s, or its own text where it has no reason.
std::string causeText(const Status& s) {
    const Status* cause = s.cause();
    // statusWords may come back here through reasonText, one cause deeper each time, until a
    // status needs no cause for its words. Without a cause the result is empty.
    return cause == nullptr ? std::string() : statusWords(*cause);
}

// The subject is the backup and the detail is the container. The reason in why stands in brackets,
// so it must be a clause without a capital or a full stop; in the clauses passed in, "it" is the
// backup and "that file" the container.
std::string foreignBackup(const Status& s, const std::string& why) {
    return "The backup file " + quoted(s.subject()) + " was not made from " + quoted(s.detail()) +
           " (" + why +
           "), so it was not applied; both files were left as they are. It may belong to another "
           "container whose name starts the same way: open that one to finish its recovery, or "
           "move the backup away.";
}

// The phrase in what follows "its stored", so it must be a noun. With subject a.htm, what "file
// name" and detail ../b the result is: "a.htm" was not extracted: its stored file name "../b"
// would leave the target folder.
std::string unsafeToExtract(const Status& s, const char* what) {
    return quoted(s.subject()) + " was not extracted: its stored " + what + " " +
           quoted(s.detail()) + " would leave the target folder.";
}

// A recode refused for a text its target code page cannot write: which text,
// and how to change it.
std::string recodeBlockedBy(const Status& s) {
    // Two statuses make up this sentence: s says which text is in the way, and its cause says
    // which character (subject) and which code page (extra). The general words used when one is
    // absent keep the sentence whole.
    const Status* cause = s.cause();
    const std::string character = cause ? quoted(cause->subject()) : std::string("a character");
    const std::string page = cause && !cause->extra().empty() ? "code page " + cause->extra()
                                                              : std::string("the new code page");
    const std::string& field = s.detail();
    std::string what;
    std::string remedy;
    // An empty subject stands for the password, which belongs to no entry. It is tested first, so
    // the field is not looked at in that case.
    if (s.subject().empty()) {
        what = "The password";
        // This remedy is complete with its full stop. The ones below stop short, because the line
        // after the branches adds their ending.
        remedy = "Change the password first (pagevault-cli passwd), then recode.";
    } else if (field == "name") {
        what = "The name " + quoted(s.subject());
        remedy = "Rename it first (pagevault-cli rename)";
    } else if (field == "bookmark" || field == "memo") {
        what = "The " + field + " of " + quoted(s.subject());
        // The field serves both as the word for the text and as the name of the command that
        // changes it: "memo" gives "Change the memo first (pagevault-cli memo)". A new field can
        // share this branch only if a command has the same name.
        remedy = "Change the " + field + " first (pagevault-cli " + field + ")";
    } else {
        // The owner and companion fields repeat the name of the page they belong to.
        what = "The " + field + " of " + quoted(s.subject());
        remedy = "Rename the page it belongs to first (pagevault-cli rename)";
    }
    // Recoding to another page is offered for names and the other texts, but not for the password,
    // whose remedy has already ended.
    if (!s.subject().empty()) remedy += ", or recode to a code page that has the character.";
    // For the name Łódź.htm and code page WINDOWS-1252 this reads: The name "Łódź.htm" holds the
    // character "Ł", which code page WINDOWS-1252 has no form for, and then the advice to rename
    // it.
    return what + " holds the character " + character + ", which " + page +
           " has no form for, so the container was not recoded; nothing was changed. " + remedy;
}

}  // namespace

std::string statusWords(const Status& status) {
    // An empty text is the sign that reasonText has no words for the status, so none of its real
    // sentences may be empty.
    if (std::string text = reasonText(status); !text.empty()) return text;
    return status.message();
}

std::string reasonText(const Status& s) {
    const std::string& subject = s.subject();
    const std::string& detail = s.detail();
    // There is no default label, so a compiler that warns about enumerators left out of a switch
    // will point to a new reason that still needs its words. Before changing a sentence, check
    // which text its reason keeps in subject and which in detail: the backup cases, for instance,
    // have the backup in subject and the container in detail.
    switch (s.reason()) {
        // Neither value has words of its own. The empty result makes statusWords use the message.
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
            // The limit is in bytes, not characters: four characters of three bytes each make 12
            // and are too many. The number is written out here and again under
            // recodePasswordTooLong, so the two must change together.
            return "A password can have at most 10 bytes.";
        case Reason::passwordNotStorable:
            return "This password cannot be stored in a container; choose another.";
        case Reason::entryLimit:
            return "The container holds the most entries it can (" + detail + "); " + kNewContainer;
        case Reason::sizeLimit:
            // The conversion is needed because a literal and the pointer kNewContainer cannot be
            // added; in the case above, detail already makes the expression a std::string.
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
            return "A folder cannot be moved or copied into itself or into a folder below it.";
        case Reason::cannotRead:
            // For this group of failures the subject is the path and the detail is the system's
            // explanation. The first argument must read well directly before a quoted path.
            return refused("Cannot read", s);
        case Reason::cannotWrite:
            return refused("Cannot write to", s);
        case Reason::cannotSave:
            return refused("Cannot save", s);
        case Reason::cannotShorten:
            return refused("Cannot shorten", s);
        case Reason::cannotExamine:
            return refused("Cannot examine", s);
        case Reason::cannotLock:
            return refused("Cannot lock", s);
        case Reason::cannotSetOwner:
            return refused("Cannot set the owner of", s);
        case Reason::cannotSetMode:
            return refused("Cannot set mode of", s);
        case Reason::cannotOpen:
            return refused("Cannot open", s);
        case Reason::cannotCreateBeside:
            return refused("Cannot create a file beside", s);
        case Reason::cannotRename:
            return refused("Cannot rename", s);
        case Reason::cannotRemove:
            return refused("Cannot remove", s);
        case Reason::cannotRemoveFolder:
            return refused("Cannot remove the folder", s);
        case Reason::cannotCreateFolder:
            return refused("Cannot create the folder", s);
        case Reason::cannotOpenFolder:
            return refused("Cannot open the folder", s);
        case Reason::cannotSaveFolder:
            return refused("Cannot save the folder", s);
        case Reason::cannotFind:
            return refused("Cannot find", s);
        case Reason::cannotReadFolder:
            return refused("Cannot read the folder", s);
        case Reason::fileEndsEarly:
            return "Unexpected end of file in " + quoted(subject);
        case Reason::alreadyExists:
            return quoted(subject) + " already exists";
        case Reason::symbolicLink:
            return quoted(subject) + " is a symbolic link; refusing to follow it";
        case Reason::notRegularFile:
            return quoted(subject) +
                   " is not a regular file (a folder, FIFO or device); move it away or choose "
                   "another name.";
        case Reason::notAFolderOnDisk:
            return quoted(subject) + " exists and is not a folder";
        case Reason::otherOwner:
            return quoted(subject) +
                   " belongs to another user or group, which a new file written by this user "
                   "cannot keep; do this as its owner.";
        case Reason::keepsBeingReplaced:
            return quoted(subject) +
                   " keeps being replaced by another program; try again when it is done.";
        case Reason::outOfMemory:
            return "Out of memory for the copy buffer";
        case Reason::couldNotOpen:
            return "Could not open " + quoted(subject) + ".";
        case Reason::notOpen:
            return "The container is not open.";
        case Reason::isOpenContainer:
            // Here the detail is the file that was chosen and comes first, while the subject is
            // the container that is open.
            return quoted(detail) + " cannot be the open container " + quoted(subject) +
                   " or its backup; choose another file.";
        case Reason::folderMissing:
            return "Cannot write " + quoted(subject) + ": the folder " + quoted(detail) +
                   " does not exist. Create it or choose another place.";
        // The braces are required: without them the jump to a later case would pass over the
        // initialization of cause and why, which C++ does not allow.
        case Reason::cannotWriteFile: {
            // The system's own words where it gave some; else what went wrong.
            const Status* cause = s.cause();
            // The cause's detail is preferred so that the failure is not told twice: with
            // "Permission denied" the text is `Cannot write "a.htm": Permission denied.` and not
            // `Cannot write "a.htm": Cannot open "a.htm": Permission denied.` A cause without a
            // detail, such as one that only names a symbolic link, is worded in full.
            const std::string why =
                cause != nullptr && !cause->detail().empty() ? cause->detail() : causeText(s);
            return "Cannot write " + quoted(subject) + ": " + why +
                   ". Choose a folder you may write to, with free space.";
        }
        case Reason::targetIsFolder:
            return quoted(subject) + " is a folder; choose a file name.";
        case Reason::hardLinks:
            // The detail is the number of names, put in as text without quotes.
            return quoted(subject) + " has " + detail +
                   " names (hard links); compacting it would split them into different files. "
                   "Remove the other names first, or keep it uncompacted.";
        case Reason::cannotCompactDamaged:
            return "Entry " + quoted(subject) +
                   " points outside the stored data, so the container cannot be compacted; "
                   "'pagevault-cli check' lists what is wrong.";
        case Reason::noFreeSpace:
            // Both sizes come as ready text: detail is what is needed and extra is what is free.
            return "Compacting needs " + detail +
                   " bytes of free disk space beside the container; only " + s.extra() +
                   " are free. Free some space and try again.";
        case Reason::sourceMissing:
            return quoted(subject) + " does not exist.";
        case Reason::sourceNotAFile:
            return quoted(subject) + " is not a file.";
        case Reason::sourceEmpty:
            return quoted(subject) + " is empty; nothing was stored.";
        case Reason::sourceChanged:
            // The cause opens the sentence and the brackets continue it, for example: Unexpected
            // end of file in "a.htm" ("a.htm" may have changed while it was being stored); nothing
            // was stored, try again.
            return causeText(s) + " (" + quoted(subject) +
                   " may have changed while it was being stored); nothing was stored, try again.";
        case Reason::unsafeCompanionFolder:
            return unsafeToExtract(s, "companion folder name");
        case Reason::unsafeCompanionPath:
            return unsafeToExtract(s, "companion path");
        case Reason::unsafeFileName:
            return unsafeToExtract(s, "file name");
        case Reason::linkInTheWay:
            return quoted(subject) +
                   " is a symbolic link; companion files are not written through it, so nothing "
                   "was extracted.";
        case Reason::compactedUnsound:
            // The detail says what did not match and goes in brackets. The copy is given up, not
            // the container, so the user still has the file as it was before compacting.
            return "The compacted copy of " + quoted(subject) + " did not read back as written (" +
                   detail +
                   "), so it was removed and the container was left as it was. Check the disk "
                   "and try again.";
        case Reason::cannotWriteBackup:
            // The advice names the folder of the backup and not the backup itself, because making
            // a new file needs write permission on its folder.
            return "Cannot write the backup " + quoted(subject) + " that protects " +
                   quoted(detail) + " during a change (" + causeText(s) +
                   "), so nothing was changed. Make the folder " + quoted(directoryOf(subject)) +
                   " writable and try again.";
        case Reason::backupNotAFile:
            return quoted(subject) + " stands where the backup of " + quoted(detail) +
                   " belongs, but it is not a file; move it away and try again.";
        case Reason::backupUnusable:
            return "The backup file " + quoted(subject) + " beside " + quoted(detail) +
                   " cannot be used; run 'pagevault-cli recover' on the container to deal with "
                   "it first.";
        case Reason::recoveryBlocked:
            // The advice is to copy both files, since the container still holds the interrupted
            // change and the backup is what undoes it.
            return "An interrupted change to " + quoted(detail) +
                   " waits to be undone from its backup " + quoted(subject) +
                   ", but the container cannot be opened for writing (" + causeText(s) +
                   "). Make it writable, or copy both files to a place where they can be "
                   "written, and open it again.";
        case Reason::foreignBackupOfNonContainer:
            return foreignBackup(s, "that file is not a Pagevault container");
        case Reason::foreignBackupDate:
            return foreignBackup(s, "its creation date differs");
        case Reason::foreignBackupName:
            return foreignBackup(s, "it was made from " + quoted(s.extra()));
        case Reason::foreignBackupBeyondEnd:
            return foreignBackup(s, "its directory lies beyond that file's end");
        case Reason::foreignBackupBytes:
            return foreignBackup(s, "that file's stored bytes differ");
        case Reason::foreignBackupMisfit:
            return foreignBackup(s, "it does not fit that file's stored bytes");
        case Reason::backupIsContainer:
            // Unlike the foreign backups above, this file is a container in its own right, so the
            // advice is to rename it. The subject appears twice, first to say what is in the way
            // and then what to rename.
            return quoted(subject) + " stands where the backup of " + quoted(detail) +
                   " belongs, but it is a container of its own, not a backup; it was not "
                   "applied and both files were left as they are. Rename " +
                   quoted(subject) +
                   " (names ending in \".~wp\" are kept for backups) and try again.";
        case Reason::backupName:
            return quoted(subject) +
                   " ends in \".~wp\", the name that backups of containers take: the next "
                   "change to a container whose name starts the same way would take it for its "
                   "backup. Choose another name.";
        case Reason::importNotNamed:
            return quoted(subject) + " cannot be imported as a folder; name a folder inside it.";
        case Reason::importSourceNotAFolder:
            return quoted(subject) + " is not a folder.";
        case Reason::importStopped:
            return causeText(s) + " The import was stopped and undone; nothing of it was stored.";
        case Reason::fileEmpty:
            // From here to companionFolderLink the texts are clauses without a capital, a full
            // stop or a file name. They need a surrounding text that says which file is meant, as
            // "it" and "its" refer to that file.
            return "the file is empty";
        case Reason::fileVanished:
            return "the file has vanished";
        case Reason::linkLeavesFolder:
            return "it is a link that leads out of its folder";
        case Reason::linkToFolder:
            return "it is a link to a folder, which is not followed";
        case Reason::specialFile:
            return "it is a pipe, socket or device, not a file with content";
        case Reason::companionFolderLink:
            return "the companion folder is a link, which is not followed";
        case Reason::exportNameUnusable:
            return "The folder name " + quoted(subject) + " cannot be used on disk.";
        case Reason::exportTargetMissing:
            return quoted(subject) + " is not a folder; create it first.";
        case Reason::exportRootExists:
            return quoted(subject) +
                   " already exists; remove it, choose another folder, or replace it.";
        case Reason::exportRootHoldsContainer:
            return quoted(subject) +
                   " holds the open container, so it is not replaced; export into another folder.";
        case Reason::leavesExportFolder:
            // Another clause for use after the item's name, like those for files that were left
            // out of an import; the reasons from here to writtenForOther have the same form.
            return "its folder path would leave the export folder";
        case Reason::folderWrittenForOther:
            return "its folder " + quoted(subject) +
                   " was already written for another item (a companion folder or a file of that "
                   "name)";
        case Reason::nameUnusableOnDisk:
            return "its name cannot be used on disk";
        case Reason::writtenForOther:
            return quoted(subject) + " was already written for another item; it is not overwritten";
        case Reason::partNotRemoved:
            // Two failures are told here: the cause is why the work stopped, while subject and
            // detail belong to the removal that failed afterwards.
            return causeText(s) + " What was written of it could not be removed: Cannot remove " +
                   quoted(subject) + ": " + detail;
        case Reason::notRepresentable:
            // The subject is the character, the detail is the text it stands in and extra is the
            // code page. recodeBlockedBy reads the character and the page from the same places in
            // its cause, so a change of these roles has to be made in both.
            return "The character " + quoted(subject) + " cannot be written in the container's " +
                   "code page (" + s.extra() + "), so " + quoted(detail) +
                   " cannot be stored. Leave it out, or recode the container to UTF-8.";
        case Reason::unknownCodePage:
            return "Unknown code page " + quoted(subject) +
                   "; give a Windows number (936, 950, 932, 1252, ...) or a name such as "
                   "GB18030, BIG5, SHIFT_JIS or WINDOWS-1252.";
        case Reason::undecodableText:
            // The detail is the kind of text, put in as a plain word, and the subject is the entry
            // it belongs to. textTooLong uses the same two roles.
            return "The " + detail + " of " + quoted(subject) +
                   " holds bytes that are neither UTF-8 nor in the code page, so it cannot be "
                   "recoded. Give it a new text first (or try another --codepage).";
        case Reason::textTooLong:
            return "The " + detail + " of " + quoted(subject) +
                   " would not fit its field of 256 bytes in the new encoding. Shorten it first.";
        case Reason::recodeNotRepresentable:
            // The wording and the remedy depend on which text is in the way, so a function of its
            // own builds the sentence.
            return recodeBlockedBy(s);
        case Reason::recodePasswordTooLong:
            // The subject is a code page here, not a path, and so has no quotes. With subject BIG5
            // and detail 12 it begins: In code page BIG5 the password would take 12 bytes, more
            // than the 10 a container holds.
            return "In code page " + subject + " the password would take " + detail +
                   " bytes, more than the 10 a container holds, so the container was not "
                   "recoded; nothing was changed. Change the password first (pagevault-cli "
                   "passwd) to one that fits, then recode.";
        case Reason::recodePasswordNotStorable:
            return "In code page " + subject +
                   " the password could not be stored so that it reads back, so the container "
                   "was not recoded; nothing was changed. Change the password first "
                   "(pagevault-cli passwd), then recode.";
        case Reason::leftoverRemoved:
            // Tells of something that was done, not of a failure.
            return "Removed " + quoted(subject) +
                   ", left over from a compaction that was interrupted.";
        case Reason::indexPathLink:
            // This and the next index reasons can advise removing what is in the way because the
            // index is made again; the container's own files are never named for removal there.
            return quoted(subject) +
                   " is a symbolic link; the index of pages is not kept through links, so it was "
                   "refused. Remove the link (the index is made again), or set XDG_CACHE_HOME "
                   "to another folder.";
        case Reason::indexPathForeign:
            return quoted(subject) +
                   " belongs to another user, so the index of pages cannot be kept there. Have "
                   "it removed, or set XDG_CACHE_HOME to another folder.";
        case Reason::indexPathNotFile:
            return quoted(subject) +
                   " is not what the index of pages keeps there (a FIFO, device or socket, or a "
                   "file where a folder belongs), so it was refused. Remove it; the index is "
                   "made again.";
        case Reason::indexFolderLocked:
            return "The index folder " + quoted(subject) + " cannot be used: " + detail +
                   ". Give yourself read and write permission on it (chmod 700), or remove "
                   "it; the index is made again.";
        case Reason::indexRemovalPending:
            return "Indexing is off for " + quoted(subject) +
                   ". Another program is updating its index; the index is removed when it "
                   "stops.";
    }
    // Reached only when the reason holds a value that is no enumerator. It gives the same empty
    // result as a status without words.
    return {};
}

// The text is put together from ready pieces: both paths are quoted once at the start, and through
// is added at the end of most outcomes. through brings its own leading space and is empty when the
// backup lay beside the name in use, so it can be appended without a test.
std::string recoveryText(const RecoveryReport& r) {
    const std::string container = quoted(r.containerPath);
    const std::string backup = quoted(r.backupPath);
    // A backup found beside another name of the file: the user knows that name.
    const std::string through = r.otherName.empty()
                                    ? std::string()
                                    : " The backup lay beside " + quoted(r.otherName) +
                                          ", another name (hard link) of the same file.";
    switch (r.outcome) {
        case RecoveryOutcome::nothing:
            // An empty text means there is nothing to tell the user.
            return {};
        case RecoveryOutcome::restored:
            // The outcome in which the backup's content was put back. In the two after it nothing
            // needed restoring: either the change had written nothing yet, or it had already been
            // saved.
            return "An interrupted change to " + container + " was undone from its backup file " +
                   backup + "; the container is as it was before that change." + through;
        case RecoveryOutcome::emptyAsBefore:
            return "An interrupted change to " + container +
                   " was undone; nothing had been written yet. Its backup file " + backup +
                   " was removed." + through;
        case RecoveryOutcome::emptySaved:
            return "An interrupted change to " + container +
                   " had been saved before it was cut off; its backup file " + backup +
                   " was removed." + through;
        case RecoveryOutcome::removedIncomplete:
            // An incomplete backup may be thrown away because the change had not touched the
            // container when it was cut off.
            return "The backup file " + backup + " was incomplete: the change was cut off before " +
                   "it touched " + container +
                   ". The backup was removed unused; the container is as it was before that "
                   "change." +
                   through;
        case RecoveryOutcome::removedLink:
            // The text speaks of the link alone and leaves out through, since what was removed was
            // a link and not a backup.
            return backup + " was a symbolic link standing where the backup of " + container +
                   " belongs; the link was removed, the file it leads to left alone.";
        case RecoveryOutcome::keptAside:
            // Here keptAs is the new name of the file that was moved out of the way, which the
            // user needs in order to find or delete it.
            return backup + " stood where the backup of " + container +
                   " belongs, but it is no backup that container can use. It was kept as " +
                   quoted(r.keptAs) + " and nothing in " + container +
                   " was changed; delete it once you are sure you do not need it." + through;
        case RecoveryOutcome::staleKeptAside:
            // This differs from keptAside in that the backup did belong to the container, but the
            // container has since moved on. Putting it back would lose the later state, so the
            // user is asked to look at the container before repeating the command.
            return "The backup file " + backup + " no longer matches " + container +
                   ": the container was changed after the backup was made (or the change it "
                   "protected had been saved). It was not applied; it was kept as " +
                   quoted(r.keptAs) + " and " + container +
                   " was left as it is. Check the container and run the command again." + through;
        case RecoveryOutcome::changeWasSaved:
            // The change is complete here, so undoing it would discard saved work; the backup is
            // dropped without being applied.
            return "An interrupted change to " + container +
                   " had been saved whole before it was cut off; its backup file " + backup +
                   " was removed unused." + through;
    }
    return {};
}

}  // namespace pv::cli
