// Per-file import cost with few and with many entries already in the container.
//
// Each run prepares a container holding N entries (pages with a companion file,
// 100 to a folder), closes and opens it again, then imports pages one by one the
// way an import does: ensureFolderPath for the page's sub-folder, itemNameFree,
// addFile with the page's own dates. Only that loop is timed; preparing, opening,
// the first page stored after the open (which backs up the directory once for
// the whole import) and the final flush are not. The name look-ups are indexed
// and the directory grows in place, so the cost per file at 50,000 entries
// should stay within 1.2x of the cost at 1,000. LookUp
// times the look-ups of that loop alone. The ratios are printed last
// ("... ratio X"); with --benchmark_repetitions=K the best of the K runs counts.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/dv.h"
#include "store/transfer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 4000;  // pages imported per run; each is two entries
constexpr int kPagesPerFolder = 100;
constexpr char kPassword[] = "benchpw";

struct Page {
    std::string path;     // on disk
    std::string folder;   // sub-folder below the imported folder, "gNN/"
    std::string ownName;  // "pageNNNN.htm"
};

// kPages small pages on disk, each with a companion folder holding style.css;
// made once, removed at exit.
class Sources {
public:
    Sources() {
        root_ = fs::temp_directory_path() / ("pv-import-scaling-" + std::to_string(::getpid()));
        for (int i = 0; i < kPages; ++i) {
            char folder[16], name[32], companions[32];
            std::snprintf(folder, sizeof folder, "g%02d", i / kPagesPerFolder);
            std::snprintf(name, sizeof name, "page%04d.htm", i);
            std::snprintf(companions, sizeof companions, "page%04d.files", i);
            const fs::path dir = root_ / folder;
            fs::create_directories(dir / companions);
            write(dir / name, std::string(3000 + (i * 37) % 2000, 'p'));
            write(dir / companions / "style.css", std::string(400 + (i * 53) % 800, 'c'));
            pages_.push_back({(dir / name).string(), std::string(folder) + "/", name});
        }
    }
    ~Sources() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const std::vector<Page>& pages() const { return pages_; }
    std::string containerPath() const { return (root_ / "scaling.wp").string(); }

private:
    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }

    fs::path root_;
    std::vector<Page> pages_;
};

Sources* gSources = nullptr;

class ImportScaling : public benchmark::Fixture {
public:
    void SetUp(benchmark::State& state) override {
        const int existing = static_cast<int>(state.range(0));
        path_ = gSources->containerPath();
        fs::remove(path_);
        pv::Status st;
        dv_ = pv::TDV::createNew(path_, kPassword, &st);
        if (!dv_) {
            state.SkipWithError(st.message().c_str());
            return;
        }
        // Pages already in the container: the same sources, stored in folders
        // old/o0, old/o1, ... until the container holds the wanted count.
        const std::vector<Page>& pages = gSources->pages();
        for (int k = 0; st.ok() && dv_->directory().count() < existing; ++k) {
            int folder = -1;
            st = dv_->ensureFolderPath(-1, "old/o" + std::to_string(k) + "/", &folder);
            for (int j = 0; st.ok() && j < kPagesPerFolder && dv_->directory().count() < existing; ++j) {
                st = dv_->addFile(pv::importArgsFor(pages[static_cast<std::size_t>(j)].path, folder));
            }
        }
        if (st.ok()) st = dv_->ensureFolderPath(-1, "new/", &top_);
        if (st.ok()) st = dv_->flush();
        // Close and open again, as a later import into this container would.
        if (st.ok()) {
            dv_.reset();
            dv_ = pv::TDV::openExisting(path_, kPassword, &st);
        }
        if (st.ok()) top_ = dv_->directory().indexOfFolder("new");
        if (!st.ok() || top_ < 0) {
            state.SkipWithError(st.ok() ? "the folder new is missing" : st.message().c_str());
            dv_.reset();
            return;
        }
        // Build the name index now: a one-time cost of the first look-up after open.
        benchmark::DoNotOptimize(dv_->itemNameFree(top_, "warm-up"));
        // The first change after an open backs up what it overwrites, once for
        // the whole import; store one page now, so the timed loop holds only
        // the cost that comes with every page.
        int warm = -1;
        st = dv_->ensureFolderPath(-1, "warm/", &warm);
        if (st.ok()) st = dv_->addFile(pv::importArgsFor(gSources->pages().front().path, warm));
        if (!st.ok()) {
            state.SkipWithError(st.message().c_str());
            dv_.reset();
            return;
        }
        state.counters["entries_before"] = dv_->directory().count();
    }

