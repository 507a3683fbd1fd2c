#include "cli/commands/commands.h"
#include "cli/output.h"

#include <iomanip>
#include <ostream>

namespace pv::cli {
namespace {

class InfoCommand final : public Command {
public:
    InfoCommand()
        : Command({"info",
                   "CONTAINER [--json]",
                   "Show the header, the entry count and how the file's bytes are used.",
                   {kPasswordStdin, kJson},
                   1,
                   1}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        const TDVHeader& header = dv->header();
        // The directory, not the header field: the header's count is only
        // brought up to date by a flush.
        const int entries = dv->directory().count();
        if (ctx.has(kJson)) {
            printJson(ctx.out, nlohmann::json{
                                   {"container", ctx.container()},
                                   {"signature", header.getSignature()},
                                   {"version", header.version},
                                   {"subVersion", header.subVersion},
                                   {"createdDate", header.getCreatedDate()},
                                   {"entryCount", entries},
                                   {"directoryOffset", header.directoryOffset},
                                   {"fileSize", dv->fileSize()},
                                   {"liveBytes", dv->liveBytes()},
                                   {"gapBytes", dv->gapBytes()},
                               });
            return kExitOk;
        }
        auto row = [&ctx](const char* label) -> std::ostream& {
            return ctx.out << std::left << std::setw(18) << label << std::right;
        };
        row("container") << ctx.container() << '\n';
        row("signature") << header.getSignature() << '\n';
        row("version") << header.version << '\n';
        row("sub-version") << header.subVersion << '\n';
        row("created") << header.getCreatedDate() << '\n';
        row("entries") << entries << '\n';
        row("directory offset") << header.directoryOffset << '\n';
        row("file size") << dv->fileSize() << '\n';
        row("live bytes") << dv->liveBytes() << '\n';
        row("gap bytes") << dv->gapBytes() << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeInfoCommand() {
    return std::make_unique<InfoCommand>();
}

}  // namespace pv::cli
