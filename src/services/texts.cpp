#include "services/texts.h"

#include "services/ini_file.h"

#include <utility>

namespace pv {
namespace {

std::string& settingsPathStore() {
    static std::string path;
    return path;
}

}  // namespace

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
    return readIni(settingsPath(), "interface", key);
}

}  // namespace pv
