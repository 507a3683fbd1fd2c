// The page index against grep over the same pages on disk: building it from
// scratch, a query with a current index, and the update after one added page.
//
//   bench_search DIR [PAGES]    (DIR: an empty scratch folder; PAGES: 10000)
//
// Writes PAGES generated pages as saved from web sites (English and Chinese,
// a tenth in GBK, 25-60 KB) into DIR/saved, stores the same files in
// DIR/saved.wp, and prints one line per measurement: the index's figure,
// grep's, their ratio and the goal. A fifth as many pages of text only show
// the index's worst case.

#include "services/search/page_index.h"
#include "services/search/page_text.h"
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

// The clock is steady, so a change of the system time during a run cannot distort a figure.
double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The queries in main count on river, mountain, castle, train and station being here. "needle"
// must stay out, as it would then turn up in the text of pages that are not meant to hold it.
const char* const kEnglish[] = {
    "river",     "mountain", "train",   "station", "ticket",  "museum",      "garden",
    "coffee",    "market",   "bridge",  "castle",  "harbour", "island",      "forest",
    "village",   "summer",   "winter",  "walking", "running", "photographs", "travelling",
    "cathedral", "painting", "library", "evening", "morning", "breakfast",   "journey",
    "history",   "weather",  "the",     "and",     "of",      "to",          "in"};
// 北京, 博物馆 and 山 are queried in main; 针叶 is left to the pages it is planted in.
const char* const kChinese[] = {"北京", "上海", "旅游", "天气", "火车", "博物馆", "城市",
                                "公园", "早餐", "历史", "山",   "河",   "的",     "了",
                                "我们", "今天", "美丽", "风景", "照片", "朋友"};

// Converts a whole page, markup included; ASCII characters keep their bytes in GBK, so the tags
// remain readable.
std::string gbk(const std::string& utf8) {
    return pv::TextCodec::make(pv::canonicalCodePage("GBK"))->encodeLossy(utf8);
}

// English words are parted by spaces, Chinese ones run together as in real text, so nothing in a
// Chinese run marks where a word ends. A count of 0 gives an empty string.
std::string words(std::mt19937& rng, bool chinese, int count) {
    std::uniform_int_distribution<int> en(0, std::size(kEnglish) - 1);
    std::uniform_int_distribution<int> zh(0, std::size(kChinese) - 1);
    std::string out;
    for (int w = 0; w < count; ++w) {
        if (chinese) {
            out += kChinese[zh(rng)];
        } else {
            if (w > 0) out += ' ';
            out += kEnglish[en(rng)];
        }
    }
    return out;
}

