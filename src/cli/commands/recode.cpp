/*
 * Rewrites a container's texts in another encoding. The target is turned into its canonical name
 * first, so a missing or unknown one is reported without opening the container. The present
 * encoding is read next, and one that was not detected must be confirmed by the user before recode
 * runs inside applyChange.
 */
#include "cli/commands/commands.h"
#include "store/codepage.h"

#include <ostream>

namespace pv::cli {
namespace {

class RecodeCommand final : public Command {
public:
    RecodeCommand()
        : Command({"recode",
                   "CONTAINER --to utf-8|CODEPAGE [--codepage NAME]",
                   "Rewrite every name, bookmark, memo and the password in UTF-8 (when leaving "
                   "Windows) or in a Windows code page (936, 1252, ...). Each text is taken "
                   "from the encoding it is valid in, --codepage naming the container's code "
                   "page; nothing is written when a text would not fit its field or cannot be "
                   "represented.",
                   {kPasswordStdin},
                   1,
                   1}) {}

    // Options named here take a value, which run reads through ctx.value; the list in the
    // constructor holds plain flags.
    std::vector<std::string> valueOptions() const override { return {kTo}; }

    int run(Context& ctx) const override {
        const std::string* to = ctx.value(kTo);
        if (!to) return usageError(ctx, "recode needs --to utf-8 or --to CODEPAGE.");
        // The canonical form makes the comparison with the present encoding independent of how the
        // user spelled it. An empty result means the name is unknown.
        const std::string target = canonicalCodePage(*to);
        if (target.empty()) return usageError(ctx, unknownCodePageText(*to));
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        // Copied before the change, as the closing message names the encoding the texts came from.
        const std::string from = dv->namesEncoding();
        // Read in a guessed code page, every text would be rewritten garbled; a
        // listing shows it, a recode would keep it. So the user names it.
        if (!dv->namesEncodingDetected() && !ctx.value(kCodePage) && target != from) {
            ctx.err << "pagevault-cli: " << ctx.container()
                    << " holds texts in a Windows code page. Say which with --codepage (936 "
                       "for Chinese Windows, 1252 for Western Europe, ...), after checking "
                       "with 'pagevault-cli ls --codepage NAME' that the names read right.\n";
            return kExitFailed;
        }
        code = applyChange(ctx, *dv, [&] { return dv->recode(target); });
        if (code != kExitOk) return code;
        ctx.out << "Recoded the texts of " << ctx.container() << " from " << from << " to "
                << target << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeRecodeCommand() {
    return std::make_unique<RecodeCommand>();
}

}  // namespace pv::cli
