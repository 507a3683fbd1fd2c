#include "items/page_editor.h"

#include "items/item_list_view.h"
#include "services/platform/editor.h"
#include "services/platform/process.h"
#include "services/platform/tempdir.h"
#include "services/platform/windows.h"
#include "services/recent.h"
#include "services/texts.h"
#include "store/container_path.h"
#include "store/dv.h"
#include "store/dv_pub.h"
#include "workspace/container_session.h"
#include "workspace/error_report.h"
#include "workspace/form_message.h"
#include "workspace/form_messbox.h"

#include <QItemSelectionModel>
#include <QString>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace pv {
namespace {

QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString textOf(const char* key) {
    return QString::fromStdString(getText(key));
}

// The local last-write time of a file as "yyyymmddhh:mm:ss"; empty when the
// file cannot be examined.
std::string writeTimeText(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::tm local{};
    if (!::localtime_r(&st.st_mtim.tv_sec, &local)) return {};
    char text[32];
    if (std::strftime(text, sizeof text, "%Y%m%d%H:%M:%S", &local) == 0) return {};
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool PageEditor::Stamp::operator==(const Stamp& other) const {
    return exists == other.exists && written.tv_sec == other.written.tv_sec &&
           written.tv_nsec == other.written.tv_nsec && size == other.size;
}

PageEditor::Stamp PageEditor::stampOf(const std::string& path) {
    Stamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.written = st.st_mtim;
    stamp.size = st.st_size;
    return stamp;
}

PageEditor::PageEditor(const ItemHost& host) : host_(host) {}

void PageEditor::tell(const char* key, const std::string& detail) const {
    QString text = textOf(key);
    if (!detail.empty()) text += QLatin1Char('\n') + fromBytes(detail);
    messbox(host_.window, text, textOf("mess_err"), kMessError);
}

void PageEditor::editFile() {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv || !host_.list) return;
    const QList<int> rows = host_.list->selectedRows();
    if (rows.isEmpty()) return;
    const int index = host_.list->entryIndexAt(rows.first());
    if (index < 0 || index >= dv->directory().count()) return;
    const TDVDirectoryItem item = dv->directory().items(index);
    const std::string name = item.getName();
    addRecentItem(host_.session->path(), name);
    cancelPendingEdit();
    if (host_.beforeReload) host_.beforeReload();

    editCreatedDate = item.getCreatedDate();
    editExtraCode = item.getExtraCode();
    editDay = todayDate();
    editPageName = ownName(name);
    // The editor picks its mode by the extension; a name from a foreign container
    // that is no usable file name is refused like one without extension.
    if (extName(name).empty() || !isSafeComponent(editPageName)) {
        tell("form1_mess_openfileerr");
        return;
    }
    // Shell quoting, not a shell: a wholly quoted command loses both quotes and
    // a quoted program path keeps its blanks and the arguments after it.
    const std::vector<std::string> command = platform::splitCommandLine(platform::getHtmlEditor());
    if (command.empty() || command.front().empty()) {
        tell("form1_mess_openfileerr");
        return;
    }

    // A folder of its own per edit: the page keeps its own name, which the
    // editor shows, and its companion folder cannot meet another page's.
    std::string dir;
    Status status = platform::makeTempDir("edit-", &dir);
    if (!status.ok()) {
        tell("form1_mess_openfileerr", statusText(status).toStdString());
        return;
    }
    editDir_ = dir;
    editTempPath = dir + "/" + editPageName;
    status = dv->extractItem(index, editTempPath);
    if (!status.ok()) {
        tell("form1_mess_openfileerr", statusText(status).toStdString());
        removeEditFolder();
        return;
    }
    editTimeBefore = writeTimeText(editTempPath);
    stampBefore_ = stampOf(editTempPath);

    std::vector<std::string> argv = command;
    argv.push_back(editTempPath);
    // The window does not respond while the editor runs: the started process is
    // waited for, as a page is only stored back after the editor is done.
    status = platform::runProgram(argv, true, nullptr);
    if (!status.ok()) {
        tell("form1_mess_openfileerr", status.message());
        removeEditFolder();
        return;
    }
    showMessageWindow(textOf("form1_wait_open"), kWaitOneSecond);

    editTimeAfter = editTimeBefore;
    editEntryIndex = index;
    editFolder = folderOf(name);
    editEntryName_ = name;
    editContainer_ = host_.session->path();
    if (editorWindowOpen()) {
        editPending = 1;
        return;
    }
    saveDoc();
}

bool PageEditor::editorWindowOpen() const {
    const std::string tempName = lastName(editTempPath);
    for (const std::string& title : platform::topLevelWindowTitles()) {
        // The grid of the titles kept at most 254 characters of each.
        const std::string kept = title.substr(0, 254);
        if (kept.find(tempName) != std::string::npos ||
            kept.find(editPageName) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void PageEditor::ListViewDVMouseMove() {
    if (editPending != 1) return;
    editPending = 0;
    showMessageWindow(textOf("form1_wait_open"), kWaitOneSecond);
    if (editorWindowOpen()) {
        editPending = 1;
        return;
    }
    saveDoc();
}

void PageEditor::cancelPendingEdit() {
    editPending = 0;
}

void PageEditor::finishPendingEdit() {
    if (editPending != 1) return;
    editPending = 0;
    const bool stillOpen = editorWindowOpen();
    saveDoc();
    // What is saved in the editor from now on can no longer reach the container.
    if (stillOpen) {
        messbox(host_.window,
                textOf("form1_mess_editstillopen") + QLatin1Char('\n') + fromBytes(editPageName),
                textOf("mess_information"), kMessInformation);
    }
}

int PageEditor::currentEntry() const {
    const TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv) return -1;
    const TDVDirectory& dir = dv->directory();
    // Deletions, moves and other stored-back edits shift entry indexes.
    if (editEntryIndex >= 0 && editEntryIndex < dir.count() &&
        dir.nameAt(editEntryIndex) == editEntryName_ && dir.items(editEntryIndex).isMainItem()) {
        return editEntryIndex;
    }
    return dir.indexOfMainItem(editEntryName_);
}

void PageEditor::saveDoc() {
    const Stamp after = stampOf(editTempPath);
    if (after.exists) editTimeAfter = writeTimeText(editTempPath);
    // A deleted file counts as unchanged. The times are compared to the
    // nanosecond: a save within the second of the extraction is a change too.
    const bool changed = after.exists && (after != stampBefore_ ||
                                          trimmed(editTimeBefore) != trimmed(editTimeAfter));
    editPending = 0;
    if (!changed) {
        removeEditFolder();
        return;
    }
    const TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv || host_.session->path() != editContainer_) {
        tell("form1_mess_editnotstored", editTempPath);
        return;
    }
    const int index = currentEntry();
    if (index < 0) {
        // The page was deleted or moved meanwhile: storing the file in its place
        // would replace nothing, or another page. The edited file stays.
        tell("form1_mess_editgone", editTempPath);
        return;
    }
    if (host_.session->dv()->readOnly()) {
        tell("form1_mess_editnotstored", editTempPath);
        return;
    }
    if (after.size == 0) {
        // The store keeps no empty page; the old one stays rather than vanish.
        tell("form1_mess_editempty", editTempPath);
        return;
    }
    if (storeBack(index)) removeEditFolder();
}

bool PageEditor::storeBack(int index) {
    TDV* dv = host_.session->dv();
    const std::string shownFolder =
        host_.selectedFolder ? withoutTrailingSlash(dv->directory().nameAt(host_.selectedFolder()))
                             : std::string();
    int stored = -1;
    // One change replaces the page: a failure leaves the old page as it was.
    const bool ok = host_.session->change([&]() -> Status {
        TDV::ReplaceFileArgs args;
        args.modifiedDate = editTimeAfter.substr(0, 8);
        args.accessedDate = editDay;
        return dv->replaceFile(index, editTempPath, args, &stored);
    });
    if (host_.reload) host_.reload();
    if (!ok) {
        // The change was told; the edited file is kept for the user.
        tell("form1_mess_editnotstored", editTempPath);
        return false;
    }
    if (host_.showFolder) host_.showFolder(shownFolder);
    // The page stays selected when its folder is shown.
    const TDV* now = host_.session->dv();
    if (now && host_.list && host_.selectedFolder && stored >= 0 &&
        withoutTrailingSlash(now->directory().nameAt(host_.selectedFolder())) == editFolder) {
        for (int row = 0; row < host_.list->rowCount(); ++row) {
            if (host_.list->entryIndexAt(row) == stored) host_.list->selectRow(row);
        }
    }
    return true;
}

void PageEditor::removeEditFolder() {
    if (editDir_.empty()) return;
    platform::removeTempDir(editDir_);  // a folder left over goes with the other copies
    editDir_.clear();
}

}  // namespace pv
