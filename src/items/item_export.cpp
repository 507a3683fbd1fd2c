/*
 * Writes pages and folders of the open container to disk, and deletes or renames pages inside it.
 * Exports take their target from a dialog or the caller, ask before replacing unless the caller
 * waives it, and tell what could not be written. Deleting and renaming run inside a session
 * change; a reload follows a deletion, a listChanged call a rename. An edit in the list passes the
 * caption check and renameFile on its way to renameEntry, where the store's naming rules are
 * applied, while an edit whose row has gone gets there through renameUnlisted.
 */
#include "items/item_export.h"

#include "items/item_list_view.h"
#include "services/platform/trash.h"
#include "services/texts.h"
#include "store/container_path.h"
#include "store/dv.h"
#include "store/names.h"
#include "store/transfer.h"
#include "workspace/answers.h"
#include "workspace/container_session.h"
#include "workspace/error_report.h"
#include "workspace/form_message.h"
#include "workspace/form_messbox.h"

#include <QFileInfo>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace pv {
namespace {

// The save dialog of an exported page; its title is the program's own text.
const char* const kSaveTitle = "选择文件";
const char* const kSaveFilter = "html FILES (*.htm);;html FILES (*.html)";

// A message listing the items an export could not write stops here; the
// count says how many more there were.
constexpr int kListedSkips = 20;

QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The reverse of fromBytes: both sides are UTF-8, which lets renameUnlisted compare a caption with
// a stored name byte by byte.
std::string toBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

// Whether anything, a dangling link included, stands at path.
bool somethingAt(const QString& path) {
    // QFileInfo::exists follows a link and is false when the link's target is gone, so isSymLink
    // is asked as well.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

// The clipboard words its refused pastes with this too, so a problem added to NameProblem that is
// neither listed here nor a clash gets the general name message in both places.
const char* itemNameProblemKey(NameProblem problem) {
    switch (problem) {
        case NameProblem::componentTooLong:
        case NameProblem::pathTooLong:
        case NameProblem::companionFolderTooLong:
            return "form1_mess_filenametoolong";
        default:
            return isClash(problem) ? "form1_mess_samefileexist" : "form1_mess_filenameerr";
    }
}

ItemExport::ItemExport(const ItemHost& host) : host_(host) {}

QString ItemExport::textOf(const char* key) const {
    return QString::fromStdString(getText(key));
}

QString ItemExport::wordsFor(const Status& status) const {
    return statusText(status);
}

void ItemExport::tell(const QString& text) const {
    messbox(host_.window, text, textOf("mess_err"), kMessError);
}

void ItemExport::outputFile() {
    if (!host_.session || !host_.session->dv() || !host_.list) return;
    const QList<int> rows = host_.list->selectedRows();
    if (rows.isEmpty()) return;
    // Entry indexes and captions are taken first: nothing below changes the list,
    // but the dialogs let events run.
    std::vector<std::pair<int, QString>> items;
    for (int row : rows)
        items.emplace_back(host_.list->entryIndexAt(row), host_.list->caption(row));
    showMessageWindow(textOf("form1_wait_output"), kWaitShow);
    // The result is not used: a cancelled dialog or a failed page ends only its own turn, and the
    // next row still gets its dialog.
    for (const auto& [index, caption] : items) outputFile2(index, caption, false);
    showMessageWindow(QString(), kWaitClose);
}

bool ItemExport::outputFile2(int index, const QString& text, bool direct) {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv) return false;
    QString target = text;
    if (!direct) {
        target =
            answers().saveFile(QString::fromUtf8(kSaveTitle), QString::fromUtf8(kSaveFilter), text);
        if (target.isEmpty()) return false;
        if (somethingAt(target) &&
            messbox(host_.window, textOf("form1_mess_outputcheck"), textOf("mess_check"),
                    kMessQuestion) == Tform_messbox::kNo) {
            return false;
        }
    }
    const Status status = dv->extractItem(index, toBytes(target));
    if (!status.ok()) {
        tell(textOf("form1_mess_outputfileerr") + QLatin1Char('\n') +
             fromBytes(dv->directory().nameAt(index)) + QLatin1Char('\n') + wordsFor(status));
        return false;
    }
    return true;
}

void ItemExport::outputSelectedDirectory() {
    if (!host_.session || !host_.session->dv()) return;
    const QString chosen = answers().chooseFolder(textOf("form1_caption_outputdirectory"));
    if (chosen.trimmed().isEmpty()) return;
    outputDirectory(chosen, host_.selectedFolder ? host_.selectedFolder() : -1, true);
}

bool ItemExport::outputDirectory(const QString& target, int index, bool ask) {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv) return false;
    showMessageWindow(textOf("form1_wait_output"), kWaitShow);
    // The note goes before anything is told, so it does not stand over the box.
    const auto finish = [this](bool exported, const QString& told) {
        showMessageWindow(QString(), kWaitClose);
        if (!told.isEmpty()) tell(told);
        return exported;
    };

