/*
 * Removes one entry with all that belongs to it and tells how many directory entries went. The
 * count is the difference between the directory's size before and after applyChange, because one
 * deletion can take several entries.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"

#include <ostream>

namespace pv::cli {
namespace {

class RmCommand final : public Command {
public:
    RmCommand()
        : Command({"rm",
                   "CONTAINER NAME",
                   "Remove a folder with everything below it, or an item with its companion "
                   "files. The bytes stay in the file until compact.",
                   {kPasswordStdin},
                   2,
                   2}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        Target target;
        std::unique_ptr<TDV> dv = openWithName(ctx, &target, &code);
        if (!dv) return code;
        // Name and count are taken now; after the deletion the index no longer stands for this
        // entry.
        const std::string stored = dv->directory().nameAt(target.index);
        const int before = dv->directory().count();
        code = applyChange(ctx, *dv, [&] {
            dv->deleteEntry(target.index);
            return Status();
        });
        if (code != kExitOk) return code;
        // With 12 entries before and 9 after, the message ends in "(3 entries)"; a single one
        // gives "(1 entry)".
        const int removed = before - dv->directory().count();
        ctx.out << "Removed " << (target.isFolder ? "folder " : "") << stored << " (" << removed
                << (removed == 1 ? " entry" : " entries") << ")\n";
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeRmCommand() {
    return std::make_unique<RmCommand>();
}

}  // namespace pv::cli
