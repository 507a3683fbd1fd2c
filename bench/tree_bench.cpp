// Opening a large container and showing its folder tree.
//
// Made once in a temporary folder through the store API: a container of 65,536
// entries, 5,000 of them folders (50 top-level folders of 39 sub-folders each,
// the first 1,000 sub-folders with 3 folders of their own) and the rest small
// pages spread over those folders. Then timed:
//   Open       opening the container and closing it again;
//   OpenTree   the same with, in between, the folder tree built into a new
//              QTreeWidget, expanded to depth 2, shown and its events processed,
//              which is what the main window does on opening;
//   TreeOnly   the tree part alone on a container already open, for telling
//              the two costs apart.
// The last line gives the best times and their ratio. The goal: open and tree
// together well under one second. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include "store/dv.h"
#include "workspace/folder_tree.h"

#include <QApplication>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 65536;
constexpr int kTopFolders = 50;
constexpr int kSubFolders = 39;     // per top-level folder
constexpr int kDeepParents = 1000;  // sub-folders that get folders of their own
constexpr int kDeepFolders = 3;     // per such sub-folder
constexpr int kFolders = kTopFolders + kTopFolders * kSubFolders + kDeepParents * kDeepFolders;
static_assert(kFolders == 5000);
constexpr char kPassword[] = "benchpw";

// The container, made once and removed at exit.
class Container {
public:
    Container() {
        root_ = fs::temp_directory_path() / ("pv-tree-bench-" + std::to_string(::getpid()));
        fs::create_directories(root_);
        const fs::path source = root_ / "page.htm";
        std::ofstream(source, std::ios::binary) << std::string(600, 'p');

        pv::Status st;
        auto dv = pv::TDV::createNew(path(), kPassword, &st);
        if (!dv) throw std::runtime_error("cannot create the container: " + st.message());
        // Folders first, each followed by its own sub-folders, as imports make them.
        std::vector<int> folders;
        for (int t = 0; t < kTopFolders && st.ok(); ++t) {
            int top = -1;
            st = dv->addFolder(-1, "Topic " + std::to_string(t), &top);
            folders.push_back(top);
            for (int s = 0; s < kSubFolders && st.ok(); ++s) {
                int sub = -1;
                st = dv->addFolder(top, "Sub " + std::to_string(s), &sub);
                folders.push_back(sub);
                const int subNumber = t * kSubFolders + s;
                for (int d = 0; subNumber < kDeepParents && d < kDeepFolders && st.ok(); ++d) {
                    int deep = -1;
                    st = dv->addFolder(sub, "Part " + std::to_string(d), &deep);
                    folders.push_back(deep);
                }
            }
        }
        const std::vector<std::string> noCompanions;
        for (int i = 0; st.ok() && dv->directory().count() < kEntries; ++i) {
            pv::TDV::AddFileArgs args;
            args.folder = folders[static_cast<std::size_t>(i) % folders.size()];
            args.sourcePath = source.string();
            args.storedName = "page" + std::to_string(i) + ".htm";
            args.createdDate = args.modifiedDate = args.accessedDate = "20250101";
            args.companionFiles = &noCompanions;
            st = dv->addFile(args);
        }
        if (st.ok()) st = dv->flush();
        if (!st.ok()) throw std::runtime_error("cannot fill the container: " + st.message());
    }
    ~Container() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string path() const { return (root_ / "tree.wp").string(); }

private:
    fs::path root_;
};

Container* gContainer = nullptr;

std::unique_ptr<pv::TDV> openContainer(benchmark::State& state) {
    pv::Status st;
    auto dv = pv::TDV::openExisting(gContainer->path(), kPassword, &st);
    if (!dv) state.SkipWithError(st.message().c_str());
    return dv;
}

// Drawn pictures of the tree's size, so that painting the rows costs what it does
// with the skin's pictures.
QIcon picture(Qt::GlobalColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

pv::TreePictures pictures() {
    return {picture(Qt::darkYellow), picture(Qt::yellow)};
}

// What the main window does with the tree after opening a container.
void showTree(QTreeWidget& tree, const pv::TDV& dv, const pv::TreePictures& pics) {
    pv::loadFolderTree(&tree, dv.directory(), QStringLiteral("tree.wp"), pics);
    pv::expandTree(&tree, 2);
    tree.show();
    QCoreApplication::processEvents();
}

std::unique_ptr<QTreeWidget> newTree() {
    auto tree = std::make_unique<QTreeWidget>();
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->resize(300, 600);
    return tree;
}

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        auto dv = openContainer(state);
        if (!dv) break;
        benchmark::DoNotOptimize(dv->directory().count());
        dv.reset();
    }
}
BENCHMARK(BM_Open)->Name("Tree/Open")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OpenTree(benchmark::State& state) {
    const pv::TreePictures pics = pictures();
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = newTree();
        state.ResumeTiming();
        auto dv = openContainer(state);
        if (!dv) break;
        showTree(*tree, *dv, pics);
        dv.reset();
        state.PauseTiming();
        if (tree->topLevelItemCount() != 1 || tree->topLevelItem(0)->childCount() != kTopFolders) {
            state.SkipWithError("the tree does not show the top-level folders");
        }
        tree.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTree)->Name("Tree/OpenTree")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TreeOnly(benchmark::State& state) {
    const pv::TreePictures pics = pictures();
    auto dv = openContainer(state);
    if (!dv) return;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = newTree();
        state.ResumeTiming();
        showTree(*tree, *dv, pics);
        state.PauseTiming();
        tree.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeOnly)->Name("Tree/TreeOnly")->UseRealTime()->Unit(benchmark::kMillisecond);

// The console output, plus the best milliseconds per iteration of each benchmark.
class TreeReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so logs stay plain text.
    TreeReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const double ms = run.real_accumulated_time * 1e3 / static_cast<double>(run.iterations);
            auto [it, fresh] = best_.emplace(run.run_name.function_name, ms);
            if (!fresh) it->second = std::min(it->second, ms);
        }
    }

    // "tree N entries F folders: open X ms, open+tree Y ms (tree alone Z ms); ratio R";
    // false when a run is missing.
    bool printSummary() const {
        auto open = best_.find("Tree/Open"), both = best_.find("Tree/OpenTree"),
             alone = best_.find("Tree/TreeOnly");
        if (open == best_.end() || both == best_.end() || alone == best_.end()) {
            std::printf("tree: missing, a run failed or was filtered out\n");
            return false;
        }
        std::printf(
            "tree %d entries %d folders: open %.1f ms, open+tree %.1f ms (tree alone %.1f ms); "
            "ratio %.2f\n",
            kEntries, kFolders, open->second, both->second, alone->second,
            both->second / open->second);
        return true;
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char name[] = "bench_tree";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    Container container;
    gContainer = &container;
    TreeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gContainer = nullptr;
    return reporter.printSummary() ? 0 : 1;
}
