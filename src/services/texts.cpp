/*
 * Looks up interface texts by key in an ini file, using two paths held for the whole process. Both
 * paths should be set before the first getText, which chooses between them anew on each call.
 */
#include "services/texts.h"

#include "services/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pv {
namespace {

std::string& settingsPathStore() {
    static std::string path;
    return path;
}

std::string& fallbackStore() {
    static std::string path;
    return path;
}

bool readableFile(const std::string& path) {
    struct stat st {};
    // The file type is tested as well because a folder can also pass the R_OK check.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

void setTextsFallback(std::string path) {
    fallbackStore() = std::move(path);
}

void setSettingsPath(std::string path) {
    settingsPathStore() = std::move(path);
}

const std::string& settingsPath() {
    return settingsPathStore();
}

std::string readIni(const std::string& path, std::string_view section, std::string_view key) {
    return iniGet(path, section, key).value_or(std::string());
}

Status writeIni(const std::string& path, std::string_view section, std::string_view key,
                std::string_view value) {
    return iniSet(path, section, key, value);
}

std::string getText(std::string_view key) {
    const std::string& fallback = fallbackStore();
    // The fallback replaces the whole file, not single keys: a key absent from a readable settings
    // file still gives an empty text.
    if (!fallback.empty() && !readableFile(settingsPath())) {
        return readIni(fallback, "interface", key);
    }
    return readIni(settingsPath(), "interface", key);
}

}  // namespace pv
