#include "services/platform/trash.h"

#include <QFile>

namespace pv::platform {

bool recycleFile(const std::string& path) {
    if (path.empty()) return false;
    return QFile::moveToTrash(QFile::decodeName(path.c_str()));
}

}  // namespace pv::platform
