// bench_make: builds the inputs of the benchmarks quickly.
//
//   bench_make tree DIR PAGES      a disk tree DIR/site of PAGES small pages in 100
//                                  sub-folders, most with a companion folder
//   bench_make entries OUT N       a new container of exactly N entries: a folder,
//                                  then 255 small files in it, and so on
//   bench_make gaps OUT TREE       a new container holding the folder TREE imported,
//                                  with every second sub-folder of it removed again
//
// Containers are created new (an existing OUT is refused); the password is the
// first line of standard input.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "store/dv.h"
#include "store/transfer.h"

namespace {

namespace fs = std::filesystem;

// Exit status 2 marks a wrong call, against 1 for work that failed. The makers also return it when
// a number is out of range, before they touch the disk or read the password.
int usage() {
    std::cerr << "usage: bench_make tree DIR PAGES\n"
                 "       bench_make entries OUT N\n"
                 "       bench_make gaps OUT TREE\n"
                 "(containers take their password from the first line of standard input)\n";
    return 2;
}

// Returns the exit status, so a caller can report and leave in one statement; st must still hold
// the error of the step that failed.
int failed(const std::string& what, const pv::Status& st) {
    std::cerr << "bench_make: " << what << ": " << st.message() << '\n';
    return 1;
}

// A small deterministic generator, so every run builds the same bytes.
struct Rng {
    // Must not start at 0: shifts and exclusive-ors of 0 give 0 again, so every draw would be 0.
    std::uint64_t s;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
    // Gives 0 to n - 1; n must not be 0, since the remainder would be undefined.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// The result is exactly size bytes. For 1024 the loop stops at 1004 bytes or a little more and the
// closing tags add 19: a stop at 1004 gives 1023 and resize adds one newline, a stop at 1010 gives
// 1029 and the last 5 bytes are cut off.
std::string htmlText(Rng& rng, std::size_t size, const std::string& title) {
    static const char* const words[] = {"archive", "page",   "saved", "travel", "notes",  "river",
                                        "museum",  "street", "train", "market", "garden", "bridge",
                                        "recipe",  "coffee", "north", "window", "letter", "summer"};
    std::string s = "<html><head><title>" + title +
                    "</title><link rel=\"stylesheet\" href=\"style.css\"></head><body>\n<p>";
    while (s.size() + 20 < size) {
        s += words[rng.below(sizeof words / sizeof *words)];
        s += rng.below(12) == 0 ? ".</p>\n<p>" : " ";
    }
    s += "</p></body></html>\n";
    s.resize(size, '\n');
    return s;
}

std::string binaryBytes(Rng& rng, std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng.next());
    return s;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Takes one line only; at the end of input it gives an empty password rather than an error.
std::string readPassword() {
    std::string line;
    std::getline(std::cin, line);
    return line;
}

// DIR/site/sNNN/pageNNNNN.htm, 2-6 KB each; three pages in four have a companion
// folder pageNNNNN.files with one to three files (style.css, img/x.gif, img/logo.png).
int makeTree(const std::string& dir, long pages) {
    // An argument that does not start with a number arrives here as 0 from atol and is refused
    // too.
    if (pages < 1) return usage();
    const int folders = 100;
    const fs::path root = fs::path(dir) / "site";
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        std::cerr << "bench_make: cannot create " << root << ": " << ec.message() << '\n';
        return 1;
    }
    // All bytes of the tree follow from this seed and the order of the draws, so a draw added or
    // moved changes the files written after it.
    Rng rng{0x9E3779B97F4A7C15ull};
    long files = 0;
    std::uint64_t bytes = 0;
    // All 100 sub-folders are made even for fewer pages; the page loop writes into them without
    // creating them.
    for (int f = 0; f < folders; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "s%03d", f);
        fs::create_directories(root / name);
    }
    for (long i = 0; i < pages; ++i) {
        // Pages are dealt out in turn: page 250 becomes s050/page00250.htm. Numbers above 99999
        // just get wider, and even 19 digits with "page" and ".files" around them fit in 32 bytes.
        char folder[16], page[32], companions[32];
        std::snprintf(folder, sizeof folder, "s%03ld", i % folders);
        std::snprintf(page, sizeof page, "page%05ld.htm", i);
        std::snprintf(companions, sizeof companions, "page%05ld.files", i);
        const fs::path at = root / folder;
        const std::string html = htmlText(rng, 2048 + rng.below(4097), page);
        bool ok = writeFile(at / page, html);
        ++files;
        bytes += html.size();
        // 100 is a multiple of 4, so the pages of one sub-folder all have the same number of
        // companions: none in s000, one each in s001, three each in s003.
        const int extra = static_cast<int>(i % 4);  // 0 to 3 companion files
        if (extra > 0) {
            const fs::path c = at / companions;
            // Making img also makes the companion folder above it, so one call is enough in both
            // cases.
            fs::create_directories(extra > 1 ? c / "img" : c);
            std::string css = "body { font-family: serif; margin: " + std::to_string(i % 40) + "px; }\n";
            css += htmlText(rng, 200 + rng.below(1800), "css");
            // After a failed write the && skips the later ones. The counts still go up, but the
            // run ends below before they are printed.
            ok = ok && writeFile(c / "style.css", css);
            bytes += css.size();
            ++files;
            if (extra > 1) {
                std::string gif = "GIF89a" + binaryBytes(rng, 100 + rng.below(900));
                ok = ok && writeFile(c / "img" / "x.gif", gif);
                bytes += gif.size();
                ++files;
            }
            if (extra > 2) {
                std::string png = "\x89PNG\r\n" + binaryBytes(rng, 300 + rng.below(1700));
                ok = ok && writeFile(c / "img" / "logo.png", png);
                bytes += png.size();
                ++files;
            }
        }
        if (!ok) {
            std::cerr << "bench_make: cannot write below " << at << '\n';
            return 1;
        }
    }
    std::cout << "tree " << root.string() << ": " << pages << " pages, " << files << " files, " << bytes
              << " bytes\n";
    return 0;
}

