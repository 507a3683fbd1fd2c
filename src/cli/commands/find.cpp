/*
 * Looks for a text in the names held by a container and prints the matches as plain lines or as
 * one JSON object. The options are reduced to a search scope, the store does the matching, and
 * both forms of output walk the same rows. Finding nothing is not an error: the plain form prints
 * no line, the JSON form an empty array, and the exit status is kExitOk either way.
 */
#include "cli/commands/commands.h"
#include "cli/output.h"

#include <ostream>

namespace pv::cli {
namespace {

class FindCommand final : public Command {
public:
    FindCommand()
        : Command({"find",
                   "CONTAINER TEXT [--folders] [--items] [--json]",
                   "Find folders by their path and items by their own name containing TEXT, "
                   "without regard to case; --folders or --items alone narrows the search.",
                   {kPasswordStdin, "--folders", "--items", kJson},
                   2,
                   2}) {}

    int run(Context& ctx) const override {
        const std::string& text = ctx.args[1];
        // Refused before the container is opened, so no password is asked for a search that cannot
        // run.
        if (text.empty()) return usageError(ctx, "Give a text to look for.");
        const bool folders = ctx.has("--folders");
        const bool items = ctx.has("--items");
        // The two options narrow only when given alone. Neither or both leave the scope at all, so
        // "--folders --items" searches the same as no option.
        FindScope scope = FindScope::all;
        if (folders && !items) scope = FindScope::folders;
        if (items && !folders) scope = FindScope::items;

        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        const TDVDirectory& dir = dv->directory();
        // Each row carries an index into dir, which the output below uses to look up the entry, so
        // the container must stay open until the rows are printed.
        const std::vector<FoundRow> rows = dv->findByName(text, scope);
        if (ctx.has(kJson)) {
            const char* scopeName = scope == FindScope::folders ? "folders"
                                    : scope == FindScope::items ? "items"
                                                                : "all";
            // The writer works directly on the output stream, so calls must come in document order
            // and each begin needs its end.
            JsonWriter json(ctx.out);
            json.beginObject();
            writeTextMember(json, "container", ctx.container());
            json.key("entries");
            json.beginArray();
            for (const FoundRow& row : rows) writeEntry(json, dir, row.index);
            json.endArray();
            writeTextMember(json, "scope", scopeName);
            writeTextMember(json, "text", text);
            json.endObject();
            json.newline();
            return kExitOk;
        }
        for (const FoundRow& row : rows) {
            // A trailing slash tells a folder from an item in the plain list.
            ctx.out << row.name << (dir.items(row.index).isFolder() ? "/" : "") << '\n';
        }
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeFindCommand() {
    return std::make_unique<FindCommand>();
}

}  // namespace pv::cli
