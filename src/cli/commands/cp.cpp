/*
 * Copies an item or a folder into another folder of the same container, as one change. The source
 * is resolved while the container is opened and the target right after, both to directory indices
 * that the store's copy calls take. Refusals about names or places are carried out of the change
 * and worded here, while other failures are reported by applyChange.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"

#include <ostream>

namespace pv::cli {
namespace {

class CpCommand final : public Command {
public:
    CpCommand()
        : Command({"cp",
                   "CONTAINER NAME FOLDER",
                   "Copy an item (with its companion files) or a folder (with everything below "
                   "it) into FOLDER (\"\" or \"/\" for the root). The copy keeps its dates, "
                   "bookmarks and memos.",
                   {kPasswordStdin},
                   3,
                   3}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        Target source;
        std::unique_ptr<TDV> dv = openWithName(ctx, &source, &code);
        if (!dv) return code;
        // The index stays -1 for the root, which has no entry of its own.
        int targetFolder = -1;
        if (!resolveFolder(*dv, ctx.args[2], &targetFolder)) {
            return fail(ctx, kExitFailed,
                        "No folder named \"" + folderArgument(ctx.args[2]) + "\" in " +
                            ctx.container() + "; create it first with mkdir");
        }
        // Both names are read before the change, so the messages below do not depend on what the
        // indices refer to after it.
        const std::string targetPath = dv->directory().nameAt(targetFolder);
        const std::string name = dv->directory().nameAt(source.index);
        // The store decides what may be copied where; its refusal is what is told.
        Status refusal;
        // A result without a name problem, be it success or a real failure, is returned as it is.
        // A name problem is kept in refusal and success is returned instead, so that applyChange
        // does not print its general message and the user gets one error, not two.
        code = applyChange(ctx, *dv, [&] {
            const Status copied = source.isFolder ? dv->copyFolder(source.index, targetFolder)
                                                  : dv->copyItem(source.index, targetFolder);
            if (copied.nameProblem() == NameProblem::none) return copied;
            refusal = copied;
            return Status();
        });
        // A failed change comes first; refusal only counts when applyChange had nothing to report.
        if (code != kExitOk) return code;
        if (!refusal.ok()) {
            return fail(ctx, kExitFailed, placeRefusalText(refusal, name, targetPath, "copy"));
        }
        ctx.out << "Copied " << name << " to " << folderLabel(targetPath) << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeCpCommand() {
    return std::make_unique<CpCommand>();
}

}  // namespace pv::cli
