#include "services/platform/trash.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace pv::platform {

namespace {

// The home trash of the freedesktop.org trash specification:
// $XDG_DATA_HOME/Trash, with ~/.local/share when the variable is unset or not
// an absolute path.
std::string homeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.local/share/Trash";
}

// Creates path and every missing folder above it, each created one private
// (0700): the trash holds what the user deleted.
bool makePrivateFolders(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makePrivateFolders(path.substr(0, slash))) {
        return false;
    }
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a path given back by the move lies in the "files" folder of a trash
// (the home trash or a ".Trash-<uid>" / ".Trash/<uid>" folder of another
// partition), where the user's file manager finds it.
bool inTrashFiles(const QString& landed) {
    const QFileInfo item(landed);
    if (!item.exists() && !item.isSymLink()) return false;
    const QFileInfo files(item.absolutePath());
    if (files.fileName() != QLatin1String("files")) return false;
    const QString trash = QFileInfo(files.absolutePath()).fileName();
    const QString above = QFileInfo(QFileInfo(files.absolutePath()).absolutePath()).fileName();
    return trash == QLatin1String("Trash") || trash.startsWith(QLatin1String(".Trash-")) ||
           above == QLatin1String(".Trash");
}

}  // namespace

bool recycleFile(const std::string& path) {
    if (path.empty()) return false;
    // Without the trash folders some Qt versions build "files" and "info" in the
    // current folder instead and report success.
    const std::string trash = homeTrash();
    if (trash.empty() || !makePrivateFolders(trash + "/files") ||
        !makePrivateFolders(trash + "/info")) {
        return false;
    }
    const QString original = QFile::decodeName(path.c_str());
    QString landed;
    if (!QFile::moveToTrash(original, &landed)) return false;
    if (inTrashFiles(landed)) return true;
    // Somewhere the user would not look: put it back where it was.
    if (!landed.isEmpty()) QFile::rename(landed, original);
    return false;
}

}  // namespace pv::platform
