/*
 * Cutting or copying records full entry names, the wanted action and the path of the open
 * container; pasting turns the names back into entry indexes and hands those to the store. A paste
 * takes its names out of the clipboard before it starts, runs its store calls inside one session
 * change, and holds back refusals until that change is over. The host's beforeReload runs ahead of
 * the change and reload after it, because tree and list work with indexes that the change may
 * shift.
 */
#include "items/item_clipboard.h"

#include "items/clip_state.h"
#include "items/item_export.h"
#include "items/item_list_view.h"
#include "services/texts.h"
#include "store/container_path.h"
#include "store/dv.h"
#include "store/names.h"
#include "workspace/container_session.h"
#include "workspace/error_report.h"
#include "workspace/form_message.h"
#include "workspace/form_messbox.h"

#include <algorithm>

namespace pv {
namespace {

QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A refusal that changed nothing and is told in the clipboard's own words,
// rather than a failure of the disk that the session reports.
bool isRefusal(const Status& status) {
    // A refused name shows in nameProblem, a folder pasted into itself in the reason, so both have
    // to be asked.
    return status.nameProblem() != NameProblem::none || status.reason() == Reason::folderIntoItself;
}

}  // namespace

ItemClipboard::ItemClipboard(const ItemHost& host) : host_(host) {}

QString ItemClipboard::textOf(const char* key) const {
    return QString::fromStdString(getText(key));
}

void ItemClipboard::tell(const QString& text) const {
    messbox(host_.window, text, textOf("mess_err"), kMessError);
}

// The container is recognised by its path alone: with another one open the names stay stored but
// count as empty, and they count again once the same path is open.
bool ItemClipboard::filledHere(const std::string& container) const {
    return host_.session && host_.session->isOpen() && host_.session->path() == container;
}

int ItemClipboard::itemClipState() const {
    return filledHere(itemContainer_) ? itemClipState_ : kClipEmpty;
}

int ItemClipboard::directClipState() const {
    return filledHere(directContainer_) ? directClipState_ : kClipEmpty;
}

void ItemClipboard::clear() {
    itemClipState_ = kClipEmpty;
    directClipState_ = kClipEmpty;
    itemClipList_.clear();
    directClipList_.clear();
}

void ItemClipboard::cutFiles() {
    fillFiles(kClipCut);
}

void ItemClipboard::copyFiles() {
    fillFiles(kClipCopied);
}

void ItemClipboard::fillFiles(int state) {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv || !host_.list) return;
    QList<int> rows = host_.list->selectedRows();
    if (rows.isEmpty()) return;
    // Sorted so that the reverse walk gives a fixed order: selected rows 5, 2 and 3 become 2, 3, 5
    // here and are stored as 5, 3, 2.
    std::sort(rows.begin(), rows.end());
    itemClipList_.clear();
    // From the last row to the first, as the list shows them.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        const int index = host_.list->entryIndexAt(*row);
        if (index >= 0 && index < dv->directory().count()) {
            itemClipList_.push_back(dv->directory().nameAt(index));
        }
    }
    itemClipState_ = state;
    itemContainer_ = host_.session->path();
}

void ItemClipboard::cutDirectory() {
    fillDirectory(kClipCut);
}

void ItemClipboard::copyDirectory() {
    fillDirectory(kClipCopied);
}

void ItemClipboard::fillDirectory(int state) {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    // A missing callback counts as -1, the root, and the test below then leaves the earlier folder
    // clipboard as it was.
    const int index = host_.selectedFolder ? host_.selectedFolder() : -1;
    // The root is neither cut nor copied.
    if (!dv || index < 0 || index >= dv->directory().count()) return;
    directClipList_ = {dv->directory().nameAt(index)};
    directClipState_ = state;
    directContainer_ = host_.session->path();
}

