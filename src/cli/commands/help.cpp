/*
 * Prints the general help, or the help of one command looked up in the registry. It opens no
 * container and asks for no password.
 */
#include "cli/commands/commands.h"
#include "cli/registry.h"

#include <ostream>

namespace pv::cli {
namespace {

class HelpCommand final : public Command {
public:
    // The first argument here is a command name, and there may be none at all; container() would
    // throw on an empty list, so run() tests for that first.
    HelpCommand()
        : Command({"help", "[COMMAND]", "Show how to use every command, or one.", {}, 0, 1}) {}

    int run(Context& ctx) const override {
        if (ctx.args.empty()) {
            printHelp(ctx.out);
            return kExitOk;
        }
        const Command* command = findCommand(ctx.args[0]);
        if (command == nullptr) return usageError(ctx, "Unknown command \"" + ctx.args[0] + "\".");
        printCommandHelp(ctx.out, *command);
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeHelpCommand() {
    return std::make_unique<HelpCommand>();
}

}  // namespace pv::cli
