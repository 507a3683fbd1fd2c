/*
 * Moves an item or a folder into another folder of the same container. openWithName finds the
 * source and resolveFolder the target, and both names are copied before anything changes. A
 * refusal that concerns a name is carried out of the applyChange callback in a local and told
 * afterwards; other failures come back as the exit code.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"

#include <ostream>

namespace pv::cli {
namespace {

class MvCommand final : public Command {
public:
    MvCommand()
        : Command({"mv",
                   "CONTAINER NAME FOLDER",
                   "Move an item (with its companion files) or a folder (with everything below "
                   "it) into FOLDER (\"\" or \"/\" for the root).",
                   {kPasswordStdin},
                   3,
                   3}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        Target source;
        std::unique_ptr<TDV> dv = openWithName(ctx, &source, &code);
        if (!dv) return code;
        int targetFolder = -1;
        if (!resolveFolder(*dv, ctx.args[2], &targetFolder)) {
            const std::string path = folderArgument(ctx.args[2]);
            return fail(ctx, kExitFailed,
                        "No folder named \"" + path + "\" in " + ctx.container() +
                            "; create it first with mkdir");
        }
        const std::string targetPath = dv->directory().nameAt(targetFolder);
        // A copy, because the move gives the entry another name and the messages below still need
        // the old one.
        const std::string oldName = dv->directory().nameAt(source.index);
        // The store decides what may move where; its refusal is what is told.
        Status refusal;
        code = applyChange(ctx, *dv, [&] {
            // The two calls take the target differently: moveFolder by its index, moveItem by its
            // path.
            const Status moved = source.isFolder ? dv->moveFolder(source.index, targetFolder)
                                                 : dv->moveItem(source.index, targetPath);
            // Success and failures without a name problem go straight back to applyChange.
            if (moved.nameProblem() == NameProblem::none) return moved;
            refusal = moved;
            // An OK status stands in for the refusal, so that applyChange does not see a failure
            // and the refusal can be told below with both names.
            return Status();
        });
        if (code != kExitOk) return code;
        if (!refusal.ok()) {
            return fail(ctx, kExitFailed, placeRefusalText(refusal, oldName, targetPath, "move"));
        }
        ctx.out << "Moved " << oldName << " to " << folderLabel(targetPath) << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeMvCommand() {
    return std::make_unique<MvCommand>();
}

}  // namespace pv::cli
