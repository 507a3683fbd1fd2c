#include "dv_pub.h"

#include "dv_directory.h"
#include "dv_header.h"
#include "format.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace pv {

void copyToFixed(std::uint8_t* field, int h, std::string_view text) {
    const std::size_t size = static_cast<std::size_t>(h) + 1;
    std::memset(field, 0, size);
    if (isBlank(text)) return;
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
std::string formatDate(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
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
    if (nameLength < 3) return containerPath + format::kBackupSuffix;
    return containerPath.substr(0, containerPath.size() - 3) + format::kBackupSuffix;
}

Status recoverFromBackup(const std::string& containerPath, RecoveryReport* report, FileSystem& fs) {
    RecoveryReport local;
    RecoveryReport& r = report ? *report : local;
    r = {};
    const std::string backup = backupPathFor(containerPath);
    PathInfo info = fs.lstat(backup);
    if (!info.exists) return {};
    r.backupFound = true;

    // Lock the container first: a backup beside a container that another
    // program holds belongs to a change still under way there.
    std::unique_ptr<FileHandle> container;
    PV_RETURN_IF_ERROR(fs.open(containerPath, {OpenMode::readWrite}, &container));
    PV_RETURN_IF_ERROR(container->lockExclusive());
    std::uint64_t containerSize = 0;
    PV_RETURN_IF_ERROR(container->size(&containerSize));

    auto discard = [&](const std::string& why) -> Status {
        PV_RETURN_IF_ERROR(fs.remove(backup));
        PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
        r.discarded = true;
        r.message =
            "The backup file \"" + backup + "\" was " + why +
            "; it was removed unused. The container is as it was before the interrupted change.";
        return {};
    };

    std::unique_ptr<FileHandle> in;
    Status st = fs.open(backup, {OpenMode::readOnly, /*noFollow=*/true}, &in);
    if (!st.ok()) {
        if (st.code() == Code::refused) return discard("a link, not a file");
        return st;
    }
    std::uint64_t backupSize = 0;
    PV_RETURN_IF_ERROR(in->size(&backupSize));
    if (backupSize < format::kHeaderSize) return discard("incomplete");

    std::uint8_t headerBytes[format::kHeaderSize];
    PV_RETURN_IF_ERROR(in->readAt(0, headerBytes, sizeof headerBytes));
    TDVHeader header;
    header.readFrom(headerBytes);
    if (!header.hasOwnSignature()) return discard("not a backup of this kind");
    if (header.entryCount > format::kMaxEntries) return discard("damaged");
    const std::uint64_t needed =
        format::kHeaderSize + std::uint64_t{header.entryCount} * format::kRecordSize;
    if (backupSize < needed) return discard("incomplete");

    if (header.entryCount == 0) {
        // The container had no entries when the change began, and its header
        // on disk still says so.
        PV_RETURN_IF_ERROR(fs.remove(backup));
        PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
        r.message = "An interrupted change to \"" + containerPath + "\" was undone.";
        return {};
    }

    // The backup must describe this container: its directory lies where the
    // container's payload ended, and every entry lies inside that payload.
    if (header.directoryOffset < format::kHeaderSize || header.directoryOffset > containerSize) {
        return Status::error(Code::damaged,
                             "The backup file \"" + backup +
                                 "\" does not match its container. It was left in place; move it "
                                 "away to open the container as it is.");
    }
    std::vector<std::uint8_t> records(static_cast<std::size_t>(needed - format::kHeaderSize));
    PV_RETURN_IF_ERROR(in->readAt(format::kHeaderSize, records.data(), records.size()));
    TDVDirectory directory;
    directory.readFrom(records.data(), header.entryCount);
    for (int i = 0; i < directory.count(); ++i) {
        const TDVDirectoryItem& item = directory.items(i);
        if (item.isFolder()) continue;
        std::uint64_t end = std::uint64_t{item.offset()} + item.dataLength();
        if (item.offset() < format::kHeaderSize || end > header.directoryOffset) {
            return Status::error(Code::damaged,
                                 "The backup file \"" + backup +
                                     "\" does not match its container. It was left in place; "
                                     "move it away to open the container as it is.");
        }
    }

    // Directory first, header last, both synced before the backup goes: the
    // backup's removal is the moment the recovery counts as done.
    PV_RETURN_IF_ERROR(container->writeAt(header.directoryOffset, records.data(), records.size()));
    PV_RETURN_IF_ERROR(container->sync());
    std::uint8_t out[format::kHeaderSize];
    std::memcpy(out, headerBytes, sizeof out);
    PV_RETURN_IF_ERROR(container->writeAt(0, out, sizeof out));
    PV_RETURN_IF_ERROR(container->sync());
    PV_RETURN_IF_ERROR(fs.remove(backup));
    PV_RETURN_IF_ERROR(fs.syncDirectory(directoryOf(backup)));
    r.restored = true;
    r.message =
        "An interrupted change to \"" + containerPath +
        "\" was undone from its backup file; the container is as it was before that change.";
    return {};
}

}  // namespace pv
