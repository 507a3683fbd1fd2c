// The English words for each reason the store gives.

#include "cli/status_text.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace pv::cli {
namespace {

// Every reason as the store gives it: a subject, a detail, an extra value and,
// for the reasons worded after their cause, a cause with its own subject.
Status sample(Reason reason) {
    // One set of strings serves every reason, so "7" stands in turn for a path, a count or the
    // system's words. The cause has its own path and its own detail, "Disk full", so a test can
    // tell from the text which of the two statuses a word was taken from.
    return Status(Code::refused, reason, "/x/subject.wp", "7", "other.wp")
        .because(Status(Code::ioError, Reason::cannotWrite, "/x/cause.part", "Disk full"));
}

// Counts from 0 to Reason::count, so a reason added before count is tested with no change here.
// This relies on the enumerators running without gaps and on count standing last.
TEST(ReasonText, EveryReasonIsASentenceOfItsOwnWithNothingLeftEmpty) {
    std::map<std::string, std::string> seen;  // text -> reason
    for (int r = 0; r < static_cast<int>(Reason::count); ++r) {
        const auto reason = static_cast<Reason>(r);
        const std::string text = reasonText(sample(reason));
        // The one reason that must give no text. It skips the rest, which would reject an empty
        // sentence.
        if (reason == Reason::none) {
            EXPECT_EQ(text, "");
            continue;
        }
        ASSERT_FALSE(text.empty()) << reasonName(reason);
        // Empty quotes or brackets in the text mean that a sentence has a slot which the status
        // did not fill.
        EXPECT_EQ(text.find("\"\""), std::string::npos) << reasonName(reason) << ": " << text;
        EXPECT_EQ(text.find("()"), std::string::npos) << reasonName(reason) << ": " << text;
        EXPECT_EQ(text.find(reasonName(Reason::cannotWrite)), std::string::npos)
            << "a cause is worded, not named: " << text;
        // emplace keeps the entry that is already there when the text repeats, so at->second names
        // the earlier reason and the message shows both.
        const auto [at, fresh] = seen.emplace(text, reasonName(reason));
        EXPECT_TRUE(fresh) << reasonName(reason) << " and " << at->second << " read alike";
    }
}

// Looks for parts of a sentence rather than the whole, so wording around them can change without
// breaking the test.
TEST(ReasonText, NamesWhatTheReasonConcerns) {
    // What each sentence must show of the status: the subject's path, the
    // detail, the extra value, the cause's words (the system's text).
    struct Case {
        Reason reason;
        std::vector<std::string> shown;
    };
    // The path with its quotes, as most sentences show it. Rows that expect it bare, after "code
    // page", spell it out instead.
    const std::string subject = "\"/x/subject.wp\"";
    // The expected parts follow from sample(): "7" is the detail, other.wp the extra value, "Disk
    // full" the detail of the cause. For hardLinks the text must therefore contain "/x/subject.wp"
    // in quotes, followed by "has 7 names".
    const std::vector<Case> cases = {
        {Reason::noContainer, {subject}},
        {Reason::notContainer, {subject}},
        {Reason::wrongPassword, {subject}},
        {Reason::directoryOutsideFile, {subject, "7"}},
        {Reason::entryOutsidePayload, {subject, "7"}},
        {Reason::readOnly, {subject}},
        {Reason::inUse, {subject}},
        {Reason::storedBytesOutside, {subject}},
        {Reason::cannotRead, {"Cannot read " + subject + ": 7"}},
        {Reason::cannotSetOwner, {"Cannot set the owner of " + subject + ": 7"}},
        {Reason::cannotReadFolder, {"Cannot read the folder " + subject + ": 7"}},
        {Reason::alreadyExists, {subject + " already exists"}},
        {Reason::keepsBeingReplaced, {subject}},
        {Reason::isOpenContainer, {subject, "\"7\""}},
        {Reason::folderMissing, {subject, "the folder \"7\" does not exist"}},
        // The system's words of the cause, not the cause's whole sentence.
        {Reason::cannotWriteFile, {"Cannot write " + subject + ": Disk full. Choose"}},
        {Reason::hardLinks, {subject + " has 7 names"}},
        {Reason::noFreeSpace, {"needs 7 bytes", "only other.wp are free"}},
        {Reason::sourceMissing, {subject + " does not exist."}},
        {Reason::sourceEmpty, {subject + " is empty; nothing was stored."}},
        {Reason::sourceChanged,
         {"Cannot write to \"/x/cause.part\": Disk full (" + subject + " may have changed"}},
        {Reason::unsafeCompanionPath, {subject + " was not extracted", "companion path \"7\""}},
        {Reason::linkInTheWay, {subject}},
        {Reason::compactedUnsound, {subject, "(7)", "left as it was"}},
        {Reason::cannotWriteBackup,
         {"backup " + subject + " that protects \"7\"", "Disk full", "the folder \"/x\""}},
        {Reason::backupUnusable, {subject, "\"7\"", "pagevault-cli recover"}},
        {Reason::recoveryBlocked, {"change to \"7\"", "backup " + subject, "Disk full"}},
        {Reason::foreignBackupName, {subject, "\"7\"", "made from \"other.wp\""}},
        {Reason::leftoverRemoved, {"Removed " + subject}},
        {Reason::recodeNotRepresentable, {"The 7 of " + subject, "\"/x/cause.part\""}},
        {Reason::recodePasswordTooLong,
         {"code page /x/subject.wp", "7 bytes", "pagevault-cli passwd"}},
        {Reason::recodePasswordNotStorable, {"code page /x/subject.wp", "pagevault-cli passwd"}},
    };
    for (const Case& c : cases) {
        const std::string text = reasonText(sample(c.reason));
        for (const std::string& part : c.shown) {
            // Each part is searched from the start of the text, so the order within a row does not
            // matter, and one missing part does not hide the next.
            EXPECT_NE(text.find(part), std::string::npos)
                << reasonName(c.reason) << " lacks " << part << ": " << text;
        }
    }
}

// Status::error gives the cause a code and a text but no Reason, so there is no sentence to take
// words from and its text must appear as it is.
TEST(ReasonText, ACauseWithoutAReasonIsGivenByItsText) {
    const Status status = Status(Code::ioError, Reason::sourceChanged, "/x/page.htm")
                              .because(Status::error(Code::ioError, "disk full"));
    // Compares the whole sentence: the cause's text opens it and the subject follows in brackets.
    EXPECT_EQ(reasonText(status),
              "disk full (\"/x/page.htm\" may have changed while it was being stored); nothing "
              "was stored, try again.");
}

}  // namespace
}  // namespace pv::cli
