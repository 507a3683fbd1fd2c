/*
 * Creates a new container file under a password read twice over by checks: the path must be free,
 * then the password must be readable and acceptable. Only then is the container created and
 * flushed, and success is printed after the flush. One status variable runs through the steps, and
 * the first error ends the command.
 */
#include "cli/commands/commands.h"
#include "cli/password.h"
#include "store/file.h"

#include <ostream>

namespace pv::cli {
namespace {

class CreateCommand final : public Command {
public:
    CreateCommand()
        : Command({"create",
                   "CONTAINER [--password-stdin] [--allow-empty-password]",
                   "Create a new, empty container protected by a password.",
                   {kPasswordStdin, kAllowEmptyPassword},
                   1,
                   1}) {}

    int run(Context& ctx) const override {
        const std::string& path = ctx.container();
        // Asked before the password so that nobody types one for nothing.
        if (systemFileSystem().lstat(path).exists) {
            // An existing path is refused whatever it is, so this command does not overwrite a
            // file.
            return fail(ctx, kExitFailed,
                        path + " already exists; choose another name or remove it first");
        }
        PasswordSource source(ctx.in, ctx.err, ctx.has(kPasswordStdin));
        std::string password;
        Status status = source.readNew("New password for " + path + ": ", &password);
        // Runs only when a password was read, so a read error is not replaced by a complaint about
        // an empty password. The single test below then covers both steps.
        if (status.ok()) status = checkNewPassword(password, ctx.has(kAllowEmptyPassword));
        if (!status.ok()) return fail(ctx, status);

        std::unique_ptr<TDV> dv = TDV::createNew(path, password, &status);
        // Success needs both an ok status and an object. A null result with an ok status is turned
        // into an ioError, because fail() takes its message and exit status from the status.
        if (!status.ok() || dv == nullptr) {
            if (status.ok()) status = Status::error(Code::ioError, "Could not create " + path);
            return fail(ctx, status);
        }
        // Flushed before the message, so a write error at this point is reported instead of
        // "Created".
        status = dv->flush();
        if (!status.ok()) return fail(ctx, status);
        ctx.out << "Created " << path << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeCreateCommand() {
    return std::make_unique<CreateCommand>();
}

}  // namespace pv::cli
