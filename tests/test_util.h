#pragma once
// Scratch folders and small file helpers shared by the tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pvtest {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// A file of n bytes whose content depends on seed.
std::string pattern(std::size_t n, unsigned seed);

// Corruption helpers for broken-container fixtures.
void patchU32(const std::string& path, std::uint64_t offset, std::uint32_t value);
void patchBytes(const std::string& path, std::uint64_t offset, const std::string& bytes);
void cutFile(const std::string& path, std::uint64_t length);

// Every regular file below root as "relative path: size bytes, hash", sorted by
// path; short lines keep a failed comparison readable.
std::vector<std::string> snapshotTree(const std::string& root);

}  // namespace pvtest
