#include "cli/commands/commands.h"
#include "store/file.h"

#include <ostream>

namespace pv::cli {
namespace {

class CompactCommand final : public Command {
public:
    CompactCommand()
        : Command({"compact",
                   "CONTAINER",
                   "Rewrite the container without the bytes of removed entries.",
                   {kPasswordStdin},
                   1,
                   1}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        // Sizes from the file system, so the report does not rest on the
        // engine's own bookkeeping.
        const std::uint64_t before = systemFileSystem().stat(ctx.container()).size;
        std::unique_ptr<FileHandle> replaced;
        Status status = dv->compact(&replaced);
        if (!status.ok()) return fail(ctx, status);
        dv.reset();
        const std::uint64_t after = systemFileSystem().stat(ctx.container()).size;
        ctx.out << "Compacted " << ctx.container() << ": " << before << " bytes before, " << after
                << " bytes after\n";
        // The compacted container is in place and durable. Freeing the old
        // file's blocks waits for the disk where it discards them at once;
        // the command need not wait for that.
        if (replaced) replaced->closeInBackground();
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeCompactCommand() {
    return std::make_unique<CompactCommand>();
}

}  // namespace pv::cli
