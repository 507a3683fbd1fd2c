/*
 * Puts a container back from the backup beside it and turns the report into a message and an exit
 * code. It works on the path alone and opens no TDV, which is why no password is asked for.
 */
#include "cli/commands/commands.h"
#include "cli/status_text.h"
#include "store/file.h"
#include "store/recovery.h"

#include <ostream>

namespace pv::cli {
namespace {

class RecoverCommand final : public Command {
public:
    RecoverCommand()
        : Command({"recover",
                   "CONTAINER",
                   "Restore the container from the backup that an interrupted change left "
                   "beside it; no password needed.",
                   {kPasswordStdin},
                   1,
                   1}) {}

    int run(Context& ctx) const override {
        const std::string& path = ctx.container();
        RecoveryReport report;
        Status status = recoverFromBackup(path, &report);
        // Comes before any look at the status, so it runs for every outcome, failures included.
        recheckIndexAfterRecovery(ctx, report);
        const std::string& backup = report.backupPath;
        // An OK status alone does not mean something was restored; backupFound tells the two cases
        // apart. Having nothing to recover counts as success.
        if (status.ok() && !report.backupFound) {
            ctx.out << "No backup of " << path << " (" << backup
                    << "), nor of another name (hard link) of it in its folder; nothing to "
                       "recover.\n";
            return kExitOk;
        }
        if (!status.ok()) return fail(ctx, status);
        // This outcome comes with an OK status too, so it needs its own test to end with the exit
        // code for damage.
        if (report.outcome == RecoveryOutcome::staleKeptAside) {
            return fail(ctx, kExitDamaged, recoveryText(report));
        }
        ctx.out << recoveryText(report) << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeRecoverCommand() {
    return std::make_unique<RecoverCommand>();
}

}  // namespace pv::cli