// A page as saved from a web site: a head of styles and scripts, navigation,
// an article of 2-9 KB of text with links and a picture, a side bar, a footer
// and more scripts; 25-60 KB, about a sixth of it text a reader sees.
std::string savedPage(std::mt19937& rng, int n, bool chinese) {
    // The lower bound matters: with at least 6 paragraphs, numbers 1 and 2 below exist in every
    // page, so no page misses its figure or its planted words.
    std::uniform_int_distribution<int> paragraphs(6, 24);
    std::uniform_int_distribution<int> scriptKb(6, 20);
    std::uniform_int_distribution<int> hex(0, 15);
    // Random hex digits for names, colours and addresses, so that the repeated markup differs from
    // line to line and from page to page.
    auto token = [&](int length) {
        std::string t;
        for (int i = 0; i < length; ++i) t += "0123456789abcdef"[hex(rng)];
        return t;
    };
    // The plain <head> tag must stay as it is, because makePage looks for it to insert the
    // charset.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head>\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + words(rng, chinese, 6) + " - Page " + std::to_string(n) + "</title>\n";
    for (int i = 0; i < 4; ++i) {
        html += "<link rel=\"stylesheet\" href=\"p" + std::to_string(n) + ".files/" + token(8) +
                ".css\" type=\"text/css\" media=\"all\">\n";
    }
    html += "<style>\n";
    for (int i = 0; i < 40; ++i) {
        html += ".c" + token(6) + " .item-" + token(4) + " > a:hover { color: #" + token(6) +
                "; margin: 0 4px 0 2px; padding: 3px; "
                "font-family: Helvetica, Arial, sans-serif; }\n";
    }
    html +=
        "</style>\n<script type=\"text/javascript\">\nwindow.dataLayer = window.dataLayer || [];\n";
    const int kb = scriptKb(rng);
    // The limit covers the page so far, not the script alone. The styles and links before it take
    // about 5.7 KB, so even the smallest draw, 6 * 1024 = 6144 bytes, leaves room for at least one
    // push. Every saved page thus has "needle" in its script, where grep finds it although a
    // reader would not see it.
    while (static_cast<int>(html.size()) < kb * 1024) {
        html += "  dataLayer.push({'event': 'view', 'id': '" + token(32) +
                "', 'section': 'needle', 'ts': " + std::to_string(rng()) +
                "}); if (a && a.b) { c(\"" + token(16) + "\"); }\n";
    }
    html += "</script>\n</head>\n<body class=\"page page-" + token(6) +
            " layout-wide\">\n<header class=\"site-header\"><nav class=\"main-nav\"><ul>\n";
    for (int i = 0; i < 30; ++i) {
        html += "<li class=\"nav-item nav-item-" + std::to_string(i) +
                "\"><a class=\"nav-link\" href=\"https://www.example.com/section/" + token(10) +
                "/index.html?ref=nav&amp;utm_source=" + token(6) + "\">" + words(rng, chinese, 1) +
                "</a></li>\n";
    }
    html += "</ul></nav></header>\n<main id=\"content\" role=\"main\"><article class=\"story\">\n";
    html += "<h1 class=\"headline\">" + words(rng, chinese, 8) + "</h1>\n";
    // n % 9 + 1 is 1 to 9, so the day after the fixed 0 always has one digit: page 17 gets
    // 2024-05-09.
    html += "<div class=\"byline\"><span class=\"author\">" + words(rng, chinese, 2) +
            "</span> <time datetime=\"2024-05-0" + std::to_string(n % 9 + 1) +
            "T10:00:00Z\">May 2024</time></div>\n";
    const int count = paragraphs(rng);
    for (int p = 0; p < count; ++p) {
        html += "<p class=\"para\">" + words(rng, chinese, 30) +
                " <a href=\"https://www.example.com/" + token(12) +
                "\" class=\"inline-link\" rel=\"noopener\">" + words(rng, chinese, 3) +
                "</a> <strong>" + words(rng, chinese, 2) + "</strong> " + words(rng, chinese, 25);
        // One page in a hundred carries the planted words in its visible text: 7, 107, 207 and so
        // on, 100 of 10000 pages. Page 107 is English and 207 Chinese; none is in GBK, as their
        // numbers do not end in 0.
        if (n % 100 == 7 && p == 1) html += " needle 针叶";
        html += "</p>\n";
        if (p == 2) {
            html += "<figure class=\"figure\"><img src=\"p" + std::to_string(n) + ".files/" +
                    token(12) + ".jpg\" alt=\"" + words(rng, chinese, 4) +
                    "\" width=\"640\" height=\"480\" loading=\"lazy\"><figcaption>" +
                    words(rng, chinese, 8) + "</figcaption></figure>\n";
        }
    }
    html += "</article>\n<aside class=\"sidebar\"><h2>Related</h2><ul>\n";
    for (int i = 0; i < 12; ++i) {
        html += "<li class=\"related\"><a href=\"https://www.example.com/story/" + token(16) +
                "\" data-track=\"" + token(8) + "\">" + words(rng, chinese, 6) + "</a></li>\n";
    }
    html += "</ul></aside></main>\n<footer class=\"site-footer\"><p>Copyright 2024 " +
            words(rng, chinese, 3) + "</p></footer>\n<script>\n";
    for (int i = 0; i < 40; ++i) {
        html += "(function(w,d){var s=d.createElement('script');s.async=true;s.src='https://cdn." +
                token(8) + ".example/" + token(20) +
                ".js';d.head.appendChild(s);})(window,document);\n";
    }
    html += "</script>\n</body></html>\n";
    return html;
}

// A page of text only, 4-12 KB: the worst case for the index, whose work
// grows with the words of a page while parsing grows with its bytes.
std::string textPage(std::mt19937& rng, int n, bool chinese) {
    std::uniform_int_distribution<int> size(4000, 12000);
    std::string body;
    const int target = size(rng);
    // Whole paragraphs are added until the drawn size is reached, so a page can end up to one
    // paragraph above it.
    while (static_cast<int>(body.size()) < target) {
        body += "<p>" + words(rng, chinese, 40);
        // Here each paragraph of the chosen pages gets the planted words, not just one as in
        // savedPage.
        if (n % 100 == 7) body += " needle 针叶 ";
        body += "</p>\n";
    }
    return "<html><head><title>Page " + std::to_string(n) + "</title></head><body>" + body +
           "</body></html>";
}