    std::string exportRoot;
    // The folder to be written is worked out first, so that the question about replacing it comes
    // before exportDirectory starts.
    Status status = exportRootFor(*dv, index, toBytes(target), &exportRoot);
    if (!status.ok()) return finish(false, wordsFor(status));
    const bool replace = somethingAt(fromBytes(exportRoot));
    if (replace && ask &&
        messbox(host_.window, textOf("form1_mess_outputdirectorycheck"), textOf("mess_check"),
                kMessQuestion) == Tform_messbox::kNo) {
        return finish(false, QString());
    }
    // The old folder goes to the trash, where the user can still get it back.
    const Remover toTrash = [this](const std::string& path) {
        if (platform::recycleFile(path)) return Status();
        return Status::error(Code::ioError,
                             toBytes(textOf("form1_mess_trasherr") + QLatin1Char('\n')) + path);
    };
    ExportReport report;
    const Progress progress = [](std::size_t done, std::size_t total, const std::string&) {
        showWaitProgress(done, total, "form1_wait_outputprogress");
    };
    status = exportDirectory(*dv, index, toBytes(target), replace, &report, progress, toTrash);
    if (!status.ok()) return finish(false, wordsFor(status));
    // An export that skipped items still counts as done and returns true. With nothing skipped the
    // text stays empty, and finish then shows no box.
    QString text;
    if (!report.skipped.empty()) {
        const std::size_t all = report.written.size() + report.skipped.size();
        text = textOf("form1_mess_outputskipped") +
               QStringLiteral(" %1 / %2").arg(report.written.size()).arg(all);
        // With 100 items written and 25 skipped, the first line ends in 100 / 125, twenty skipped
        // names follow with their reasons, and the last line counts the other 5.
        const int listed = std::min<int>(kListedSkips, static_cast<int>(report.skipped.size()));
        for (int k = 0; k < listed; ++k) {
            text += QLatin1Char('\n') + fromBytes(report.skipped[k]) + QStringLiteral(": ") +
                    statusShortText(report.reasons[k]);
        }
        if (report.skipped.size() > static_cast<std::size_t>(listed)) {
            text += QLatin1Char('\n') + textOf("form1_mess_outputmore") + QLatin1Char(' ') +
                    QString::number(report.skipped.size() - listed);
        }
    }
    return finish(true, text);
}

void ItemExport::delFile() {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv || !host_.list) return;
    const QList<int> rows = host_.list->selectedRows();
    if (rows.isEmpty()) {
        if (host_.reload) host_.reload();
        return;
    }
    if (messbox(host_.window, textOf("form1_mess_checkdelfile"), textOf("mess_check"),
                kMessQuestion) == Tform_messbox::kNo) {
        return;
    }
    // Comes after the question, so a No leaves the window alone, and before the first deletion,
    // while the selected folder's index still holds.
    if (host_.beforeReload) host_.beforeReload();
    // Highest entry index first, so a sorted list deletes what it shows. Each
    // page is found again by its name before it goes: a companion entry stored
    // before its page shifts the pages below it when that page is deleted.
    std::vector<std::pair<int, std::string>> pages;
    for (int row : rows) {
        const int index = host_.list->entryIndexAt(row);
        if (index >= 0 && index < dv->directory().count()) {
            pages.emplace_back(index, dv->directory().nameAt(index));
        }
    }
    // Entries 3, 7 and 5 go in the order 7, 5, 3: taking out entry 7 leaves 3 and 5 where they
    // were.
    std::sort(pages.begin(), pages.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    host_.session->change([&] {
        for (const auto& [index, name] : pages) {
            const int now = dv->directory().indexOfMainItem(name);
            if (now >= 0) dv->deleteEntry(now);
        }
        return Status();
    });
    if (host_.reload) host_.reload();
}

void ItemExport::startRename() {
    if (!host_.list) return;
    const QList<int> rows = host_.list->selectedRows();
    if (!rows.isEmpty()) host_.list->editRow(rows.first());
}

void ItemExport::ListViewDVEdited(int row, QString& text) {
    // Fetched from the list because text already holds the new caption, and both refusals below
    // need the old one to put back.
    const QString old = host_.list ? host_.list->caption(row) : QString();
    if (!checkname(text)) {
        messbox(host_.window, textOf("form1_mess_samefileexist"), textOf("mess_err"), kMessError);
        text = old;
        return;
    }
    if (!renameFile(row, text)) text = old;
}

// Compares with the listed captions only, so passing is no promise: renameEntry still asks the
// store's rules before the entry is renamed.
bool ItemExport::checkname(const QString& name) const {
    return !host_.list || !host_.list->captions().contains(name);
}

bool ItemExport::renameFile(int row, const QString& name) {
    // The caption is set only after the entry itself was renamed, so a refused name never reaches
    // the list from here.
    if (!host_.list || !renameEntry(host_.list->entryIndexAt(row), name)) return false;
    host_.list->setCaption(row, name);
    if (host_.listChanged) host_.listChanged();
    return true;
}

void ItemExport::renameUnlisted(int index, const QString& before, const QString& name) {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv || index < 0 || index >= dv->directory().count() || name == before) return;
    // The index may mean another entry by now. If it was 4 for a page called "a" and entry 4 is
    // now called "b", the names differ and nothing is renamed.
    if (ownName(dv->directory().nameAt(index)) != toBytes(before)) return;
    if (renameEntry(index, name) && host_.listChanged) host_.listChanged();
}

bool ItemExport::renameEntry(int index, const QString& name) {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv || index < 0 || index >= dv->directory().count()) return false;
    const std::string stored = toBytes(name);
    // Asked of the store's rules before the change, so a refused name gets its
    // own words and no backup is written for it.
    const std::string oldName = dv->directory().nameAt(index);
    // Only the last part of the name changes, so the check runs in the item's present folder. The
    // companion folder is passed along because its length too can rule a name out.
    const NameProblem problem =
        itemNameProblem(dv->directory(), folderPart(oldName), stored,
                        dv->directory().items(index).getCompanionFolder(), index);
    if (problem != NameProblem::none) {
        messbox(host_.window, textOf(itemNameProblemKey(problem)), textOf("mess_err"), kMessError);
        return false;
    }
    // The session's answer is the result, so both callers update the window only after the change
    // went through.
    return host_.session->change([&] { return dv->renameItem(index, stored); });
}

}  // namespace pv
