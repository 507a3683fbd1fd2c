/*
 * Lists the entries directly in one folder, or with --all everything below it, as text or as JSON.
 * The folder argument becomes a directory index and then a stored path, which the name tests
 * compare against. One visitor walks the directory and hands each matching index to the writer the
 * options chose, so all forms share its selection rules.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"
#include "cli/output.h"

#include <ostream>

namespace pv::cli {
namespace {

// Whether an entry name lies in the folder at path or below it ("" the root).
bool inOrBelow(std::string_view name, const std::string& path) {
    if (path.empty()) return true;
    // One leading slash of the stored name is ignored, so "/Travel/Rome" lies in "Travel". The
    // path is not treated this way and must come without one.
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    // The byte after the prefix must be a slash: for "Travel", "Travel/Italy" is in and "Travels"
    // is out. The size test comes first and keeps that index within the name.
    return name == path || (name.size() > path.size() && name.substr(0, path.size()) == path &&
                            name[path.size()] == '/');
}

class LsCommand final : public Command {
public:
    LsCommand()
        : Command({"ls",
                   "CONTAINER [FOLDER] [--all] [--json]",
                   "List the folders and items directly in FOLDER (the root when omitted); "
                   "--all: every entry below it in directory order, companion files included.",
                   {kPasswordStdin, "--all", kJson},
                   1,
                   2}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        const std::string folderText = ctx.args.size() > 1 ? ctx.args[1] : std::string();
        int folder = -1;
        if (!resolveFolder(*dv, folderText, &folder)) {
            return fail(ctx, kExitFailed,
                        "No folder named \"" + folderText + "\" in " + ctx.container());
        }
        const TDVDirectory& dir = dv->directory();
        // A negative index is the root, whose path is empty; nameAt is asked only for a real
        // entry.
        const std::string path = folder < 0 ? std::string() : dir.nameAt(folder);

        // Rows are visited in place, so that a listing of the whole directory
        // costs no more memory than the directory itself.
        const bool all = ctx.has("--all");
        auto forEachRow = [&](auto&& show) {
            if (all) {
                for (int i = 0; i < dir.count(); ++i) {
                    const TDVDirectoryItem& item = dir.items(i);
                    // inOrBelow also accepts the folder itself, so it is skipped here. For the
                    // root, folder is -1 and equals no i.
                    if (i == folder) continue;
                    // An entry named elsewhere is still shown when its owner lies at or below the
                    // folder.
                    if (inOrBelow(item.getName(), path) ||
                        (!item.ownerIsBlank() && inOrBelow(item.getOwner(), path))) {
                        show(i);
                    }
                }
                return;
            }
            // Folders first, then items, each in directory order.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < dir.count(); ++i) {
                    const TDVDirectoryItem& item = dir.items(i);
                    // An entry that is neither a folder nor a main item is wanted in neither pass,
                    // so it takes --all to see it.
                    bool wanted = pass == 0 ? item.isFolder() : item.isMainItem();
                    // The parent must equal the path exactly: in "Travel", "Travel/Italy" is
                    // listed and "Travel/Italy/Rome" is not.
                    if (wanted && folderOf(item.getName()) == path) show(i);
                }
            }
        };

        if (ctx.has(kJson)) {
            JsonWriter json(ctx.out);
            json.beginObject();
            writeTextMember(json, "container", ctx.container());
            json.key("entries");
            json.beginArray();
            // Each entry is written as it is visited, with no list of them built first.
            forEachRow([&](int i) { writeEntry(json, dir, i); });
            json.endArray();
            writeTextMember(json, "folder", path);
            json.endObject();
            json.newline();
        } else if (all) {
            forEachRow([&](int i) { printDirectoryRow(ctx.out, dir, i); });
        } else {
            forEachRow([&](int i) { printListingRow(ctx.out, dir.items(i)); });
        }
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeLsCommand() {
    return std::make_unique<LsCommand>();
}

}  // namespace pv::cli
