/*
 * Keeps the two recent lists and takes their texts apart again. Both adders go through addRecent,
 * which holds the rules on duplicates and length. A recent page is stored as one joined text, so
 * splitRecentItem has to find the border between container and entry, and keepRecentItemsOf relies
 * on it to filter the list.
 */
#include "services/recent.h"

#include "services/settings.h"
#include "store/dv_pub.h"
#include "store/text.h"

namespace pv {

void addRecent(std::vector<std::string>* list, std::string_view text) {
    for (const auto& entry : *list) {
        if (trimBlanks(entry) == text) return;
    }
    // One entry goes for each one added, so five stay five; a list that came in longer is not cut
    // down to the limit.
    if (list->size() >= kRecentLimit) list->erase(list->begin());
    list->emplace_back(text);
}

void addRecentFile(std::string_view containerPath) {
    addRecent(&gRecentFiles, containerPath);
}

void removeRecentFile(std::string_view containerPath) {
    const std::string wanted = trimBlanks(containerPath);
    std::erase_if(gRecentFiles,
                  [&](const std::string& entry) { return trimBlanks(entry) == wanted; });
}

void addRecentItem(std::string_view containerPath, std::string_view entryName) {
    addRecent(&gRecentItems, std::string(containerPath) + "/" + std::string(entryName));
}

std::optional<RecentItemParts> splitRecentItem(std::string_view text,
                                               std::string_view knownContainer) {
    const std::string whole = trimBlanks(text);
    const std::string_view view = whole;
    std::size_t cut = std::string_view::npos;
    if (!knownContainer.empty() && view.size() > knownContainer.size() &&
        view.starts_with(knownContainer) && view[knownContainer.size()] == '/') {
        cut = knownContainer.size();
    } else {
        // The position found here is applied to view, so lowering must keep every byte in its
        // place. "/x.wp/a.wp/p" is cut at 5, giving "a.wp/p" as entry; with "/x.wp/a.wp" known it
        // is cut at 10, giving "p".
        const std::string lowered = lowerAscii(view);
        const std::size_t at = lowered.find(".wp/");
        if (at != std::string::npos) cut = at + 3;
    }
    if (cut == std::string_view::npos) return std::nullopt;
    RecentItemParts parts{std::string(view.substr(0, cut)), trimBlanks(view.substr(cut + 1))};
    if (parts.entry.empty()) return std::nullopt;
    return parts;
}

std::vector<std::string> keepRecentItemsOf(std::string_view containerPath) {
    std::vector<std::string> kept;
    std::vector<std::string> entries;
    for (const std::string& text : gRecentItems) {
        const std::optional<RecentItemParts> parts = splitRecentItem(text, containerPath);
        if (!parts || parts->container != containerPath) continue;
        kept.push_back(text);
        entries.push_back(parts->entry);
    }
    gRecentItems = std::move(kept);
    return entries;
}

}  // namespace pv
