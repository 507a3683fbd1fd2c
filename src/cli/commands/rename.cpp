#include "cli/addressing.h"
#include "cli/commands/commands.h"
#include "store/dv_pub.h"

#include <ostream>

namespace pv::cli {
namespace {

// The reasons a new name is refused; empty when it may be used.
std::string folderNameProblem(const TDVDirectory& dir, const std::string& oldPath,
                              std::string_view newName) {
    Status status = checkFolderComponent(newName);
    if (!status.ok()) return status.message() + "; give one folder name (move folders with mv)";
    const std::string parent = folderOf(oldPath);
    const std::string candidate = folderNameIn(parent, trimBlanks(newName));
    // The folder's own current name counts as taken: renaming to it changes nothing.
    if (dir.indexOfFolder(candidate) >= 0) {
        return "A folder named " + trimBlanks(newName) + " is already in " + folderLabel(parent) +
               "; choose another name";
    }
    if (dir.indexOfMainItem(candidate) >= 0) {
        return "An item named " + trimBlanks(newName) + " is already in " + folderLabel(parent) +
               "; choose another name";
    }
    return {};
}

std::string itemNameProblem(const TDVDirectory& dir, const std::string& oldName,
                            std::string_view newName) {
    if (isBlank(newName)) return "An item name cannot be blank; give a file name";
    if (newName.find_first_of("/\\") != std::string_view::npos) {
        return "An item name cannot contain \"/\" or \"\\\"; give a plain file name (move items "
               "with mv)";
    }
    const std::string trimmed = trimBlanks(newName);
    if (trimmed == "." || trimmed == "..") {
        return "An item cannot be named \".\" or \"..\"; give a file name";
    }
    const std::string folder = folderOf(oldName);
    for (int i = 0; i < dir.count(); ++i) {
        const TDVDirectoryItem& item = dir.items(i);
        if (!item.isMainItem() || folderOf(item.getName()) != folder) continue;
        // The item's own current name counts as taken: renaming to it changes nothing.
        if (trimBlanks(ownName(item.getName())) == trimmed) {
            return "An item named " + trimmed + " is already in " + folderLabel(folder) +
                   "; choose another name";
        }
    }
    if (dir.indexOfFolder(itemNameIn(folder, trimmed)) >= 0) {
        return "A folder named " + trimmed + " is already in " + folderLabel(folder) +
               "; choose another name";
    }
    return {};
}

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
        const std::string& newName = ctx.args[2];
        const std::string oldName = dir.nameAt(target.index);
        std::string problem = target.isFolder ? folderNameProblem(dir, oldName, newName)
                                              : itemNameProblem(dir, oldName, newName);
        if (!problem.empty())
            return fail(ctx, kExitFailed, "Cannot rename " + oldName + ": " + problem);

        const std::string trimmed = trimBlanks(newName);
        int index = target.index;
        code = applyChange(ctx, *dv, [&] {
            return target.isFolder ? dv->renameFolder(index, trimmed)
                                   : dv->renameItem(index, trimmed);
        });
        if (code != kExitOk) return code;
        ctx.out << "Renamed " << oldName << " to " << dv->directory().nameAt(index) << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeRenameCommand() {
    return std::make_unique<RenameCommand>();
}

}  // namespace pv::cli
