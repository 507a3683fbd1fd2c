// search and index: the full-text index of a container's pages, kept in the
// user's cache (services/search).

#include "cli/commands/commands.h"
#include "cli/output.h"
#include "cli/status_text.h"
#include "services/search/page_index.h"

#include <iomanip>
#include <iostream>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::cli {
namespace {

// The number of hits asked for when --limit is not given.
constexpr std::size_t kDefaultLimit = 20;
// The highest value --limit accepts; it also catches numbers too large for strtoul.
constexpr std::size_t kMostHits = 10000;

// Progress of reading pages, on a terminal only.
search::Progress indexProgress(Context& ctx) {
    // Without a terminal an empty Progress is returned, so a log or a pipe gets no carriage
    // returns.
    if (!isatty(STDERR_FILENO)) return {};
    return [&ctx](std::size_t done, std::size_t total) {
        if (total == 0) return true;
        // Flushed first so that text already written to ctx.err appears before the progress line,
        // which goes to std::cerr directly.
        ctx.err << std::flush;
        // The carriage return goes back to the start of the line, so "indexing 8/120" overwrites
        // "indexing 7/120". No line end is written here.
        std::cerr << "\rindexing " << done << '/' << total << std::flush;
        // Records that a progress line is standing unfinished. Both users of this callback call
        // finishProgress before they print anything else.
        ctx.progressShown = true;
        return true;
    };
}

int indexingOff(Context& ctx) {
    // Shared by each place that can find indexing off: before the container is opened, on opening
    // the index, and after a search or an update.
    return fail(ctx, kExitFailed,
                "Indexing is off for " + ctx.container() + "; turn it on with '" + kProgram +
                    " index " + ctx.container() + " --on'.");
}

// Opens the container's index, reporting why it cannot be.
std::unique_ptr<search::PageIndex> openIndex(Context& ctx, const TDV& dv, int* code) {
    const std::string root = search::defaultIndexRoot();
    std::unique_ptr<search::PageIndex> index;
    if (root.empty()) {
        *code = fail(ctx, kExitFailed, "No folder for the index: set HOME or XDG_CACHE_HOME.");
        return nullptr;
    }
    const Status st = search::PageIndex::open(dv, root, &index);
    // Refused without a reason is how the index says that indexing is off. A refusal with a reason
    // is an ordinary failure and goes to the general branch. The same test follows the search and
    // the update.
    if (st.code() == Code::refused && st.reason() == Reason::none) {
        *code = indexingOff(ctx);
    } else if (!st.ok()) {
        *code = fail(ctx, st);
    }
    // Callers test the pointer alone and read the code only when it is null.
    return index;
}

// The snippet with its matches between [ and ].
std::string markedSnippet(const search::Hit& hit) {
    // Each mark is a half-open byte range, and at is where the last one ended. In "we run far" the
    // mark 3 to 6 gives "we [run]", and the rest from 6 adds " far". The marks must be in
    // ascending order without overlap, or from - at would wrap around.
    std::string out;
    std::size_t at = 0;
    for (const auto& [from, to] : hit.marks) {
        out += hit.snippet.substr(at, from - at) + "[" + hit.snippet.substr(from, to - from) + "]";
        at = to;
    }
    return out + hit.snippet.substr(at);
}

// Checks the limit and the query first, then opens the container and its index, and lets the index
// do the search. The hits come back in the order they are printed, as text or as JSON.
class SearchCommand final : public Command {
public:
    SearchCommand()
        : Command({"search",
                   "CONTAINER QUERY [--limit N] [--json]",
                   "Find the pages whose text holds every word of QUERY, best first: Chinese "
                   "words of one or more characters, English words in any case and with "
                   "their endings (runs finds running), \"quoted words\" as a phrase. Shows "
                   "each page's path, title and a snippet with the matches in [ ]. The "
                   "index of the pages is kept in ~/.cache/pagevault and brought up to date "
                   "first; --limit gives the most pages shown (20).",
                   {kPasswordStdin, kJson},
                   2,
                   2}) {}

    std::vector<std::string> valueOptions() const override { return {"--limit"}; }

    int run(Context& ctx) const override {
        const std::string& query = ctx.args[1];
        std::size_t limit = kDefaultLimit;
        if (const std::string* given = ctx.value("--limit")) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(given->c_str(), &end, 10);
            // The end pointer refuses "20x", and an overflow gives the largest unsigned long,
            // which is over kMostHits. A leading minus has its own test because strtoul accepts it
            // and wraps the value around. The empty text is tested first.
            if (given->empty() || *end != '\0' || n == 0 || n > kMostHits || (*given)[0] == '-') {
                return usageError(
                    ctx, "--limit takes a number from 1 to " + std::to_string(kMostHits) + ".");
            }
            limit = n;
        }
        // Catches an empty query as well as one of blanks and tabs, before the container is
        // opened.
        if (query.find_first_not_of(" \t") == std::string::npos) {
            return usageError(ctx, "Give the words to look for.");
        }
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        std::unique_ptr<search::PageIndex> index = openIndex(ctx, *dv, &code);
        if (!index) return code;
        std::vector<search::Hit> hits;
        std::size_t estimate = 0;
        // Takes the progress callback because pages may have to be read into the index before the
        // query is answered.
        const Status st = index->search(*dv, query, limit, &hits, &estimate, indexProgress(ctx));
        // Called on success and failure alike, so that neither an error nor the results land on
        // the progress line.
        finishProgress(ctx);
        // Turned off by another program meanwhile.
        if (st.code() == Code::refused && st.reason() == Reason::none) return indexingOff(ctx);
        if (!st.ok()) return fail(ctx, st);

