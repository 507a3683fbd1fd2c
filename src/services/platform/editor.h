#pragma once
// The command of the user's HTML editor.

#include "store/status.h"

#include <string>

namespace pv::platform {

// The editor's command line: $PAGEVAULT_HTML_EDITOR when set and not empty, else
// the first line of <config>/pagevault/html-editor (<config> is $XDG_CONFIG_HOME,
// default ~/.config), else empty, which means no editor is registered. The text
// is returned as stored, quotes included.
std::string getHtmlEditor();

// Keeps command as the editor for later getHtmlEditor calls: replaces
// <config>/pagevault/html-editor atomically, readable by the user only. An empty
// command clears the choice; a command holding a line break is refused.
Status setHtmlEditor(const std::string& command);

// The file setHtmlEditor writes.
std::string htmlEditorFile();

}  // namespace pv::platform
