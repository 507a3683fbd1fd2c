/*
 * Stores files from disk in one folder of a container, as a single change. The command opens the
 * container, resolves FOLDER, then hands each FILE in turn to a helper that reports its own
 * refusals on standard error and queues a line for each success. A refused file does not stop the
 * ones after it, but it turns the final exit status into a failure. The queued lines reach
 * standard output only once the change as a whole has gone through.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"
#include "store/file.h"

#include <ostream>

namespace pv::cli {
namespace {

class AddCommand final : public Command {
public:
    // CONTAINER, FOLDER and one FILE are the minimum of three; -1 lets any number of files follow.
    AddCommand()
        : Command({"add",
                   "CONTAINER FOLDER FILE...",
                   "Store each FILE (a page with its companion folder <name>.files, or else "
                   "<name>_files, beside it) in FOLDER (\"\" or \"/\" for the root).",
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

        bool anyFailed = false;
        // Said only once the change is committed: before that nothing is stored.
        std::vector<std::string> stored;
        // One change for all files; each refusal is reported on its own.
        code = applyChange(ctx, *dv, [&] {
            // Files start at args[2], after CONTAINER and FOLDER. When the second of three is
            // refused, the first and third still go in and the command ends with kExitFailed.
            for (std::size_t i = 2; i < ctx.args.size(); ++i) {
                if (!addOne(ctx, *dv, folder, ctx.args[i], &stored)) anyFailed = true;
            }
            // Success even when files were refused: an error here would fail the whole change, and
            // the good files with it.
            return Status();
        });
        // applyChange has already reported the failure, so the queued lines are dropped unsaid.
        if (code != kExitOk) return code;
        for (const std::string& line : stored) ctx.out << line << '\n';
        return anyFailed ? kExitFailed : kExitOk;
    }

private:
    // Stores one file; reports and returns false when it was not stored. The
    // line to say once the change is committed goes to stored.
    static bool addOne(Context& ctx, TDV& dv, int folder, const std::string& file,
                       std::vector<std::string>* stored) {
        // Missing paths and folders are turned away before the store is called, so each gets its
        // own wording. The value fail() returns is not needed here, because run() picks the exit
        // status from anyFailed.
        PathInfo info = systemFileSystem().stat(file);
        if (!info.exists) {
            fail(ctx, kExitFailed, "No file " + file + "; nothing was stored for it");
            return false;
        }
        if (info.isDirectory) {
            fail(ctx, kExitFailed, file + " is a folder; store a folder with import");
            return false;
        }
        TDV::AddFileArgs args = importArgsFor(file, folder);
        args.folder = folder;
        args.sourcePath = file;
        std::vector<SkippedFile> skipped;
        // addFile gets a pointer to this local list, so the list has to outlive the call.
        args.skipped = &skipped;
        int index = -1;
        Status status = dv.addFile(args, &index);
        if (status.code() == Code::emptyFile) {
            fail(ctx, kExitFailed, file + " is empty; nothing was stored");
            return false;
        }
        if (!status.ok()) {
            fail(ctx, kExitFailed,
                 file + " was not stored in " + folderLabel(dv.directory().nameAt(folder)) + ": " +
                     reasonOf(status));
            return false;
        }
        // What was left out beside a stored file is a note, not a refusal, and does not affect the
        // exit status.
        for (const SkippedFile& s : skipped) {
            note(ctx, "Left out " + s.path + ": " + reasonOf(s.why));
        }
        const std::string name = dv.directory().nameAt(index);
        const std::size_t companions = dv.directory().companionsOf(name).size();
        std::string line = "Stored " + name;
        if (companions > 0) {
            line += " with " + std::to_string(companions) +
                    (companions == 1 ? " companion file" : " companion files");
        }
        stored->push_back(std::move(line));
        return true;
    }
};

}  // namespace

std::unique_ptr<Command> makeAddCommand() {
    return std::make_unique<AddCommand>();
}

}  // namespace pv::cli