        if (ctx.has(kJson)) {
            nlohmann::json list = nlohmann::json::array();
            for (const search::Hit& hit : hits) {
                nlohmann::json marks = nlohmann::json::array();
                // Each mark becomes a pair such as [3,6], counted in bytes of the snippet, which
                // is given here without brackets.
                for (const auto& [from, to] : hit.marks) marks.push_back({from, to});
                list.push_back({{"name", hit.name},
                                {"index", hit.index},
                                {"title", hit.title},
                                {"snippet", hit.snippet},
                                {"marks", std::move(marks)},
                                {"percent", hit.percent}});
            }
            // The number of matches is an estimate, so it is raised to the number of hits when it
            // falls short: an estimate of 12 with 15 hits is given as 15.
            printJson(ctx.out, nlohmann::json{{"container", ctx.container()},
                                              {"query", query},
                                              {"matches", std::max(estimate, hits.size())},
                                              {"hits", std::move(list)}});
            return kExitOk;
        }
        for (const search::Hit& hit : hits) {
            ctx.out << hit.name << '\n';
            // Title and snippet are optional, so a hit takes from one to three lines; the name is
            // the line that is not indented.
            if (!hit.title.empty()) ctx.out << "  " << hit.title << '\n';
            if (!hit.snippet.empty()) ctx.out << "  " << markedSnippet(hit) << '\n';
        }
        // Said for the text form only; the JSON form shows the same case as an empty hits list.
        if (hits.empty()) note(ctx, "No page holds " + query + ".");
        return kExitOk;
    }
};

// A size in bytes as people read it.
std::string readableSize(std::uint64_t bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Divides until the value is below 1024 or the last unit is reached, which keeps unit within
    // the array. 1536 becomes 1.5 KiB, 1023 stays in bytes, and a size beyond 1024 TiB is still
    // given in TiB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    std::ostringstream out;
    // Plain bytes are printed from the integer, without a decimal.
    if (unit == 0) {
        out << bytes << " B";
    } else {
        out << std::fixed << std::setprecision(1) << value << ' ' << units[unit];
    }
    return out.str();
}

// Works in three groups, tried in this order: --list and --drop-all cover the whole index root,
// --drop, --off and --on work on one path without opening the container, and the rest opens the
// container and updates its index. The base class allows no argument at all, so run itself checks
// when a container is required.
class IndexCommand final : public Command {
public:
    IndexCommand()
        : Command({"index",
                   "CONTAINER [--rebuild | --drop | --off | --on] | --list | --drop-all",
                   "Brings the index of the container's pages (in ~/.cache/pagevault) up to "
                   "date, reading only the pages changed since, and tells what it did; "
                   "--rebuild reads every page again. --drop removes the index, --off removes "
                   "it and keeps the container from being indexed until --on; neither touches "
                   "the container or needs its password, and both work for a container whose "
                   "file is gone. --list (without CONTAINER) shows every container indexed: "
                   "its path, whether indexing is on, the size of its index and the folder "
                   "holding it; --drop-all removes every index, keeping only the settings of "
                   "containers whose indexing is off.",
                   {kPasswordStdin, "--rebuild", "--drop", "--off", "--on", "--list", "--drop-all"},
                   0,
                   1}) {}

