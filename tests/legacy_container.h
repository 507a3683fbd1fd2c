#pragma once
// Containers as another program writes them, built byte by byte after
// docs/file-format.md (never by the engine): their texts are whatever bytes
// the test gives, in any code page.

#include <cstdint>
#include <string>
#include <vector>

namespace pvtest {

struct RawEntry {
    std::string name;  // bytes as stored
    bool folder = false;
    std::string payload;  // a file's stored bytes
    std::string owner;
    std::string companionFolder;
    std::string companionPath;
    std::string bookmark;
    std::string memo;
};

namespace raw_detail {
inline void put(std::string& out, std::size_t at, const std::string& bytes, std::size_t size) {
    out.replace(at, std::min(bytes.size(), size), bytes.substr(0, size));
}
template <typename T>
inline void putLE(std::string& out, std::size_t at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[at + i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    }
}
}  // namespace raw_detail

// The whole container file: header, the payloads in order, the directory.
// The password bytes are scrambled with the format's cipher (key 241).
inline std::string rawContainer(const std::string& password, const std::vector<RawEntry>& entries) {
    using raw_detail::put;
    using raw_detail::putLE;
    std::string payload;
    std::vector<std::uint32_t> offsets;
    for (const RawEntry& e : entries) {
        offsets.push_back(static_cast<std::uint32_t>(35 + payload.size()));
        if (!e.folder) payload += e.payload;
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(35 + payload.size());
    std::string header(35, '\0');
    put(header, 0, "WebPg", 5);
    putLE<std::int16_t>(header, 5, 1);
    putLE<std::int16_t>(header, 7, 1);
    putLE<std::uint32_t>(header, 9, directoryOffset);
    putLE<std::uint32_t>(header, 13, static_cast<std::uint32_t>(entries.size()));
    put(header, 17, "20240301", 8);
    std::string scrambled;
    std::uint16_t k = 241;
    for (char c : password) {
        const auto o = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ (k >> 8));
        scrambled += static_cast<char>(o);
        k = static_cast<std::uint16_t>((o + k) * 37929u + 84567u);
    }
    put(header, 25, scrambled, 10);
    std::string directory;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        std::string r(1590, '\0');
        put(r, 0, e.name, 256);
        putLE<std::int16_t>(r, 256, e.folder ? 99 : 0);
        putLE<std::uint32_t>(r, 258, e.folder ? offsets[i] : offsets[i]);
        putLE<std::uint32_t>(r, 262, e.folder ? 0 : static_cast<std::uint32_t>(e.payload.size()));
        const std::string date = e.folder ? "20020801" : "20240301";
        put(r, 266, date, 8);
        put(r, 274, date, 8);
        put(r, 282, date, 8);
        put(r, 290, "0000", 4);
        putLE<std::int32_t>(r, 294, e.folder ? 0 : static_cast<std::int32_t>(e.payload.size()));
        put(r, 298, e.owner, 256);
        put(r, 554, e.companionFolder, 256);
        put(r, 810, e.companionPath, 256);
        put(r, 1066, e.bookmark, 256);
        put(r, 1322, e.memo, 256);
        directory += r;
    }
    return header + payload + directory;
}

// A collection written on Windows in some code page: a folder holding a page
// with one companion file in a sub-folder, bookmarked and with a memo. Every
// text is given in that code page's bytes.
struct LegacyTexts {
    std::string folder;      // "旅行"
    std::string page;        // "罗马.htm", own name
    std::string companions;  // "罗马.files"
    std::string subFolder;   // "图片"
    std::string bookmark;
    std::string memo;
};

inline std::vector<RawEntry> legacyEntries(const LegacyTexts& t) {
    const std::string pageName = t.folder + "/" + t.page;
    return {
        {t.folder, true, {}, {}, {}, {}, t.bookmark, {}},
        {pageName, false, "<html>page</html>", {}, t.companions, {}, t.bookmark, t.memo},
        {t.folder + "/logo.gif",
         false,
         "GIF89a",
         pageName,
         t.companions,
         t.subFolder + "\\",
         {},
         {}},
    };
}

}  // namespace pvtest
