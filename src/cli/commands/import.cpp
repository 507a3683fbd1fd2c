/*
 * Stores a folder from disk, with the pages below it, as a new folder in the container. The disk
 * folder is checked first, then the container is opened and the parent resolved, and
 * importDirectory runs inside one change. It fills a report that is printed only after the change
 * has succeeded. Skipped pages are listed there but leave the exit status at kExitOk.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"
#include "cli/status_text.h"
#include "store/file.h"

#include <ostream>

namespace pv::cli {
namespace {

class ImportCommand final : public Command {
public:
    ImportCommand()
        : Command({"import",
                   "CONTAINER FOLDER DIR",
                   "Store the disk folder DIR as a new folder in FOLDER: every .htm/.html page "
                   "below it with its companion folder, sub-folders as on disk.",
                   {kPasswordStdin},
                   3,
                   3}) {}

    int run(Context& ctx) const override {
        // Works on a copy because slashes are cut off the end: "site//" becomes "site". The length
        // test keeps "/" itself from becoming empty.
        std::string dir = ctx.args[2];
        // "site/" names the folder "site", as "site" does.
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (!systemFileSystem().stat(dir).isDirectory) {
            return fail(ctx, kExitFailed,
                        "No folder " + dir + " on disk; add single files with add");
        }
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        // Stays -1 when the new folder goes directly under the root.
        int parent = -1;
        if (!resolveFolder(*dv, ctx.args[1], &parent)) {
            std::string path = folderArgument(ctx.args[1]);
            return fail(ctx, kExitFailed,
                        "No folder named \"" + path + "\" in " + ctx.container() +
                            "; create it first with: " + kProgram + " mkdir " + ctx.container() +
                            " '" + path + "'");
        }

        // Declared outside the change because the lambda fills it by reference and the summary
        // below reads it.
        ImportReport report;
        code = applyChange(ctx, *dv, [&] {
            Status status =
                importDirectory(*dv, dir, parent, &report, progressFor(ctx, "importing"));
            // Called inside the change, whatever the status, so the progress line has ended before
            // applyChange reports a failure.
            finishProgress(ctx);
            return status;
        });
        if (code != kExitOk) return code;

        ctx.out << "Imported " << report.stored.size()
                << (report.stored.size() == 1 ? " page" : " pages") << " into "
                << dv->directory().nameAt(report.folderIndex) << '\n';
        // Counted apart from skipped: these files are not pages, so they are missing from the
        // skipped total in the last line.
        if (report.otherFiles > 0) {
            ctx.out << "Left out " << report.otherFiles
                    << (report.otherFiles == 1 ? " file that is" : " files that are")
                    << " not a page (store such files one by one with add)\n";
        }
        // An entry of skipped may have no partner in reasons; it is then printed without the colon
        // and the words after it.
        for (std::size_t i = 0; i < report.skipped.size(); ++i) {
            ctx.out << "Skipped " << report.skipped[i];
            const std::string reason =
                i < report.reasons.size() ? statusWords(report.reasons[i]) : "";
            if (!reason.empty()) ctx.out << ": " << reason;
            ctx.out << '\n';
        }
        ctx.out << "Stored " << report.stored.size() << ", skipped " << report.skipped.size()
                << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeImportCommand() {
    return std::make_unique<ImportCommand>();
}

}  // namespace pv::cli
