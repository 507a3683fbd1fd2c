/*
 * Makes the program the desktop's handler for its container type, or takes that back, by writing a
 * MIME package, a desktop entry, icons and a line in mimeapps.list. setFileAssociation builds each
 * text in memory and hands it to writeIfChanged, which leaves an identical file alone. The flags
 * it returns decide which cache tools run, after the writes, because those tools read the written
 * files. Switching off deletes no file; it writes versions without the association.
 */
#include "services/platform/association.h"

#include "services/platform/file_util.h"
#include "services/platform/process.h"

#include <QFile>

#include <cctype>
#include <climits>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace pv::platform {
namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";
constexpr mode_t kFileMode = 0644;

// A missing and an empty file both give an empty string; exists tells them apart.
std::string readWhole(const std::string& path, bool* exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    return s.str();
}

std::string currentExecutable() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero, so the length must come from n. A failure gives an empty
    // path.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string mimePackage(bool on) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // Switched off, the package stays valid XML but declares no type.
    if (on) {
        xml += std::string("  <mime-type type=\"") + kMimeType +
               "\">\n"
               "    <comment>Pagevault container</comment>\n"
               "    <glob pattern=\"*.wp\"/>\n"
               "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

std::string desktopEntry(bool on, const std::string& executablePath) {
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Pagevault\n"
        "Exec=" +
        desktopExecLine(executablePath) + "\n" + "Icon=" + kIconName + "\n";
    // MimeType is a list whose items each end in ";". Without this line the entry can still start
    // the program but claims no files.
    if (on) entry += std::string("MimeType=") + kMimeType + ";\n";
    return entry + "Terminal=false\n";
}

std::string trim(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    // The "\r" is cut because getline leaves it on the lines of a "\r\n" file.
    const std::size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

bool sameKey(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The mimeapps.list text with our default line set (on) or removed (off); every
// other line stays as it was, in its place.
std::string updatedMimeApps(const std::string& old, bool on) {
    std::vector<std::string> lines;
    std::istringstream in(old);
    // getline drops the line feeds and the final loop adds one to each line, so the result ends in
    // a line feed even if the old text did not.
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    const std::string ours = std::string(kMimeType) + "=" + kDesktopFileName;
    std::vector<std::string> out;
    bool inDefaults = false;
    bool placed = false;
    for (const std::string& line : lines) {
        const std::string t = trim(line);
        if (!t.empty() && t.front() == '[') {
            // The default group ends here without a line for our type, so ours becomes its last
            // line, ahead of the next header.
            if (inDefaults && on && !placed) {
                out.push_back(ours);
                placed = true;
            }
            inDefaults = t == kDefaultGroup;
            out.push_back(line);
            continue;
        }
        const std::size_t eq = t.find('=');
        // A commented-out line for the type is not a setting and is kept.
        if (inDefaults && eq != std::string::npos && t.front() != '#' &&
            sameKey(trim(std::string_view(t).substr(0, eq)), kMimeType)) {
            // The first line for the type is replaced where it stands. Further ones are dropped,
            // and when switching off all of them are.
            if (on && !placed) {
                out.push_back(ours);
                placed = true;
            }
            continue;
        }
        out.push_back(line);
    }
    // Reached when the default group is the last one or is missing. Empty text gives the group
    // header followed by our line.
    if (on && !placed) {
        if (!inDefaults) {
            if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
            out.emplace_back(kDefaultGroup);
        }
        out.push_back(ours);
    }
    // Switching off with no list yet still yields a file with the bare header.
    if (out.empty()) out.emplace_back(kDefaultGroup);

    std::string text;
    for (const std::string& line : out) text += line + "\n";
    return text;
}

// Writes only what changed; reports whether the file changed.
Status writeIfChanged(const std::string& path, const std::string& bytes, bool* changed) {
    bool exists = false;
    *changed = false;
    // A missing file reads as empty and would equal empty bytes, so exists is tested too. It has
    // to stand on the right of &&, after readWhole has set it.
    if (readWhole(path, &exists) == bytes && exists) return {};
    if (!writeFileAtomically(path, bytes, kFileMode).ok()) {
        return Status::error(Code::ioError, "Failed to set data for '" + path + "'");
    }
    *changed = true;
    return {};
}

// The caches only speed the desktop up; a missing or failing tool changes nothing.
void refresh(const std::vector<std::string>& argv) {
    int exitCode = 0;
    (void)runProgram(argv, true, &exitCode);
}

}  // namespace

std::string desktopExecLine(const std::string& executablePath) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty path is quoted as well, so that it remains an argument of its own.
    const bool quote =
        executablePath.empty() || executablePath.find_first_of(kReserved) != std::string::npos;
    // Quoting first: inside double quotes " ` $ \ take a backslash.
    std::string arg;
    if (quote) arg += '"';
    for (const char c : executablePath) {
        // The path /opt/a$b becomes "/opt/a\$b" here, and the second pass doubles the backslash:
        // "/opt/a\\$b". A backslash in the path itself ends up as four.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
        if (c == '%') arg += '%';  // a literal percent sign is not a field code
        arg += c;
    }
    if (quote) arg += '"';
    // Stays outside the quotes, where the desktop replaces it with the path of the opened file.
    arg += " %f";
    // Then the escapes of every string value, which readers undo first.
    std::string value;
    for (const char c : arg) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

std::vector<IconImage> programIcons() {
    std::vector<IconImage> icons;
    for (int size : {16, 32, 64, 128}) {
        QFile file(QStringLiteral(":/skins/0/app_%1.png").arg(size));
        // A size without a resource is left out, so the list can be shorter than four or empty.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        icons.push_back({size, bytes.toStdString()});
    }
    return icons;
}

Status setFileAssociation(int mode) {
    return setFileAssociation(mode, currentExecutable(), programIcons());
}

Status setFileAssociation(int mode, const std::string& executablePath,
                          const std::vector<IconImage>& icons) {
    // Only 1 switches on; every other mode switches off.
    const bool on = mode == 1;
    const std::string data = dataHome();
    const std::string mimeDir = data + "/mime";
    const std::string appsDir = data + "/applications";
    const std::string mimeApps = configHome() + "/mimeapps.list";

    bool packageChanged = false;
    bool entryChanged = false;
    bool listChanged = false;
    PV_RETURN_IF_ERROR(
        writeIfChanged(mimeDir + "/packages/pagevault.xml", mimePackage(on), &packageChanged));
    PV_RETURN_IF_ERROR(writeIfChanged(appsDir + "/" + kDesktopFileName,
                                      desktopEntry(on, executablePath), &entryChanged));
    for (const IconImage& icon : icons) {
        // An unusable icon is passed over without failing the call.
        if (icon.size <= 0 || icon.png.empty()) continue;
        const std::string size = std::to_string(icon.size);
        bool iconChanged = false;
        PV_RETURN_IF_ERROR(writeIfChanged(
            data + "/icons/hicolor/" + size + "x" + size + "/apps/" + kIconName + ".png", icon.png,
            &iconChanged));
    }
    bool exists = false;
    // A missing list is not an error: it reads as empty and is created below.
    const std::string oldList = readWhole(mimeApps, &exists);
    PV_RETURN_IF_ERROR(writeIfChanged(mimeApps, updatedMimeApps(oldList, on), &listChanged));

    if (packageChanged) refresh({"update-mime-database", mimeDir});
    if (entryChanged) refresh({"update-desktop-database", appsDir});
    return {};
}

}  // namespace pv::platform