void ItemClipboard::pasteFiles() {
    // Read before anything is reset, and through itemClipState: with another container open it is
    // kClipEmpty, so neither branch below runs, though the names are dropped all the same.
    const int state = itemClipState();
    const std::vector<std::string> names = std::move(itemClipList_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    itemClipList_.clear();
    itemClipState_ = kClipEmpty;
    if (state == kClipCut) chagefilepath(names);
    if (state == kClipCopied) copyfile(names);
}

void ItemClipboard::chagefilepath(const std::vector<std::string>& names) {
    TDV* dv = host_.session->dv();
    if (host_.beforeReload) host_.beforeReload();
    const int target = host_.selectedFolder ? host_.selectedFolder() : -1;
    std::vector<QString> told;
    // Moved and saved at once, like every other change: a move left for a
    // later save would be lost by a crash in between.
    host_.session->change([&] {
        // The target becomes a path before the first move, while its index still holds. Moves may
        // shift entries, which is also why each name is looked up on its own turn.
        const std::string targetPath = withoutTrailingSlash(dv->directory().nameAt(target));
        for (const std::string& name : names) {
            const int index = dv->directory().indexOfMainItem(name);
            if (index < 0) {
                told.push_back(textOf("form1_mess_pastegone") + QLatin1Char('\n') +
                               fromBytes(name));
                continue;
            }
            // Its own row shows the name there already.
            if (folderOf(name) == targetPath) {
                told.push_back(textOf("form1_mess_samefileexist") + QLatin1Char('\n') +
                               fromBytes(name));
                continue;
            }
            const Status moved = dv->moveItem(index, targetPath);
            if (isRefusal(moved)) {
                told.push_back(textOf(itemNameProblemKey(moved.nameProblem())) + QLatin1Char('\n') +
                               fromBytes(name));
                continue;
            }
            // This returns from the lambda alone: the failure goes to the session, the remaining
            // names are left out, and the messages gathered so far are still told below.
            PV_RETURN_IF_ERROR(moved);
        }
        return Status();
    });
    for (const QString& text : told) tell(text);
    if (host_.reload) host_.reload();
}

void ItemClipboard::copyfile(const std::vector<std::string>& names) {
    TDV* dv = host_.session->dv();
    showMessageWindow(textOf("form1_wait_paste"), kWaitShow);
    if (host_.beforeReload) host_.beforeReload();
    const int target = host_.selectedFolder ? host_.selectedFolder() : -1;
    std::vector<QString> told;
    host_.session->change([&] {
        std::size_t done = 0;
        for (const std::string& name : names) {
            const int index = dv->directory().indexOfMainItem(name);
            if (index < 0) {
                told.push_back(textOf("form1_mess_pastegone") + QLatin1Char('\n') +
                               fromBytes(name));
            } else {
                PV_RETURN_IF_ERROR(copyitem(index, target, &told));
            }
            // Gone and refused names count too, so the note reaches its end: of three names with
            // the second gone it shows 1, 2 and 3 of 3.
            showWaitProgress(++done, names.size(), "form1_wait_pasteprogress");
        }
        return Status();
    });
    showMessageWindow(QString(), kWaitClose);
    for (const QString& text : told) tell(text);
    if (host_.reload) host_.reload();
}

Status ItemClipboard::copyitem(int index, int target, std::vector<QString>* told) {
    TDV* dv = host_.session->dv();
    // Read before the copy, while index is known to mean this item; a message built afterwards
    // could name a shifted entry.
    const std::string name = dv->directory().nameAt(index);
    // The copy keeps the page's dates, extra code, notes and companion files.
    const Status copied = dv->copyItem(index, target);
    if (isRefusal(copied)) {
        told->push_back(textOf(itemNameProblemKey(copied.nameProblem())) + QLatin1Char('\n') +
                        fromBytes(name));
        // An empty Status counts as success, so copyfile goes on with the next name and the
        // refusal stays in told.
        return {};
    }
    return copied;
}

void ItemClipboard::pasteDirectory() {
    const int state = directClipState();
    const std::string name = directClipList_.empty() ? std::string() : directClipList_.front();
    directClipList_.clear();
    directClipState_ = kClipEmpty;
    if (state == kClipCut) copydirectory(false, name);
    if (state == kClipCopied) copydirectory(true, name);
}

void ItemClipboard::copydirectory(bool keep, const std::string& name) {
    TDV* dv = host_.session->dv();
    if (host_.beforeReload) host_.beforeReload();
    const int target = host_.selectedFolder ? host_.selectedFolder() : -1;
    const int index = dv->directory().indexOfFolder(name);
    if (index < 0) {
        tell(textOf("form1_mess_pastegone") + QLatin1Char('\n') + fromBytes(name));
        return;
    }
    // A move re-prefixes the names below the folder, so it keeps every entry
    // with its notes, dates and companion files; nothing is deleted.
    Status refused;
    if (keep) showMessageWindow(textOf("form1_wait_paste"), kWaitShow);
    host_.session->change([&] {
        const Status st = keep ? copydirectoryitem(index, target) : dv->moveFolder(index, target);
        // A refusal is carried out of the lambda in refused and handed to the session as success,
        // which leaves its wording to the tests after the change.
        if (isRefusal(st)) {
            refused = st;
            return Status();
        }
        return st;
    });
    if (keep) showMessageWindow(QString(), kWaitClose);
    // The reason is tested first because a folder pasted into itself is no matter of names; what
    // is neither that nor a clash is worded from the status.
    if (!refused.ok()) {
        if (refused.reason() == Reason::folderIntoItself) {
            tell(textOf("form1_mess_pasteintoitself"));
        } else if (isClash(refused.nameProblem())) {
            tell(textOf("form1_mess_samenodeexist"));
        } else {
            tell(statusText(refused));
        }
    }
    if (host_.reload) host_.reload();
}

// Progress goes to the wait note that copydirectory has opened, so the call belongs between the
// opening and the closing of that note.
Status ItemClipboard::copydirectoryitem(int index, int target) {
    return host_.session->dv()->copyFolder(
        index, target, nullptr, [](std::size_t done, std::size_t total) {
            showWaitProgress(done, total, "form1_wait_pasteprogress");
        });
}

}  // namespace pv