// The password is read here, so after the arguments have been checked. A null result means
// failure, with the reason in st.
std::unique_ptr<pv::TDV> createContainer(const std::string& path, pv::Status* st) {
    return pv::TDV::createNew(path, readPassword(), st);
}

int report(const std::string& path, pv::TDV& dv) {
    // Flushed first, so that the sizes and gaps printed are those of the saved container.
    pv::Status st = dv.flush();
    if (!st.ok()) return failed("cannot save " + path, st);
    std::cout << "container " << path << ": " << dv.directory().count() << " entries, " << dv.fileSize()
              << " bytes, " << dv.gapBytes() << " bytes in gaps\n";
    return 0;
}

int makeEntries(const std::string& out, long n) {
    if (n < 1 || n > static_cast<long>(pv::format::kMaxEntries)) return usage();
    pv::Status st;
    auto dv = createContainer(out, &st);
    if (!dv) return failed("cannot create " + out, st);
    // One small source page; each entry stores it under its own name.
    const std::string source = out + ".source.htm";
    Rng rng{42};
    if (!writeFile(source, htmlText(rng, 1024, "entry"))) {
        std::cerr << "bench_make: cannot write " << source << '\n';
        return 1;
    }
    int folder = -1;
    // A failed step ends the loop with its error still in st. Entry 0 is a folder, so the index is
    // set before the first file needs it.
    for (long i = 0; i < n && st.ok(); ++i) {
        // The folder is an entry itself: with n = 1000, entries 0, 256, 512 and 768 are folders
        // and the other 996 are files. With n = 257 the last folder stays empty.
        if (i % 256 == 0) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03ld", i / 256);
            st = dv->addFolder(-1, name, &folder);
        } else {
            pv::TDV::AddFileArgs args;
            args.folder = folder;
            args.sourcePath = source;
            char name[24];
            std::snprintf(name, sizeof name, "p%05ld.htm", i);
            args.storedName = name;
            args.createdDate = args.modifiedDate = args.accessedDate = "20250101";
            st = dv->addFile(args);
        }
    }
    // Done before the status is looked at, so the source file goes whether or not the filling
    // worked.
    std::remove(source.c_str());
    if (!st.ok()) return failed("cannot fill " + out, st);
    return report(out, *dv);
}

int makeGaps(const std::string& out, const std::string& tree) {
    pv::Status st;
    auto dv = createContainer(out, &st);
    if (!dv) return failed("cannot create " + out, st);
    pv::ImportReport imported;
    st = pv::importDirectory(*dv, tree, -1, &imported);
    if (!st.ok()) return failed("cannot import " + tree, st);
    const std::string top = dv->directory().nameAt(imported.folderIndex);
    std::vector<std::string> subFolders;
    for (int i = 0; i < dv->directory().count(); ++i) {
        const pv::TDVDirectoryItem& e = dv->directory().items(i);
        const std::string name = e.getName();
        // Takes direct sub-folders only. With "site" as top, "site/s001" passes,
        // "site/s001/page00001.files" has a second slash, and "site2/a" starts differently.
        if (e.isFolder() && name.size() > top.size() + 1 && name.compare(0, top.size() + 1, top + "/") == 0 &&
            name.find('/', top.size() + 1) == std::string::npos) {
            subFolders.push_back(name);
        }
    }
    // Sorted, so which sub-folders go depends on their names and not on the order of the
    // directory.
    std::sort(subFolders.begin(), subFolders.end());
    // The list holds names, and each is looked up just before its deletion, so earlier deletions
    // may move entries. Of five sub-folders, numbers 0, 2 and 4 go: the 3 that (5 + 1) / 2 prints
    // below.
    for (std::size_t k = 0; k < subFolders.size(); k += 2) {
        dv->deleteEntry(dv->directory().indexOfFolder(subFolders[k]));
    }
    std::cout << "imported " << imported.stored.size() << " pages, removed "
              << (subFolders.size() + 1) / 2 << " of " << subFolders.size() << " sub-folders\n";
    return report(out, *dv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string what = argv[1];
    if (what == "tree") return makeTree(argv[2], std::atol(argv[3]));
    if (what == "entries") return makeEntries(argv[2], std::atol(argv[3]));
    if (what == "gaps") return makeGaps(argv[2], argv[3]);
    return usage();
}
