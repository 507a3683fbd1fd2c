// mv and cp: one item or folder put into another folder, moved or copied.
#include "cli/addressing.h"
#include "cli/commands/commands.h"

#include <ostream>

namespace pv::cli {
namespace {

// Runs mv and cp through the same steps. The kind picks the command's name and summary, the store
// call and the verbs in the messages, while finding the source and target and handling a refusal
// are common to both.
class PlaceCommand final : public Command {
public:
    enum class Kind { move, copy };

    explicit PlaceCommand(Kind kind)
        : Command({kind == Kind::move ? "mv" : "cp",
                   "CONTAINER NAME FOLDER",
                   kind == Kind::move
                       ? "Move an item (with its companion files) or a folder (with everything "
                         "below it) into FOLDER (\"\" or \"/\" for the root)."
                       : "Copy an item (with its companion files) or a folder (with everything "
                         "below it) into FOLDER (\"\" or \"/\" for the root). The copy keeps its "
                         "dates, bookmarks and memos.",
                   {kPasswordStdin},
                   3,
                   3}),
          kind_(kind) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        Target source;
        std::unique_ptr<TDV> dv = openWithName(ctx, &source, &code);
        if (!dv) return code;
        // Stays -1 for the root, the convention the folder indexes in these commands follow.
        int targetFolder = -1;
        if (!resolveFolder(*dv, ctx.args[2], &targetFolder)) {
            return fail(ctx, kExitFailed,
                        "No folder named \"" + folderArgument(ctx.args[2]) + "\" in " +
                            ctx.container() + "; create it first with mkdir");
        }
        const std::string targetPath = dv->directory().nameAt(targetFolder);
        // Copied before the change, because a move gives the entry another name and the messages
        // tell the old one.
        const std::string name = dv->directory().nameAt(source.index);
        const bool move = kind_ == Kind::move;
        // The store decides what may be put where; its refusal is what is told.
        Status refusal;
        code = applyChange(ctx, *dv, [&] {
            Status done;
            // Three of the four calls take the target folder as an index; moveItem alone takes its
            // path. Folders and items have separate calls, chosen by what openWithName found.
            if (move) {
                done = source.isFolder ? dv->moveFolder(source.index, targetFolder)
                                       : dv->moveItem(source.index, targetPath);
            } else {
                done = source.isFolder ? dv->copyFolder(source.index, targetFolder)
                                       : dv->copyItem(source.index, targetFolder);
            }
            // Success, and any failure that has no name problem, is left to applyChange.
            if (done.nameProblem() == NameProblem::none) return done;
            refusal = done;
            // The refusal is kept in the local, and applyChange gets an OK status instead. The
            // refusal can then be worded below with both names and the right verb.
            return Status();
        });
        // Tested before the refusal, since a failure of applyChange has its own exit code and ends
        // the command.
        if (code != kExitOk) return code;
        if (!refusal.ok()) {
            return fail(ctx, kExitFailed,
                        placeRefusalText(refusal, name, targetPath, move ? "move" : "copy"));
        }
        ctx.out << (move ? "Moved " : "Copied ") << name << " to " << folderLabel(targetPath)
                << '\n';
        return kExitOk;
    }

private:
    // Set at construction and only read by run, which is const.
    Kind kind_;
};

}  // namespace

std::unique_ptr<Command> makeMvCommand() {
    return std::make_unique<PlaceCommand>(PlaceCommand::Kind::move);
}

std::unique_ptr<Command> makeCpCommand() {
    return std::make_unique<PlaceCommand>(PlaceCommand::Kind::copy);
}

}  // namespace pv::cli
