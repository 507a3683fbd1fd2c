// The English words for each reason the store gives.

#include "cli/status_text.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace pv::cli {
namespace {

TEST(ReasonText, EveryReasonIsASentenceOfItsOwnThatNamesItsSubject) {
    std::map<std::string, std::string> seen;  // text -> reason
    for (int r = 0; r < static_cast<int>(Reason::count); ++r) {
        const auto reason = static_cast<Reason>(r);
        const Status status(Code::refused, reason, "/x/subject.wp", "7");
        const std::string text = reasonText(status);
        if (reason == Reason::none) {
            EXPECT_EQ(text, "");
            continue;
        }
        ASSERT_FALSE(text.empty()) << reasonName(reason);
        EXPECT_EQ(text.back(), '.') << reasonName(reason) << ": " << text;
        EXPECT_EQ(text.find("\"\""), std::string::npos) << reasonName(reason) << ": " << text;
        const auto [at, fresh] = seen.emplace(text, reasonName(reason));
        EXPECT_TRUE(fresh) << reasonName(reason) << " and " << at->second << " read alike";
    }
    // Where a reason has a subject, the sentence names it.
    for (Reason reason : {Reason::noContainer, Reason::notContainer, Reason::wrongPassword,
                          Reason::directoryOutsideFile, Reason::entryOutsidePayload,
                          Reason::readOnly, Reason::inUse, Reason::storedBytesOutside}) {
        const std::string text = reasonText(Status(Code::refused, reason, "/x/subject.wp", "7"));
        EXPECT_NE(text.find("\"/x/subject.wp\""), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace pv::cli
