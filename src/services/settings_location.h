#pragma once
// Where the settings file lives and how it comes into being.
//
// Portable use (a writable program folder that holds the settings file or the
// delivered files, as the build tree does): "Pagevault.ini" beside the
// executable. Otherwise, e.g. when installed: $XDG_CONFIG_HOME/pagevault/
// Pagevault.ini, $XDG_CONFIG_HOME defaulting to ~/.config.
//
// A missing settings file is created from the delivered file of the user's
// language, "Pagevault.zh.ini" for a Chinese locale, else "Pagevault.en.ini",
// looked for in the executable's folder, then in <exe dir>/../share/pagevault.
// The build copies both beside the executables; an installation puts them in
// share/pagevault. An existing settings file is never replaced.

#include "store/status.h"

#include <functional>
#include <string>

namespace pv {

inline constexpr const char* kSettingsFileName = "Pagevault.ini";

// What the location depends on, so that tests can stand in for the system.
struct SettingsEnvironment {
    std::string exeDir;                                     // the executable's folder
    std::function<std::string(const std::string&)> getEnv;  // "" when unset
    std::function<bool(const std::string&)> isWritableDir;  // may create files there
};

// The running system: the process environment and access(W_OK).
SettingsEnvironment systemSettingsEnvironment(std::string exeDir);

struct SettingsLocation {
    std::string path;       // the settings file to read and write; empty when none found
    bool portable = false;  // beside the executable
    bool created = false;   // copied from a delivered file by this call
    // Not ok when the file is missing and could not be created (no delivered
    // file, no home folder, a copy that failed). The program then runs on the
    // defaults, and path, when set, is still where writeOption creates the file.
    Status status;
    // The delivered file of the user's language (English when that language has
    // none): where the interface texts come from when the settings file cannot be
    // read. Found whether or not the settings file exists; empty when none.
    std::string delivered;
};

// "zh" when the locale that rules messages (LC_ALL, else LC_MESSAGES, else LANG,
// the first one set) starts with "zh", else "en".
std::string settingsLanguage(const SettingsEnvironment& env);

// The delivered file for a language: "<dir>/Pagevault.<lang>.ini" in the
// executable's folder, then in <exe dir>/../share/pagevault; empty when neither
// exists.
std::string deliveredSettingsFile(const SettingsEnvironment& env, const std::string& language);

// Finds the settings file and creates it when missing (see above). The copy is
// written whole to a temporary file and renamed into place, so a start that is
// cut short leaves no half file behind.
SettingsLocation locateSettings(const SettingsEnvironment& env);

// The interface languages delivered with the program, in the order offered.
inline constexpr const char* kInterfaceLanguages[] = {"en", "zh"};

// The delivered language the texts of settingsPath are in: the one whose
// delivered section "interface" shares the most values with the file's (texts the
// user edited do not change the answer). Empty when nothing is delivered or the
// file holds no texts.
std::string interfaceLanguageOf(const SettingsEnvironment& env, const std::string& settingsPath);

// Switches the interface language: section "interface" of settingsPath is
// replaced by the delivered file's of language, every other section (options,
// recent lists, quick help) is kept byte for byte. A settings file that cannot be
// read or written gives "Unable to write to <path>"; a language without a
// delivered file gives notFound.
Status setInterfaceLanguage(const SettingsEnvironment& env, const std::string& settingsPath,
                            const std::string& language);

}  // namespace pv
