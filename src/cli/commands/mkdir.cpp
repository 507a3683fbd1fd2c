/*
 * Creates a folder together with the missing folders above it. The path is split and each name
 * checked before the container is opened; the names are then walked against the directory to see
 * what is missing or blocked. Only when something is missing does a single applyChange call build
 * the chain through ensureFolderPath.
 */
#include "cli/addressing.h"
#include "cli/commands/commands.h"

#include <ostream>

namespace pv::cli {
namespace {

class MkdirCommand final : public Command {
public:
    MkdirCommand()
        : Command({"mkdir",
                   "CONTAINER PATH",
                   "Create the folder PATH (\"Travel/Italy\") and any missing folders above it.",
                   {kPasswordStdin},
                   2,
                   2}) {}

    int run(Context& ctx) const override {
        const std::string& text = ctx.args[1];
        std::string_view rest = text;
        // One leading slash and all trailing ones are dropped: "/Travel/Italy//" becomes
        // "Travel/Italy". A second leading slash stays and yields an empty name for the check
        // below.
        if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        std::vector<std::string> components;
        // Runs at least once, so an empty path gives one empty name, which is checked like the
        // others. For "Travel/Italy" the first slash is at 6, giving "Travel"; the next search
        // finds none, and substr then takes the rest, "Italy".
        while (true) {
            std::size_t slash = rest.find('/');
            // Taken as typed: a name with outer blanks is refused, not changed.
            components.push_back(std::string(rest.substr(0, slash)));
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        for (const std::string& component : components) {
            const NameProblem problem = checkNameComponent(component);
            if (problem != NameProblem::none) {
                return fail(ctx, kExitFailed,
                            "Cannot create \"" + text + "\": " + nameProblemText(problem) +
                                "; give the path as names joined by \"/\"");
            }
        }

        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        const TDVDirectory& dir = dv->directory();
        // path is the stored name of the level reached so far, used for lookups and messages.
        // relative collects the same names as typed, each with a slash after it, such as
        // "Travel/Italy/", for ensureFolderPath.
        std::string path;
        std::string relative;
        bool missing = false;
        for (const std::string& component : components) {
            const std::string parent = path;
            path = folderNameIn(path, component);
            relative += component + "/";
            if (dir.indexOfFolder(path) >= 0) continue;
            missing = true;
            // Only folders are taken as they are: a stored file of that name is in the way.
            if (folderNameProblem(dir, parent, component) == NameProblem::taken) {
                return fail(
                    ctx, kExitFailed,
                    "An item named \"" + path + "\" is in the way; rename or move it first");
            }
        }
        // A folder that is already there counts as success, and no change is started for it.
        if (!missing) {
            ctx.out << "Folder " << path << " already exists\n";
            return kExitOk;
        }
        int index = -1;
        code = applyChange(ctx, *dv, [&] {
            // Index -1 stands for the root, since relative holds the whole path from the top.
            Status status = dv->ensureFolderPath(-1, relative, &index);
            if (status.ok()) return status;
            // The code is kept and only the text is replaced, so the kind of failure is still
            // known to applyChange.
            return Status::error(status.code(),
                                 "Cannot create \"" + text + "\": " + reasonOf(status));
        });
        if (code != kExitOk) return code;
        ctx.out << "Created folder " << path << '\n';
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeMkdirCommand() {
    return std::make_unique<MkdirCommand>();
}

}  // namespace pv::cli
