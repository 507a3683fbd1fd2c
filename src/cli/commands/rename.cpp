/*
 * Gives a folder or an item another name within its folder. openWithName finds the entry, a name
 * equal to the present one is refused at once, and the rename then runs inside applyChange.
 * Failures of the store are reworded there to name both the old and the new name.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"

#include <ostream>

namespace pv::cli {
namespace {

class RenameCommand final : public Command {
public:
    RenameCommand()
        : Command({"rename",
                   "CONTAINER NAME NEWNAME",
                   "Give a folder or an item a new name in the same folder. A page keeps its "
                   "companion folder's name, so its links still work.",
                   {kPasswordStdin},
                   3,
                   3}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        Target target;
        std::unique_ptr<TDV> dv = openWithName(ctx, &target, &code);
        if (!dv) return code;
        const TDVDirectory& dir = dv->directory();
        // The name is taken as typed: the store's rules refuse what it may not be.
        const std::string& newName = ctx.args[2];
        // A copy, since the stored name changes with the rename while the messages still need the
        // old one.
        const std::string oldName = dir.nameAt(target.index);
        // Only the entry's own part is compared: for "Travel/Rome" the new name "Rome" is refused.
        // The comparison is exact, so a change of letter case goes on to the store.
        if (ownName(oldName) == newName) {
            return fail(ctx, kExitFailed,
                        "Cannot rename " + oldName + ": it already has that name");
        }
        int index = target.index;
        code = applyChange(ctx, *dv, [&] {
            Status status =
                target.isFolder ? dv->renameFolder(index, newName) : dv->renameItem(index, newName);
            if (status.ok()) return status;
            // Keeps the status code and replaces the text alone, so the kind of failure survives
            // the rewording.
            return Status::error(status.code(), "Cannot rename " + oldName + " to " + newName +
                                                    ": " + reasonOf(status));
        });
        if (code != kExitOk) return code;
        // Read back from the directory, so the message shows the name as stored and not as typed.
        ctx.out << "Renamed " << oldName << " to " << dv->directory().nameAt(index) << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeRenameCommand() {
    return std::make_unique<RenameCommand>();
}

}  // namespace pv::cli
