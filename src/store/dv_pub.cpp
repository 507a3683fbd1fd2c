/*
 * Moves text in and out of the fixed-size fields of a record or header, and supplies the blank
 * tests, password cipher, dates and paths used around them. copyToFixed and fromFixed are a pair
 * that share one layout, and the two cipher functions undo each other when given the same key.
 * Both date functions go through one small per-thread cache; nothing else here keeps state between
 * calls.
 */
#include "dv_pub.h"

#include "dv_directory.h"
#include "dv_header.h"
#include "endian.h"
#include "format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <vector>

namespace pv {

void copyToFixed(std::uint8_t* field, int h, std::string_view text) {
    const std::size_t size = static_cast<std::size_t>(h) + 1;
    std::memset(field, 0, size);
    if (isBlank(text)) return;
    // Text that fills all h+1 bytes leaves no terminating zero: with h = 3, "abcde" is stored as
    // "abcd". A reader must therefore pass the field's size, as fromFixed requires.
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

std::string fromFixed(const std::uint8_t* field, std::size_t size) {
    const void* zero = std::memchr(field, 0, size);
    std::size_t n =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field) : size;
    return std::string(reinterpret_cast<const char*>(field), n);
}

std::string scrambleText(std::string_view text, std::uint16_t key) {
    std::string out(text.size(), '\0');
    std::uint16_t k = key;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto o = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ (k >> 8));
        out[i] = static_cast<char>(o);
        // The sum wraps to 16 bits. With key 256, 'A' (65) is XORed with 1 and gives 64; the next
        // key is (64 + 256) * 37929 + 84567, which wraps to 32151, so the next byte is XORed with
        // 125.
        k = static_cast<std::uint16_t>((o + k) * 37929u + 84567u);
    }
    return out;
}

std::string unscrambleText(std::string_view text, std::uint16_t key) {
    std::string out(text.size(), '\0');
    std::uint16_t k = key;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto in = static_cast<std::uint8_t>(text[i]);
        out[i] = static_cast<char>(in ^ (k >> 8));
        k = static_cast<std::uint16_t>((in + k) * 37929u + 84567u);
    }
    return out;
}

bool isBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string trimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isBlankByte(text[b])) ++b;
    while (e > b && isBlankByte(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

bool isBlank(std::string_view text) {
    for (char c : text) {
        if (!isBlankByte(c)) return false;
    }
    return true;
}

namespace {

// "yyyymmdd" of a time in local time; empty when the time cannot be converted.
// An import asks for the dates of thousands of files, mostly of the same few
// seconds, so each thread keeps its last answers.
std::string formatDate(std::time_t t) {
    struct Known {
        std::time_t time = 0;
        std::string date;
    };
    thread_local std::array<Known, 4> known;
    thread_local std::size_t next = 0;
    for (const Known& k : known) {
        // Unused slots hold time 0 and an empty date, so the date test keeps them from answering
        // for the epoch itself.
        if (!k.date.empty() && k.time == t) return k.date;
    }
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    known[next] = {t, buf};
    next = (next + 1) % known.size();
    return buf;
}

}  // namespace

std::string localDate(std::int64_t secondsSinceEpoch) {
    const std::string date = formatDate(static_cast<std::time_t>(secondsSinceEpoch));
    return date.empty() ? todayDate() : date;
}

std::string todayDate() {
    const std::string date = formatDate(std::time(nullptr));
    return date.empty() ? std::string("19700101") : date;
}

std::string backupPathFor(const std::string& containerPath) {
    auto slash = containerPath.find_last_of('/');
    std::size_t nameLength =
        slash == std::string::npos ? containerPath.size() : containerPath.size() - slash - 1;
    // Only the part after the last slash counts: cutting three characters from "dir/ab" would eat
    // the slash, so it becomes "dir/ab.~wp".
    if (nameLength < 3) return containerPath + format::kBackupSuffix;
    return containerPath.substr(0, containerPath.size() - 3) + format::kBackupSuffix;
}

std::string resolvedContainerPath(const std::string& path, FileSystem& fs) {
    if (!fs.lstat(path).isSymlink) return path;
    std::string real;
    return fs.realPath(path, &real).ok() ? real : path;
}

}  // namespace pv
