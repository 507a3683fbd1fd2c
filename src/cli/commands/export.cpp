/*
 * Writes a folder of the container, or the whole root, to a new folder on disk. The disk target is
 * checked first, then the container is opened, FOLDER resolved and the planned path tested, all
 * before anything is exported. exportDirectory fills a report of written and skipped items, and
 * the closing messages and exit status come from that report. Skipped items do not stop the
 * export, but they make it end as failed.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"
#include "cli/status_text.h"
#include "store/file.h"

#include <ostream>

namespace pv::cli {
namespace {

class ExportCommand final : public Command {
public:
    ExportCommand()
        : Command({"export",
                   "CONTAINER FOLDER DIR [--replace]",
                   "Write FOLDER with everything below it into a new folder of that name in DIR "
                   "(the root as \"Pagevault\"); --replace: remove such a folder first.",
                   {kPasswordStdin, "--replace"},
                   3,
                   3}) {}

    int run(Context& ctx) const override {
        const std::string& dir = ctx.args[2];
        // Tested before openContainer, so a mistyped DIR costs no password entry.
        if (!systemFileSystem().stat(dir).isDirectory) {
            return fail(ctx, kExitFailed, "No folder " + dir + " on disk; create it first");
        }
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        // A negative index means the root; the name and the closing message below both test for
        // it.
        int folder = -1;
        if (!resolveFolder(*dv, ctx.args[1], &folder)) {
            return fail(
                ctx, kExitFailed,
                "No folder named \"" + folderArgument(ctx.args[1]) + "\" in " + ctx.container());
        }
        const std::string name =
            folder < 0 ? std::string(kRootExportName) : ownName(dv->directory().nameAt(folder));
        // Adds a slash only where DIR lacks one: "out" and "out/" both give "out/docs" for a
        // folder whose own name is "docs".
        const std::string planned = dir + (dir.back() == '/' ? "" : "/") + name;
        if (!ctx.has("--replace") && systemFileSystem().lstat(planned).exists) {
            return fail(ctx, kExitFailed,
                        planned +
                            " already exists; remove it, choose another folder, or give "
                            "--replace to have it removed first");
        }
        ExportReport report;
        Status status = exportDirectory(*dv, folder, dir, ctx.has("--replace"), &report,
                                        progressFor(ctx, "exporting"));
        // Ends the progress line before any other message, which would otherwise be written onto
        // the same line.
        finishProgress(ctx);
        if (!status.ok()) return fail(ctx, status);
        // The report's path wins; the planned one serves when the report names none.
        const std::string exportRoot = report.exportRoot.empty() ? planned : report.exportRoot;
        ctx.out << "Exported " << report.written.size()
                << (report.written.size() == 1 ? " item" : " items") << " of "
                << (folder < 0 ? std::string("the root") : dv->directory().nameAt(folder)) << " to "
                << exportRoot << '\n';
        // reasons runs parallel to skipped but may be shorter, so the index is checked and an item
        // without a reason is listed by name alone. The result of fail() is ignored here; the
        // status is returned after the loop.
        for (std::size_t i = 0; i < report.skipped.size(); ++i) {
            std::string reason =
                i < report.reasons.size() ? statusWords(report.reasons[i]) : std::string();
            fail(ctx, kExitFailed,
                 "Not exported: " + report.skipped[i] + (reason.empty() ? "" : ": " + reason));
        }
        // With 8 items written and 2 skipped this says "8 of 10 items written; 2 not exported" and
        // returns kExitFailed.
        if (!report.skipped.empty()) {
            const std::size_t all = report.written.size() + report.skipped.size();
            return fail(ctx, kExitFailed,
                        std::to_string(report.written.size()) + " of " + std::to_string(all) +
                            (all == 1 ? " item" : " items") + " written; " +
                            std::to_string(report.skipped.size()) + " not exported");
        }
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeExportCommand() {
    return std::make_unique<ExportCommand>();
}

}  // namespace pv::cli
