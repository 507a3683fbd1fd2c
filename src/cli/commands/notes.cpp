/*
 * Shows or sets the bookmark or memo of an entry, and lists the bookmarks of a container. One
 * class serves both notes, told apart by the number and label its factory passes, and a third
 * argument turns showing into setting. To set a note, the text is measured first and then stored
 * by setNote inside applyChange; showing and listing start no change.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"
#include "cli/output.h"
#include "store/dv_pub.h"
#include "store/format.h"

#include <ostream>

namespace pv::cli {
namespace {

// bookmark and memo: the two notes an entry carries, set and shown alike.
class NoteCommand final : public Command {
public:
    NoteCommand(std::string name, int which, std::string label, std::string summary)
        : Command({std::move(name),
                   "CONTAINER NAME [TEXT]",
                   std::move(summary),
                   {kPasswordStdin},
                   2,
                   3}),
          which_(which),
          label_(std::move(label)) {}

    int run(Context& ctx) const override {
        // Decided by the presence of the argument, not its content, so an explicit "" sets the
        // note to nothing instead of showing it.
        const bool setting = ctx.args.size() > 2;
        int code = kExitOk;
        Target target;
        std::unique_ptr<TDV> dv = openWithName(ctx, &target, &code);
        if (!dv) return code;
        // Counted in the container's code page, where the field holds it.
        const std::size_t size = setting ? dv->directory().storedSize(ctx.args[2]) : 0;
        // A text of exactly kTextSize bytes is still accepted.
        if (size > format::record::kTextSize) {
            return fail(ctx, kExitFailed,
                        "A " + label_ + " can have at most " +
                            std::to_string(format::record::kTextSize) + " bytes; this one has " +
                            std::to_string(size) + ". Shorten it");
        }
        const TDVDirectoryItem& item = dv->directory().items(target.index);
        if (!setting) {
            const std::string text = which_ == 0 ? item.getBookmark() : item.getMemo();
            // An empty note prints nothing, not even a line end, and the command still succeeds.
            if (!text.empty()) ctx.out << text << '\n';
            return kExitOk;
        }
        const std::string& text = ctx.args[2];
        int index = target.index;
        code = applyChange(ctx, *dv, [&] { return dv->setNote(index, which_, text); });
        if (code != kExitOk) return code;
        // The wording follows the text given, not what the field held before, so clearing an empty
        // note also says "Cleared".
        ctx.out << (isBlank(text) ? "Cleared the " : "Set the ") << label_ << " of "
                << dv->directory().nameAt(index) << '\n';
        return kExitOk;
    }

private:
    int which_;  // 0 bookmark, 1 memo, as the engine counts them
    // Used in messages only; the field is picked by which_, so a factory must pass a number and a
    // label that agree.
    std::string label_;
};

class BookmarksCommand final : public Command {
public:
    BookmarksCommand()
        : Command({"bookmarks",
                   "CONTAINER [--json]",
                   "List every bookmarked folder and item with its bookmark.",
                   {kPasswordStdin, kJson},
                   1,
                   1}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        // The rows carry the index, name and bookmark. The text form prints the last two as they
        // are, while the JSON form uses just the index and has writeEntry describe the whole
        // entry.
        const std::vector<BookmarkRow> rows = dv->listBookmarks();
        if (ctx.has(kJson)) {
            JsonWriter json(ctx.out);
            json.beginObject();
            json.key("bookmarks");
            json.beginArray();
            for (const BookmarkRow& row : rows) writeEntry(json, dv->directory(), row.index);
            json.endArray();
            writeTextMember(json, "container", ctx.container());
            json.endObject();
            json.newline();
            return kExitOk;
        }
        for (const BookmarkRow& row : rows) ctx.out << row.name << ": " << row.bookmark << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeBookmarkCommand() {
    // The 0 must match the test in run, where 0 reads the bookmark and any other number the memo.
    return std::make_unique<NoteCommand>(
        "bookmark", 0, "bookmark",
        "Show the bookmark of a folder or item, or set it to TEXT (\"\" removes it).");
}

std::unique_ptr<Command> makeMemoCommand() {
    // The 1 makes run read the memo and is also what setNote receives.
    return std::make_unique<NoteCommand>(
        "memo", 1, "memo",
        "Show the memo of a folder or item, or set it to TEXT (\"\" removes it).");
}

std::unique_ptr<Command> makeBookmarksCommand() {
    return std::make_unique<BookmarksCommand>();
}

}  // namespace pv::cli
