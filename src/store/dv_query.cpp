// Read-only views of the directory, and notes.

#include "container_path.h"
#include "dv.h"
#include "dv_detail.h"
#include "endian.h"
#include "format.h"
#include "text.h"

#include <cstring>
#include <vector>

namespace pv {

using namespace dv_internal;

std::uint64_t TDV::liveBytes() const {
    // Bytes named by two entries (a crafted or damaged file) count once, so the
    // sum never passes the stored data and gaps are never hidden by it.
    return spansOf(directory_).bytes;
}

std::uint64_t TDV::gapBytes() const {
    // Unreferenced payload between the header and the directory, plus any
    // stale tail behind the directory.
    const std::uint64_t live = liveBytes();
    const std::uint64_t payload = header_.directoryOffset - format::kHeaderSize;
    const std::uint64_t end =
        header_.directoryOffset + std::uint64_t(directory_.count()) * format::kRecordSize;
    return (payload > live ? payload - live : 0) + (fileSize_ > end ? fileSize_ - end : 0);
}

std::vector<int> TDV::folderItemIndexes(int folder) const {
    const std::string folderPath = withoutTrailingSlash(directory_.nameAt(folder));
    std::vector<int> out;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        if (!e.isMainItem()) continue;
        if (folderPath.empty() || isBelow(e.getName(), folderPath)) out.push_back(i);
    }
    return out;
}

std::vector<std::string> TDV::listFolderItems(int folder) const {
    std::vector<std::string> names;
    for (int i : folderItemIndexes(folder)) names.push_back(directory_.nameAt(i));
    return names;
}

Status TDV::setNote(int index, int which, std::string_view text) {
    PV_RETURN_IF_ERROR(directory_.representable(text));
    // The field keeps its first kTextSize bytes; a character that would be cut
    // in two is left out whole, so the note reads back as the text it was.
    if (directory_.codec()) {
        // Counted in the code page: whole characters are dropped from the end until it fits.
        while (directory_.storedSize(text) > format::record::kTextSize) {
            std::size_t cut = text.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            text = text.substr(0, cut);
        }
    } else if (text.size() > format::record::kTextSize) {
        std::size_t cut = format::record::kTextSize;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        const std::size_t length = utf8SequenceLength(text.substr(cut));
        if (length == 0 || cut + length <= format::record::kTextSize) {
            cut = format::record::kTextSize;  // no UTF-8 character straddles the end
        }
        text = text.substr(0, cut);
    }
    // The same note again changes nothing: a cancelled or unchanged edit must
    // not make the container write itself.
    TDVDirectoryItem edited = directory_.items(index);
    if (which == 0) {
        edited.setBookmark(text);
    } else {
        edited.setMemo(text);
    }
    if (edited.record() == directory_.items(index).record()) {
        return {};
    }
    directory_.mutableItem(index) = edited;
    changed_ = true;
    return {};
}

Status TDV::editNote(int index, int which, const NoteEditor& editor) {
    const TDVDirectoryItem& e = directory_.items(index);
    return setNote(index, which, editor(which == 0 ? e.getBookmark() : e.getMemo(), which));
}

void TDV::clearBookmark(int index) {
    setNote(index, 0, {});
}

void TDV::clearAllBookmarks() {
    for (int i = 0; i < directory_.count(); ++i) {
        if (!directory_.items(i).getBookmark().empty()) setNote(i, 0, {});
    }
}

std::vector<BookmarkRow> TDV::listBookmarks() const {
    std::vector<BookmarkRow> rows;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        if (e.bookmarkIsBlank() || !e.ownerIsBlank()) continue;
        rows.push_back({e.getBookmark(), e.getName(), i});
    }
    return rows;
}

std::vector<FoundRow> TDV::findByName(std::string_view text, FindScope scope) const {
    const std::string needle = lowerAscii(text);
    std::vector<FoundRow> rows;
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        if (!e.ownerIsBlank()) continue;
        const std::string name = e.getName();
        bool match = false;
        if (e.isFolder()) {
            match = scope != FindScope::items && lowerAscii(name).find(needle) != std::string::npos;
        } else {
            match = scope != FindScope::folders &&
                    lowerAscii(ownName(name)).find(needle) != std::string::npos;
        }
        if (match) rows.push_back({name, i});
    }
    return rows;
}

}  // namespace pv
