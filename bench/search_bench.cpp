// The page index against grep over the same pages on disk: building it from
// scratch, a query with a current index, and the update after one added page.
//
//   bench_search DIR [PAGES]    (DIR: an empty scratch folder; PAGES: 10000)
//
// Writes PAGES generated pages (English and Chinese, a tenth in GBK, 4-12 KB)
// into DIR/tree, stores the same files in DIR/c.wp, and prints one line per
// measurement: the index's figure, grep's, their ratio and the goal.

#include "services/search/page_index.h"
#include "store/codepage.h"
#include "store/dv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

const char* const kEnglish[] = {
    "river",     "mountain", "train",   "station", "ticket",  "museum",      "garden",
    "coffee",    "market",   "bridge",  "castle",  "harbour", "island",      "forest",
    "village",   "summer",   "winter",  "walking", "running", "photographs", "travelling",
    "cathedral", "painting", "library", "evening", "morning", "breakfast",   "journey",
    "history",   "weather",  "the",     "and",     "of",      "to",          "in"};
const char* const kChinese[] = {"北京", "上海", "旅游", "天气", "火车", "博物馆", "城市",
                                "公园", "早餐", "历史", "山",   "河",   "的",     "了",
                                "我们", "今天", "美丽", "风景", "照片", "朋友"};

std::string gbk(const std::string& utf8) {
    return pv::TextCodec::make(pv::canonicalCodePage("GBK"))->encodeLossy(utf8);
}

std::string makePage(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> size(4000, 12000);
    std::uniform_int_distribution<int> en(0, std::size(kEnglish) - 1);
    std::uniform_int_distribution<int> zh(0, std::size(kChinese) - 1);
    const bool chinese = n % 3 == 0;
    const bool inGbk = n % 10 == 0;
    std::string body;
    const int target = size(rng);
    while (static_cast<int>(body.size()) < target) {
        body += "<p>";
        for (int w = 0; w < 40; ++w) {
            if (chinese) {
                body += kChinese[zh(rng)];
            } else {
                body += kEnglish[en(rng)];
                body += ' ';
            }
        }
        if (n % 100 == 7) body += " needle 针叶 ";
        body += "</p>\n<script>var tracker = 'needle';</script>\n";
    }
    std::string html = std::string("<html><head><meta charset=\"") + (inGbk ? "gbk" : "utf-8") +
                       "\"><title>Page " + std::to_string(n) + "</title></head><body>" + body +
                       "</body></html>";
    return inGbk ? gbk(html) : html;
}

double commandSeconds(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        // grep -l exits 1 when nothing is found; the time still counts.
    }
    return seconds(start);
}

void line(const char* what, double ours, const char* unit, double theirs, const char* tool,
          const char* goal) {
    std::printf("%-44s %10.3f %-5s %10.3f %-5s %-14s ratio %7.2f  goal %s\n", what, ours, unit,
                theirs, unit, tool, theirs > 0 ? ours / theirs : 0.0, goal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search DIR [PAGES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int pages = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::string tree = dir + "/tree";
    std::filesystem::create_directories(tree);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);

    pv::Status st;
    auto dv = pv::TDV::createNew(dir + "/c.wp", "pw", &st);
    if (!dv) return 1;
    std::mt19937 rng(42);
    std::uint64_t bytes = 0;
    for (int n = 0; n < pages; ++n) {
        const std::string folder = "f" + std::to_string(n % 100);
        std::filesystem::create_directories(tree + "/" + folder);
        const std::string path = tree + "/" + folder + "/p" + std::to_string(n) + ".htm";
        const std::string html = makePage(rng, n);
        std::ofstream(path, std::ios::binary) << html;
        bytes += html.size();
        int index = -1;
        if (!dv->ensureFolderPath(-1, folder + "/", &index).ok()) return 1;
        pv::TDV::AddFileArgs args;
        args.folder = index;
        args.sourcePath = path;
        if (!dv->addFile(args).ok()) return 1;
    }
    if (!dv->flush().ok()) return 1;
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%d pages, %.1f MB of HTML\n", pages, mb);

    const std::string root = pv::search::defaultIndexRoot();
    std::unique_ptr<pv::search::PageIndex> index;
    auto start = Clock::now();
    if (!pv::search::PageIndex::open(*dv, root, &index).ok() || !index->update(*dv).ok()) return 1;
    const double build = seconds(start);
    const double grepAll = commandSeconds("grep -r -c needle " + tree + " >/dev/null");
    line("build from scratch (MB/s)", mb / build, "MB/s", mb / grepAll, "grep -r", ">= 20 MB/s");

    const std::vector<std::string> queries = {
        "needle", "castle", "北京", "博物馆", "针叶", "\"river mountain\"", "train station", "山"};
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < 5; ++round) {
        for (const std::string& q : queries) {
            std::vector<pv::search::Hit> hits;
            start = Clock::now();
            if (!index->search(*dv, q, 20, &hits).ok()) return 1;
            ours.push_back(seconds(start) * 1000);
        }
    }
    for (const char* word : {"needle", "castle", "北京"}) {
        theirs.push_back(
            commandSeconds(std::string("grep -ril '") + word + "' " + tree + " >/dev/null") * 1000);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    line("query, current index, median (ms)", ours[ours.size() / 2], "ms",
         theirs[theirs.size() / 2], "grep -ril", "< 50 ms, 20x");

    const std::string extra = dir + "/added.htm";
    std::ofstream(extra) << "<p>one added page about zeppelins</p>";
    pv::TDV::AddFileArgs args;
    args.sourcePath = extra;
    if (!dv->addFile(args).ok()) return 1;
    pv::search::UpdateReport report;
    start = Clock::now();
    if (!index->update(*dv, {}, &report).ok()) return 1;
    line("update after one added page (ms)", seconds(start) * 1000, "ms", 0, "-", "< 200 ms");

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident size of the whole run: %ld MiB\n", usage.ru_maxrss / 1024);
    return 0;
}