// A tenth of the pages are in GBK and a third in Chinese, each declaring its charset.
std::string makePage(std::mt19937& rng, int n, bool textOnly) {
    // The two choices are independent: page 3 is Chinese in UTF-8, page 10 English in GBK, and
    // page 30 Chinese in GBK.
    const bool chinese = n % 3 == 0;
    const bool inGbk = n % 10 == 0;
    std::string html = textOnly ? textPage(rng, n, chinese) : savedPage(rng, n, chinese);
    const std::string meta = std::string("<meta charset=\"") + (inGbk ? "gbk" : "utf-8") + "\">";
    // The 6 is the length of "<head>", which puts the charset ahead of the title. Both page
    // builders must emit that tag: if it were absent, find would give npos and the sum would wrap
    // to a small, meaningless offset.
    html.insert(html.find("<head>") + 6, meta);
    // Encoding comes last, so the declared charset and the bytes of the whole page agree.
    return inGbk ? gbk(html) : html;
}

// The time includes starting the shell and the command, not only the reading of files.
double commandSeconds(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        // grep -l exits 1 when nothing is found; the time still counts.
    }
    return seconds(start);
}

// The ratio is ours over theirs whatever the unit, so above 1 is better for MB/s and below 1 for
// ms: 5 ms against 200 ms prints 0.03. With theirs 0 it prints 0.00. The goal is only printed;
// missing it does not change the exit status.
void line(const char* what, double ours, const char* unit, double theirs, const char* tool,
          const char* goal) {
    std::printf("%-44s %10.3f %-5s %10.3f %-5s %-14s ratio %7.2f  goal %s\n", what, ours, unit,
                theirs, unit, tool, theirs > 0 ? ours / theirs : 0.0, goal);
}

struct Filled {
    // Null when filling failed; the sizes are then 0 and mean nothing.
    std::unique_ptr<pv::TDV> dv;
    // In millions of bytes, counted after encoding, so as the files lie on disk.
    double htmlMb = 0;
    double textMb = 0;  // what a reader sees of the pages
};

