/*
 * Stores the user's editor command as one line of a file below configHome() and reads it back,
 * letting an environment variable override it.
 */
#include "services/platform/editor.h"

#include "services/platform/file_util.h"

#include <cstdlib>
#include <fstream>

namespace pv::platform {

std::string htmlEditorFile() {
    return configHome() + "/pagevault/html-editor";
}

std::string getHtmlEditor() {
    if (const char* fromEnv = std::getenv("PAGEVAULT_HTML_EDITOR"); fromEnv && *fromEnv) {
        return fromEnv;
    }
    std::ifstream in(htmlEditorFile(), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

Status setHtmlEditor(const std::string& command) {
    if (command.find_first_of("\r\n") != std::string::npos) {
        return Status::error(Code::refused, "The editor's command must be one line");
    }
    // An empty command leaves an empty file: getline then extracts nothing and getHtmlEditor
    // returns an empty string.
    return writeFileAtomically(htmlEditorFile(), command.empty() ? command : command + "\n", 0600);
}

}  // namespace pv::platform