    int run(Context& ctx) const override {
        int modes = 0;
        for (const char* o : {"--rebuild", "--drop", "--off", "--on", "--list", "--drop-all"}) {
            // A flag that is present adds 1, so a sum above 1 means that two modes were combined;
            // 0 is the plain update.
            modes += ctx.has(o);
        }
        if (modes > 1) {
            return usageError(ctx,
                              "Give one of --rebuild, --drop, --off, --on, --list and --drop-all.");
        }
        const bool everyIndex = ctx.has("--list") || ctx.has("--drop-all");
        if (everyIndex && !ctx.args.empty()) {
            return usageError(ctx, "--list and --drop-all take no container.");
        }
        if (!everyIndex && ctx.args.empty()) return usageError(ctx, "Give the container.");
        const std::string root = search::defaultIndexRoot();
        if (root.empty())
            return fail(ctx, kExitFailed, "No folder for the index: set HOME or XDG_CACHE_HOME.");
        if (ctx.has("--list")) return list(ctx, root);
        if (ctx.has("--drop-all")) return dropAll(ctx, root);

        const std::string& path = ctx.container();
        if (ctx.has("--drop") || ctx.has("--off") || ctx.has("--on")) {
            // By path: the container itself is not needed, and may be gone.
            struct stat st {};
            // A failing stat is no error here, since the container may be gone; only a path that
            // exists as a folder is refused.
            if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                return fail(ctx, kExitNotContainer, path + " is a folder, not a container");
            }
            // An empty result means no index folder can be told for the path, and it is reported
            // as no container there.
            if (search::indexFolderFor(root, path).empty()) {
                return fail(ctx, kExitFailed, "No container at " + path);
            }
            Status st2;
            if (ctx.has("--drop")) {
                st2 = search::dropIndex(root, path);
            } else {
                // Serves --on as well: has("--off") is then false, which switches indexing on
                // again.
                st2 = search::setIndexingOff(root, path, ctx.has("--off"));
                // A removal still pending is told as a note and ends in success, unlike the other
                // failures, which reach the return below.
                if (st2.reason() == Reason::indexRemovalPending) {
                    note(ctx, reasonText(st2));
                    return kExitOk;
                }
            }
            return st2.ok() ? kExitOk : fail(ctx, st2);
        }
        // The path and the off setting are looked at before the container is opened, so the user
        // gets no further when indexing cannot go on.
        if (const int code = checkContainerPath(ctx); code != kExitOk) return code;
        if (search::indexingIsOff(root, path)) return indexingOff(ctx);
        int code = kExitOk;
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        if (ctx.has("--rebuild")) {
            // Dropped only once the container is open, so a failed open leaves the old index in
            // place. It must also come before openIndex, so that the update begins with no pages
            // and reads them all.
            if (const Status st = search::dropIndex(root, path); !st.ok()) return fail(ctx, st);
        }
        std::unique_ptr<search::PageIndex> index = openIndex(ctx, *dv, &code);
        if (!index) return code;
        search::UpdateReport report;
        const Status st = index->update(*dv, indexProgress(ctx), &report);
        // Ends the progress line before any of the messages below.
        finishProgress(ctx);
        // Indexing may have been switched off after the check above, so the update's own refusal
        // is handled too.
        if (st.code() == Code::refused && st.reason() == Reason::none) return indexingOff(ctx);
        if (!st.ok()) return fail(ctx, st);
        ctx.out << report.pages << " pages: " << report.read << " read, " << report.indexed
                << " indexed, " << report.removed << " removed\n";
        return kExitOk;
    }

private:
    static int list(Context& ctx, const std::string& root) {
        std::vector<search::IndexInfo> all;
        if (const Status st = search::listIndexes(root, &all); !st.ok()) return fail(ctx, st);
        for (const search::IndexInfo& info : all) {
            // An index with a problem is noted and passed over, so one bad folder neither hides
            // the others nor changes the exit code.
            if (!info.problem.ok()) {
                note(ctx, reasonText(info.problem));
                continue;
            }
            // A path may hold any byte but NUL: shown so that it cannot pass
            // for another line.
            std::string shown;
            for (const char c : info.container) {
                // Line ends and tabs become the two visible characters \n and \t first; other
                // control characters are left to escapeControls.
                if (c == '\n' || c == '\t') {
                    shown += c == '\n' ? "\\n" : "\\t";
                } else {
                    shown += c;
                }
            }
            ctx.out << (shown.empty() ? "(container not recorded)" : escapeControls(shown));
            // Added only when a path was recorded; without one there is no file that could be
            // gone.
            if (!info.container.empty() && !info.containerExists) ctx.out << " (gone)";
            ctx.out << '\n'
                    << "  " << (info.off ? "off" : "on") << ", "
                    << (info.indexed ? "index of " + readableSize(info.bytes) : "no index")
                    << ", in " << info.folder << '\n';
        }
        // Tests the whole list, so it stays silent when there were indexes but each had a problem.
        if (all.empty()) note(ctx, "No container is indexed.");
        return kExitOk;
    }

    static int dropAll(Context& ctx, const std::string& root) {
        // Collects the indexes that could not be dropped, apart from the returned status, which
        // tells of a failure of the whole call.
        std::vector<Status> refused;
        if (const Status st = search::dropAllIndexes(root, &refused); !st.ok()) {
            return fail(ctx, st);
        }
        for (const Status& st : refused) note(ctx, reasonText(st));
        // A single refusal makes the command fail, even when other indexes were removed; each was
        // noted above.
        return refused.empty() ? kExitOk : kExitFailed;
    }
};

}  // namespace

std::unique_ptr<Command> makeSearchCommand() {
    return std::make_unique<SearchCommand>();
}

std::unique_ptr<Command> makeIndexCommand() {
    return std::make_unique<IndexCommand>();
}

}  // namespace pv::cli
