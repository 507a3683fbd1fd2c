/*
 * Checks a container and lists what is wrong with it. A backup is applied first when there is one,
 * so the check looks at the recovered file; checkContainer then works from the path and the
 * password and fills a list of problems. The command does not go through openContainer, because a
 * failure there would end it before anything could be listed.
 */
#include "store/check.h"

#include "cli/commands/commands.h"
#include "cli/password.h"
#include "cli/status_text.h"
#include "store/recovery.h"

#include <ostream>

namespace pv::cli {
namespace {

class CheckCommand final : public Command {
public:
    CheckCommand()
        : Command({"check",
                   "CONTAINER",
                   "Check the header and directory against the file; list each problem "
                   "(exit status 6 when there is one).",
                   {kPasswordStdin},
                   1,
                   1}) {}

    int run(Context& ctx) const override {
        // A path that cannot be a container is refused before the password is asked for.
        if (int code = checkContainerPath(ctx); code != kExitOk) return code;
        PasswordSource source(ctx.in, ctx.err, ctx.has(kPasswordStdin));
        std::string password;
        Status status = source.read("Password for " + ctx.container() + ": ", &password);
        if (!status.ok()) return fail(ctx, status);
        // A backup made from another container is not applied; the check
        // below lists it among the problems instead of stopping here.
        RecoveryReport recovery;
        status = recoverFromBackup(ctx.container(), &recovery);
        // This and the note below come before the status test, so what the recovery did is acted
        // on and told even when it ended in an error.
        recheckIndexAfterRecovery(ctx, recovery);
        if (const std::string text = recoveryText(recovery); !text.empty()) note(ctx, text);
        if (!status.ok() && status.code() != Code::damaged) return fail(ctx, status);

        std::vector<Problem> problems;
        status = checkContainer(ctx.container(), password, &problems, systemFileSystem(),
                                ctx.legacyCodePage());
        if (!status.ok()) return fail(ctx, status);
        if (problems.empty()) {
            ctx.out << "No problems found.\n";
            return kExitOk;
        }
        for (const Problem& problem : problems) {
            // A negative index marks a problem that belongs to no single entry, so the line gets
            // no prefix.
            if (problem.index >= 0) ctx.out << "entry " << problem.index << ": ";
            ctx.out << (problem.text.empty() ? statusWords(problem.why) : problem.text) << '\n';
        }
        const std::string count =
            std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems");
        ctx.out << count << " found.\n";
        // The list goes to standard output and this closing line to standard error, so a script
        // can read the problems alone.
        return fail(ctx, kExitDamaged, ctx.container() + " is damaged: " + count + " found");
    }
};

}  // namespace

std::unique_ptr<Command> makeCheckCommand() {
    return std::make_unique<CheckCommand>();
}

}  // namespace pv::cli