    void TearDown(benchmark::State&) override {
        dv_.reset();  // flushes what the run added
        fs::remove(path_);
    }

protected:
    std::unique_ptr<pv::TDV> dv_;
    std::string path_;
    int top_ = -1;
};

BENCHMARK_DEFINE_F(ImportScaling, AddPage)(benchmark::State& state) {
    if (!dv_) return;
    const std::vector<Page>& pages = gSources->pages();
    std::size_t i = 0;
    for (auto _ : state) {
        const Page& page = pages[i++];
        int folder = -1;
        pv::Status st = dv_->ensureFolderPath(top_, page.folder, &folder);
        if (st.ok() && !dv_->itemNameFree(folder, page.ownName)) {
            st = pv::Status::error(pv::Code::refused, page.ownName + " is already stored");
        }
        if (st.ok()) st = dv_->addFile(pv::importArgsFor(page.path, folder));
        if (!st.ok()) {
            state.SkipWithError(st.message().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(ImportScaling, AddPage)
    ->ArgName("entries")
    ->Arg(1000)
    ->Arg(50000)
    ->Iterations(kPages)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The name look-ups of the same loop alone (no file is stored), to tell the
// engine's indexing apart from the file system's share of AddPage.
BENCHMARK_DEFINE_F(ImportScaling, LookUp)(benchmark::State& state) {
    if (!dv_) return;
    const std::vector<Page>& pages = gSources->pages();
    std::size_t i = 0;
    for (auto _ : state) {
        const Page& page = pages[i++ % pages.size()];
        int folder = -1;
        pv::Status st = dv_->ensureFolderPath(top_, page.folder, &folder);
        if (!st.ok() || !dv_->itemNameFree(folder, page.ownName)) {
            state.SkipWithError("a look-up failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_REGISTER_F(ImportScaling, LookUp)
    ->ArgName("entries")
    ->Arg(1000)
    ->Arg(50000)
    ->Iterations(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The console output, plus the best seconds per page for each benchmark and entry count.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so logs stay plain text.
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const std::string args = run.run_name.args;  // "entries:1000"
            const long entries = std::stol(args.substr(args.find(':') + 1));
            const double perPage = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, fresh] = best_.emplace(std::make_pair(run.run_name.function_name, entries), perPage);
            if (!fresh) it->second = std::min(it->second, perPage);
        }
    }

    // "LABEL: A us at 1000 entries, B us at 50000 entries; ratio R"; false when a run is missing.
    bool printRatio(const std::string& function, const char* label) const {
        auto few = best_.find({function, 1000}), many = best_.find({function, 50000});
        if (few == best_.end() || many == best_.end()) {
            std::printf("%s: missing, a run failed or was filtered out\n", label);
            return false;
        }
        std::printf("%s: %.2f us at 1000 entries, %.2f us at 50000 entries; ratio %.2f\n", label,
                    few->second * 1e6, many->second * 1e6, many->second / few->second);
        return true;
    }

private:
    std::map<std::pair<std::string, long>, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Sources sources;
    gSources = &sources;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gSources = nullptr;
    const bool lookUps = reporter.printRatio("ImportScaling/LookUp", "name look-ups per page");
    const bool pages = reporter.printRatio("ImportScaling/AddPage", "per-page import");
    return lookUps && pages ? 0 : 1;
}
