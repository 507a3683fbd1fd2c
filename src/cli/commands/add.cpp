#include "cli/addressing.h"
#include "cli/commands/commands.h"
#include "store/file.h"

#include <filesystem>
#include <ostream>

namespace pv::cli {
namespace {

class AddCommand final : public Command {
public:
    AddCommand()
        : Command({"add",
                   "CONTAINER FOLDER FILE...",
                   "Store each FILE (a page with its companion folder <name>.files beside it) in "
                   "FOLDER (\"\" or \"/\" for the root).",
                   {kPasswordStdin},
                   3,
                   -1}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        int folder = -1;
        if (!resolveFolder(*dv, ctx.args[1], &folder)) {
            std::string path = folderArgument(ctx.args[1]);
            return fail(ctx, kExitFailed,
                        "No folder named \"" + path + "\" in " + ctx.container() +
                            "; create it first with: " + kProgram + " mkdir " + ctx.container() +
                            " '" + path + "'");
        }
        const std::string folderPath = dv->directory().nameAt(folder);

        Status status = dv->writeBackup();
        if (!status.ok()) return fail(ctx, status);
        bool anyFailed = false;
        for (std::size_t i = 2; i < ctx.args.size(); ++i) {
            if (!addOne(ctx, *dv, folder, folderPath, ctx.args[i])) anyFailed = true;
        }
        code = commitChange(ctx, *dv);
        if (code != kExitOk) return code;
        return anyFailed ? kExitFailed : kExitOk;
    }

private:
    // Stores one file; reports and returns false when it was not stored.
    static bool addOne(Context& ctx, TDV& dv, int folder, const std::string& folderPath,
                       const std::string& file) {
        PathInfo info = systemFileSystem().stat(file);
        if (!info.exists) {
            fail(ctx, kExitFailed, "No file " + file + "; nothing was stored for it");
            return false;
        }
        if (info.isDirectory) {
            fail(ctx, kExitFailed, file + " is a folder; store a folder with import");
            return false;
        }
        const std::string name = std::filesystem::path(file).filename().string();
        const std::string storedName = itemNameIn(folderPath, name);
        if (!dv.itemNameFree(folder, name) || dv.directory().indexOfFolder(storedName) >= 0) {
            fail(ctx, kExitFailed,
                 "An item named " + name + " is already in " + folderLabel(folderPath) +
                     "; rename or remove it first, or add the file under another name");
            return false;
        }
        TDV::AddFileArgs args = importArgsFor(file, folder);
        args.folder = folder;
        args.sourcePath = file;
        int index = -1;
        Status status = dv.addFile(args, &index);
        if (status.code() == Code::emptyFile) {
            fail(ctx, kExitFailed, file + " is empty; nothing was stored");
            return false;
        }
        if (!status.ok()) {
            fail(ctx, kExitFailed, file + ": " + status.message());
            return false;
        }
        const std::string stored = dv.directory().nameAt(index);
        const std::size_t companions = dv.directory().companionsOf(stored).size();
        ctx.out << "Stored " << stored;
        if (companions > 0) {
            ctx.out << " with " << companions
                    << (companions == 1 ? " companion file" : " companion files");
        }
        ctx.out << '\n';
        return true;
    }
};

}  // namespace

std::unique_ptr<Command> makeAddCommand() {
    return std::make_unique<AddCommand>();
}

}  // namespace pv::cli
