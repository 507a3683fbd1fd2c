/*
 * Gives tests a private folder that lives as long as one object, and helpers that act on whole
 * files by path. Content goes to disk and back as raw bytes, and generated content depends on
 * nothing but its length and seed. The patch and cut helpers damage a file that is already on
 * disk, while the snapshot reads a tree back through readFile to compare it before and after.
 */
#include "test_util.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace pvtest {

ScratchDir::ScratchDir() {
    // mkdtemp replaces the six X's in place, so it needs a writable string of our own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pagevault-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        // Seed 0 starts x at 1, so the first step gives 0x41C67EA6 and the first byte is 0xC6.
        // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

void patchBytes(const std::string& path, std::uint64_t offset, const std::string& bytes) {
    // Opening for both reading and writing keeps the bytes around the patch, and it fails on a
    // missing file instead of creating one.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot patch " + path);
}

void patchU32(const std::string& path, std::uint64_t offset, std::uint32_t v) {
    std::string b(4, '\0');
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    patchBytes(path, offset, b);
}

void cutFile(const std::string& path, std::uint64_t length) {
    std::filesystem::resize_file(path, length);
}

std::vector<std::string> snapshotTree(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string bytes = readFile(e.path().string());
        // std::hash is stable within one run of the program, so compare snapshots in the same run
        // and don't store them.
        out.push_back(std::filesystem::relative(e.path(), root).string() + ": " +
                      std::to_string(bytes.size()) + " bytes, " +
                      std::to_string(std::hash<std::string>{}(bytes)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pvtest