// Writes pages into DIR/NAME and stores the same files in DIR/NAME.wp.
Filled fill(const std::string& dir, const std::string& name, int pages, bool textOnly) {
    Filled out;
    const std::string tree = dir + "/" + name;
    pv::Status st;
    out.dv = pv::TDV::createNew(dir + "/" + name + ".wp", "pw", &st);
    if (!out.dv) {
        std::fprintf(stderr, "bench_search: cannot create %s.wp in %s\n", name.c_str(),
                     dir.c_str());
        return {};
    }
    // The seed is fixed and one generator runs through all pages, so a page depends on the draws
    // of those before it. The standard leaves the distributions' method open, so another library
    // may give other pages.
    std::mt19937 rng(42);
    std::uint64_t bytes = 0;
    std::uint64_t text = 0;
    for (int n = 0; n < pages; ++n) {
        // Page 1234 goes to f34/p1234.htm. All pages with planted words therefore lie in f7.
        const std::string folder = "f" + std::to_string(n % 100);
        std::filesystem::create_directories(tree + "/" + folder);
        const std::string path = tree + "/" + folder + "/p" + std::to_string(n) + ".htm";
        const std::string html = makePage(rng, n, textOnly);
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before addFile gets its path.
        std::ofstream(path, std::ios::binary) << html;
        bytes += html.size();
        // Extracted only to add up the visible text for textMb; this happens during filling and is
        // part of no measurement.
        const pv::search::PageText words = pv::search::extractPageText(html);
        text += words.title.size() + words.body.size();
        int index = -1;
        // Asked for each page; from the second page of a folder on, the path already exists.
        if (!out.dv->ensureFolderPath(-1, folder + "/", &index).ok()) return {};
        pv::TDV::AddFileArgs args;
        args.folder = index;
        args.sourcePath = path;
        if (!out.dv->addFile(args).ok()) return {};
    }
    if (!out.dv->flush().ok()) return {};
    out.htmlMb = static_cast<double>(bytes) / 1e6;
    out.textMb = static_cast<double>(text) / 1e6;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search DIR [PAGES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int pages = argc > 2 ? std::atoi(argv[2]) : 10000;
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) {
        std::fprintf(stderr, "bench_search: cannot make %s: %s\n", dir.c_str(),
                     made.message().c_str());
        return 1;
    }
    // Must come before defaultIndexRoot is called, so that a root taken from this variable lies in
    // the scratch folder. The 1 replaces a value already set.
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    const std::string root = pv::search::defaultIndexRoot();

    Filled saved = fill(dir, "saved", pages, false);
    if (!saved.dv) return 1;
    // Refers to the container owned by saved, which therefore has to live as long as the index
    // work on it.
    pv::TDV& dv = *saved.dv;
    std::printf("%d saved pages, %.1f MB of HTML, %.1f MB of it text\n", pages, saved.htmlMb,
                saved.textMb);
    const std::string tree = dir + "/saved";

    std::unique_ptr<pv::search::PageIndex> index;
    auto start = Clock::now();
    // The figure covers opening and filling the index; in an empty scratch folder there is no
    // earlier index to build on. The update runs only if the opening worked.
    if (!pv::search::PageIndex::open(dv, root, &index).ok() || !index->update(dv).ok()) return 1;
    const double build = seconds(start);
    // With -c grep counts the matching lines of each file and so reads it to the end, which makes
    // it comparable with indexing every page.
    const double grepAll = commandSeconds("grep -r -c needle " + tree + " >/dev/null");
    // Both rates divide the same HTML size by the time taken, so the ratio is simply grep's time
    // over the build's.
    line("build from scratch (MB of HTML/s)", saved.htmlMb / build, "MB/s", saved.htmlMb / grepAll,
         "grep -r", ">= 20 MB/s");

    const std::vector<std::string> queries = {
        "needle", "castle", "北京", "博物馆", "针叶", "\"river mountain\"", "train station", "山"};
    std::vector<double> ours;
    std::vector<double> theirs;
    // Five rounds of eight queries give 40 timings in milliseconds.
    for (int round = 0; round < 5; ++round) {
        for (const std::string& q : queries) {
            std::vector<pv::search::Hit> hits;
            start = Clock::now();
            if (!index->search(dv, q, 20, &hits).ok()) return 1;
            ours.push_back(seconds(start) * 1000);
        }
    }
    // Each word is timed once. With -l grep can leave a file at the first match, and the UTF-8
    // bytes of 北京 do not match the pages in GBK.
    for (const char* word : {"needle", "castle", "北京"}) {
        theirs.push_back(
            commandSeconds(std::string("grep -ril '") + word + "' " + tree + " >/dev/null") * 1000);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    // Sorting above makes the middle element the median: of 40 timings number 20 counted from 0,
    // the upper of the two middle ones, and of grep's three number 1.
    line("query, current index, median (ms)", ours[ours.size() / 2], "ms",
         theirs[theirs.size() / 2], "grep -ril", "< 50 ms, 20x");

    // Lies beside the saved folder, not in it, and holds a word that the generated pages lack.
    const std::string extra = dir + "/added.htm";
    std::ofstream(extra) << "<p>one added page about zeppelins</p>";
    pv::TDV::AddFileArgs args;
    args.sourcePath = extra;
    if (!dv.addFile(args).ok()) return 1;
    pv::search::UpdateReport report;
    // The clock starts after the page is stored, so only the index's own update is timed.
    start = Clock::now();
    if (!index->update(dv, {}, &report).ok()) return 1;
    // There is no grep counterpart, so 0 is passed and the ratio column shows 0.00.
    line("update after one added page (ms)", seconds(start) * 1000, "ms", 0, "-", "< 200 ms");
    // Lets go of the first container's index before the same pointer and root serve the second
    // one.
    index.reset();

    // The worst case: pages of text only, a fifth as many.
    Filled dense = fill(dir, "text", std::max(1, pages / 5), true);
    if (!dense.dv) return 1;
    start = Clock::now();
    if (!pv::search::PageIndex::open(*dense.dv, root, &index).ok() ||
        !index->update(*dense.dv).ok()) {
        return 1;
    }
    const double denseBuild = seconds(start);
    const double grepDense = commandSeconds("grep -r -c needle " + dir + "/text >/dev/null");
    // This case has no goal; the last column says so.
    line("build, pages of text only (MB of HTML/s)", dense.htmlMb / denseBuild, "MB/s",
         dense.htmlMb / grepDense, "grep -r", "information");

    rusage usage{};
    // Covers this process from its start, page generation and both containers included, but not
    // the grep runs, which are child processes. Linux gives the value in KiB, hence the division
    // by 1024.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident size of the whole run: %ld MiB\n", usage.ru_maxrss / 1024);
    return 0;
}
