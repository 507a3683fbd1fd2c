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
        const TDVDirectory& dir = dv->directory();
        int targetFolder = -1;
        if (!resolveFolder(*dv, ctx.args[2], &targetFolder)) {
            const std::string path = folderArgument(ctx.args[2]);
            return fail(ctx, kExitFailed,
                        "No folder named \"" + path + "\" in " + ctx.container() +
                            "; create it first with mkdir");
        }
        const std::string targetPath = dir.nameAt(targetFolder);
        const std::string oldName = dir.nameAt(source.index);
        const std::string own = ownName(oldName);

        if (folderOf(oldName) == targetPath) {
            return fail(ctx, kExitFailed, oldName + " is already in " + folderLabel(targetPath));
        }
        if (source.isFolder) {
            if (targetFolder == source.index ||
                targetPath.compare(0, oldName.size() + 1, oldName + "/") == 0) {
                return fail(
                    ctx, kExitFailed,
                    "Cannot move folder " + oldName + " into itself or one of its sub-folders");
            }
            if (dir.indexOfFolder(folderNameIn(targetPath, own)) >= 0) {
                return fail(ctx, kExitFailed,
                            "A folder named " + own + " is already in " + folderLabel(targetPath) +
                                "; rename one of them first");
            }
        } else {
            const std::string newName = itemNameIn(targetPath, own);
            if (dir.indexOfMainItem(newName) >= 0) {
                return fail(ctx, kExitFailed,
                            "An item named " + own + " is already in " + folderLabel(targetPath) +
                                "; rename one of them first");
            }
            // The folder would hide the item from NAME arguments.
            if (dir.indexOfFolder(newName) >= 0) {
                return fail(ctx, kExitFailed,
                            "A folder named " + own + " is already in " + folderLabel(targetPath) +
                                "; rename one of them first");
            }
        }

        int index = source.index;
        code = applyChange(ctx, *dv, [&] {
            return source.isFolder ? dv->moveFolder(index, targetFolder)
                                   : dv->moveItem(index, targetPath);
        });
        if (code != kExitOk) return code;
        ctx.out << "Moved " << oldName << " to " << folderLabel(targetPath) << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeMvCommand() {
    return std::make_unique<MvCommand>();
}

}  // namespace pv::cli
