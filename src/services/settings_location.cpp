/*
 * Chooses where the settings file lives and, when there is none yet, creates it from a delivered
 * one. locateSettings picks between a file beside the program and one in the user's configuration
 * folder, then copies the delivered file for the locale's language. Environment variables and the
 * folder's writability come through SettingsEnvironment, while file checks and folder creation ask
 * the system directly. Two further functions work on an existing settings file: one recognises its
 * interface language by comparing texts, the other swaps those texts for another language's.
 */
#include "services/settings_location.h"

#include "services/ini_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pv {
namespace {

// stat follows symbolic links, so a link to a regular file counts; a path that cannot be examined
// reads as absent.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string withoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // An empty folder becomes "."; otherwise appending "/name" to it would point at the root
    // folder. The loop above leaves "/" itself whole.
    return dir.empty() ? "." : dir;
}

std::string deliveredName(const std::string& language) {
    return "Pagevault." + language + ".ini";
}

// Makes every missing folder of path, private to the user as XDG asks; an
// existing folder is fine.
bool makeFolders(const std::string& path) {
    // Each prefix ending before a slash is made in turn, parents first: "/a/b" makes "/a", then
    // "/a/b". Starting at 1 passes over the leading slash.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // mkdir reports EEXIST for a plain file too, so the result has to be checked as a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

SettingsEnvironment systemSettingsEnvironment(std::string exeDir) {
    SettingsEnvironment env;
    env.exeDir = std::move(exeDir);
    env.getEnv = [](const std::string& name) {
        // getenv gives null for an unset variable, which a std::string must not be built from;
        // unset and empty thus look the same to callers.
        const char* v = std::getenv(name.c_str());
        return std::string(v ? v : "");
    };
    env.isWritableDir = [](const std::string& dir) { return ::access(dir.c_str(), W_OK) == 0; };
    return env;
}

std::string settingsLanguage(const SettingsEnvironment& env) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = env.getEnv(name);
        // The first non-empty variable decides alone: LC_ALL "C" with LANG "zh_CN.UTF-8" gives
        // "en".
        if (!value.empty()) return value.rfind("zh", 0) == 0 ? "zh" : "en";
    }
    return "en";
}

std::string deliveredSettingsFile(const SettingsEnvironment& env, const std::string& language) {
    std::string exeDir = withoutTrailingSlash(env.exeDir);
    // The program's folder wins over the shared one; for "/usr/bin" the second is
    // "/usr/bin/../share/pagevault".
    for (const std::string& dir : {exeDir, exeDir + "/../share/pagevault"}) {
        std::string candidate = dir + "/" + deliveredName(language);
        if (isRegularFile(candidate)) return candidate;
    }
    return {};
}

std::string interfaceLanguageOf(const SettingsEnvironment& env, const std::string& settingsPath) {
    IniDocument settings;
    if (!IniDocument::load(settingsPath, &settings).ok()) return {};
    const std::vector<std::string> keys = settings.keys("interface");
    std::string best;
    std::size_t bestShared = 0;
    for (const char* language : kInterfaceLanguages) {
        const std::string delivered = deliveredSettingsFile(env, language);
        IniDocument texts;
        if (delivered.empty() || !IniDocument::load(delivered, &texts).ok()) continue;
        std::size_t shared = 0;
        for (const std::string& key : keys) {
            const auto mine = settings.get("interface", key);
            // Empty texts are not counted, as they would match without telling languages apart.
            if (mine && !mine->empty() && mine == texts.get("interface", key)) ++shared;
        }
        // The strict comparison gives a tie to the language listed earlier and leaves the result
        // empty when nothing matches.
        if (shared > bestShared) {
            best = language;
            bestShared = shared;
        }
    }
    return best;
}

Status setInterfaceLanguage(const SettingsEnvironment& env, const std::string& settingsPath,
                            const std::string& language) {
    const std::string delivered = deliveredSettingsFile(env, language);
    IniDocument texts;
    // The delivered texts are loaded before the settings are touched, so a language without a file
    // changes nothing.
    if (delivered.empty() || !IniDocument::load(delivered, &texts).ok()) {
        return Status::error(Code::notFound, "No delivered settings file for language " + language);
    }
    IniDocument settings;
    if (!IniDocument::load(settingsPath, &settings).ok()) return unableToWrite(settingsPath);
    settings.replaceSection("interface", texts);
    return settings.save(settingsPath);
}

SettingsLocation locateSettings(const SettingsEnvironment& env) {
    SettingsLocation where;
    std::string exeDir = withoutTrailingSlash(env.exeDir);
    const std::string language = settingsLanguage(env);
    where.delivered = deliveredSettingsFile(env, language);
    // The delivered file is looked up even if the settings file turns out to exist, so the caller
    // gets its path either way.
    if (where.delivered.empty() && language != "en")
        where.delivered = deliveredSettingsFile(env, "en");
    std::string beside = exeDir + "/" + kSettingsFileName;

    // A writable program folder alone does not make a portable copy: ~/.local/bin
    // is writable, and so is /usr/bin for root. The program's own files beside it do.
    bool ownFilesBeside = isRegularFile(beside) ||
                          isRegularFile(exeDir + "/" + deliveredName("en")) ||
                          isRegularFile(exeDir + "/" + deliveredName("zh"));
    // Both conditions count: own files in a folder the user cannot write lead to the configuration
    // folder instead.
    if (ownFilesBeside && env.isWritableDir(exeDir)) {
        where.path = beside;
        where.portable = true;
    } else {
        std::string base = env.getEnv("XDG_CONFIG_HOME");
        if (base.empty() || base.front() != '/') {  // relative values are to be ignored
            std::string home = env.getEnv("HOME");
            if (home.empty()) {
                where.status =
                    Status::error(Code::notFound, "No home folder for the settings file");
                return where;
            }
            // HOME "/home/u/" gives "/home/u/.config".
            base = withoutTrailingSlash(home) + "/.config";
        }
        std::string folder = withoutTrailingSlash(base) + "/pagevault";
        where.path = folder + "/" + kSettingsFileName;
        if (!makeFolders(folder)) {
            where.status = unableToWrite(where.path);
            return where;
        }
    }

    // An existing file is left as it is, and created is not set.
    if (isRegularFile(where.path)) return where;

    const std::string& delivered = where.delivered;
    if (delivered.empty()) {
        where.status = Status::error(Code::notFound, "No delivered settings file beside " + exeDir);
        return where;
    }
    IniDocument doc;
    where.status = IniDocument::load(delivered, &doc);
    // created becomes true only when both the load and this save succeed.
    if (where.status.ok()) where.status = doc.save(where.path);
    where.created = where.status.ok();
    return where;
}

}  // namespace pv
