#include "services/recent.h"

#include "services/settings.h"
#include "store/dv_pub.h"
#include "store/text.h"

namespace pv {

void addRecent(std::vector<std::string>* list, std::string_view text) {
    std::string wanted = lowerAscii(text);
    for (const auto& entry : *list) {
        if (lowerAscii(trimBlanks(entry)) == wanted) return;
    }
    if (list->size() >= kRecentLimit) list->erase(list->begin());
    list->emplace_back(text);
}

void addRecentFile(std::string_view containerPath) {
    addRecent(&gRecentFiles, containerPath);
}

void removeRecentFile(std::string_view containerPath) {
    const std::string wanted = lowerAscii(trimBlanks(containerPath));
    std::erase_if(gRecentFiles, [&](const std::string& entry) {
        return lowerAscii(trimBlanks(entry)) == wanted;
    });
}

void addRecentItem(std::string_view containerPath, std::string_view entryName) {
    addRecent(&gRecentItems, std::string(containerPath) + "/" + std::string(entryName));
}

}  // namespace pv
