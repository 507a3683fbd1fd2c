/*
 * Writes one stored item to a file on disk. NAME is resolved while the container is opened, and
 * folders are sent to the export command. TARGET is then turned into a full file path whose parent
 * folder must already exist, and extractItem does the writing. A failure keeps the exit status
 * that belongs to the store's code, so scripts can tell the causes apart.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"
#include "store/file.h"

#include <ostream>

namespace pv::cli {
namespace {

class ExtractCommand final : public Command {
public:
    ExtractCommand()
        : Command({"extract",
                   "CONTAINER NAME TARGET",
                   "Write the item NAME to the file TARGET (into it when TARGET is a folder), its "
                   "companion folder beside it.",
                   {kPasswordStdin},
                   3,
                   3}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        Target target;
        std::unique_ptr<TDV> dv = openWithName(ctx, &target, &code);
        if (!dv) return code;
        const std::string& name = ctx.args[1];
        // extractItem is for single items, so a folder has to be stopped before the path is worked
        // out.
        if (target.isFolder) {
            return fail(ctx, kExitFailed,
                        name + " is a folder; write a folder to disk with export");
        }
        std::string path = ctx.args[2];
        // Like cp: a folder as target receives the item under its own name.
        if (systemFileSystem().stat(path).isDirectory) {
            // For an item whose own name is "page.html", the target "out" or "out/" becomes
            // "out/page.html". A target that is not a folder is taken as the file name itself.
            if (path.back() != '/') path += '/';
            path += ownName(dv->directory().nameAt(target.index));
        }
        // Parents are not created here. The test comes after the folder case above, so it applies
        // to the final path in both cases.
        const std::string parent = directoryOf(path);
        if (!systemFileSystem().stat(parent).isDirectory) {
            return fail(ctx, kExitFailed, "No folder " + parent + " on disk; create it first");
        }
        Status status = dv->extractItem(target.index, path);
        if (!status.ok()) {
            // The store leaves nothing new of a failed item on disk.
            fail(
                ctx, exitCodeFor(status.code()),
                "Not extracted: " + dv->directory().nameAt(target.index) + ": " + reasonOf(status));
            // The second line sums up after the reason, and both carry the same exit status.
            return fail(ctx, exitCodeFor(status.code()), "0 of 1 items written");
        }
        ctx.out << "Extracted " << dv->directory().nameAt(target.index) << " to " << path << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeExtractCommand() {
    return std::make_unique<ExtractCommand>();
}

}  // namespace pv::cli
