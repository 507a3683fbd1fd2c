/*
 * Gives a container a new password. The current and the new password are read and the new one
 * checked before the container is opened with the current one. setPassword then takes the new one
 * on the open container, and applyChange must succeed before the change is reported.
 */
#include "cli/commands/commands.h"
#include "cli/password.h"

#include <ostream>

namespace pv::cli {
namespace {

class PasswdCommand final : public Command {
public:
    PasswdCommand()
        : Command({"passwd",
                   "CONTAINER [--password-stdin] [--allow-empty-password]",
                   "Give the container a new password (with --password-stdin: line 1 the "
                   "current one, line 2 the new one).",
                   {kPasswordStdin, kAllowEmptyPassword},
                   1,
                   1}) {}

    int run(Context& ctx) const override {
        if (int code = checkContainerPath(ctx); code != kExitOk) return code;
        // One source serves both reads, and their order matters: with --password-stdin the current
        // password is the first line and the new one the second.
        PasswordSource source(ctx.in, ctx.err, ctx.has(kPasswordStdin));
        std::string current;
        std::string fresh;
        Status status = source.read("Current password for " + ctx.container() + ": ", &current);
        // Each step runs only if the one before it succeeded, so status holds the first failure
        // when it is tested below.
        if (status.ok()) status = source.readNew("New password: ", &fresh);
        // Refused before the container is touched.
        if (status.ok()) status = checkNewPassword(fresh, ctx.has(kAllowEmptyPassword));
        if (!status.ok()) return fail(ctx, status);

        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, current, &code);
        if (!dv) return code;
        status = dv->setPassword(fresh);
        if (!status.ok()) return fail(ctx, status);
        // The callback has nothing to add, as setPassword has already made the edit on dv; the
        // call is there to carry it through applyChange like other changes.
        code = applyChange(ctx, *dv, [] { return Status(); });
        if (code != kExitOk) return code;
        ctx.out << "Changed the password of " << ctx.container() << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makePasswdCommand() {
    return std::make_unique<PasswdCommand>();
}

}  // namespace pv::cli
