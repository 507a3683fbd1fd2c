#pragma once
// Interface texts and the two ini primitives beneath them. Every caption, hint
// and message is looked up by key in section "interface" of the settings file,
// so one file carries the whole language of the interface.

#include "store/status.h"

#include <string>
#include <string_view>

namespace pv {

// The settings file of this run (see settings_location.h). Set once at start,
// before the first lookup; empty until then, which makes every lookup empty.
void setSettingsPath(std::string path);
const std::string& settingsPath();

// The value of key in section of the ini file at path; empty when the file, the
// section or the key is missing. Opens and reads the file on every call.
std::string readIni(const std::string& path, std::string_view section, std::string_view key);

// Writes one value, creating the file, section or key when missing and keeping
// the rest of the file. A refused write gives "Unable to write to <path>".
Status writeIni(const std::string& path, std::string_view section, std::string_view key,
                std::string_view value);

// The interface text of key, from section "interface" of the settings file; empty
// when absent. Callers put the empty text in place and never test for it. While
// the settings file cannot be read (it could not be created, or is unreadable)
// the texts come from the fallback file instead, so the window keeps its words.
std::string getText(std::string_view key);

// The file getText falls back to: the delivered file of the user's language.
// Empty (the default) means no fallback.
void setTextsFallback(std::string path);

}  // namespace pv
