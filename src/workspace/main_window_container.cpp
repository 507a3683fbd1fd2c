// The main window's handling of whole containers: new, open, save, save a copy,
// compact, change password, close, reload and the recent containers.

#include "items/item_list_view.h"
#include "items/page_viewer.h"
#include "services/platform/tempdir.h"
#include "services/recent.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/file.h"
#include "ui_main_window.h"
#include "workspace/answers.h"
#include "workspace/container_session.h"
#include "workspace/error_report.h"
#include "workspace/form_editpass.h"
#include "workspace/form_message.h"
#include "workspace/form_messbox.h"
#include "workspace/globals.h"
#include "workspace/main_window.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

// Opens, saves, copies, compacts and closes containers through session_, and keeps the window in
// step with it. The open commands gather a path and a password and pass both to openContainer,
// which ends in showContainer on success and in closeDV on failure. A reload closes and reopens
// the same session instead, then selects the folder kept in reloadPath, which has to be set
// beforehand. A pending page edit has to be finished while its container is still open and before
// the temporary copies are removed.
const char* const kContainerFilter = "WP FILES (*.wp)";

// The name with ".wp" appended unless it already ends in ".wp" or ".WP".
QString withContainerExtension(const QString& name) {
    // A name shorter than three characters is compared whole. "book" becomes "book.wp", and a
    // mixed-case ending does not count: "book.Wp" becomes "book.Wp.wp".
    const QString tail = name.right(3);
    if (tail == QLatin1String(".wp") || tail == QLatin1String(".WP")) return name;
    return name + QStringLiteral(".wp");
}

// Paths go to the store as UTF-8 bytes; fromPath is the way back for labels, messages and menu
// entries.
std::string toPath(const QString& path) {
    return path.toUtf8().toStdString();
}

QString fromPath(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// Whether two paths name one file, links and other spellings included.
bool sameFile(const std::string& a, const std::string& b) {
    const pv::PathInfo x = pv::systemFileSystem().stat(a);
    const pv::PathInfo y = pv::systemFileSystem().stat(b);
    // Inode numbers are unique only within one file system, so the device has to match too.
    if (x.exists && y.exists) return x.device == y.device && x.inode == y.inode;
    // With either file missing there is no inode to compare, so the absolute spellings decide.
    // This is the usual case for a copy saved under a new name.
    return QFileInfo(fromPath(a)).absoluteFilePath() == QFileInfo(fromPath(b)).absoluteFilePath();
}

}  // namespace

// Reopens the session's own container without asking for a path or password. A failure clears the
// window through closeDV and returns false; reload then refreshes the commands.
bool TForm1::getDV() {
    if (!session_->reopen()) {
        closeDV();
        return false;
    }
    return showContainer();
}

bool TForm1::openContainer(const std::string& path, const std::string& password) {
    // Comes first because the edited page is stored in the container that is still open here.
    finishPendingEdit();
    // Opening another container closes this one.
    if (session_->isOpen()) removeTempCopies();
    if (!session_->open(path, password, pv::ContainerSession::Recovery::first)) {
        closeDV();
        return false;
    }
    return showContainer();
}

// Needs an open session, since showLabels and loadDirect use dv() unchecked. The result is always
// true, so that getDV and openContainer can return it directly.
bool TForm1::showContainer() {
    showLabels();
    loadDirect();
    refreshCommands();
    return true;
}

void TForm1::showLabels() {
    const std::string date = dv()->header().getCreatedDate();
    QString shown = QString::fromStdString(date);
    // The first eight characters are split 4-2-2, so YYYYMMDD is shown as YYYY-MM-DD and anything
    // after them is dropped. A shorter value is shown as stored, which also keeps substr within
    // range.
    if (date.size() >= 8) {
        shown = QString::fromStdString(date.substr(0, 4) + "-" + date.substr(4, 2) + "-" +
                                       date.substr(6, 2));
    }
    ui->L_date->setText(textOf("form1_l_date") + shown);
    ui->L_path->setText(textOf("form1_l_path") + fromPath(session_->path()));
}

// May be called with no open session, as after a failed open: then only the labels go back to
// their bare captions.
void TForm1::closeDV() {
    if (session_->isOpen()) {
        // While this is 1, treeDVChange and treeItemChanged return at once, so clearing the tree
        // does not load files or start a rename for nodes that are going away.
        closing = 1;
        // A rename queued by treeItemChanged holds a node pointer that the clear below makes
        // invalid. The new generation number makes that queued call return before it touches the
        // node.
        ++treeGeneration_;
        ui->TreeDV->clear();
        ui->ListViewDV->clear();
        session_->close();
        closing = 0;
    }
    ui->L_date->setText(textOf("form1_l_date"));
    ui->L_path->setText(textOf("form1_l_path"));
}

bool TForm1::saveDV() {
    return session_->save();
}

// Returns the password to open path with, or nullopt when nothing is to be opened. An existing
// file needs its password once; a missing one is confirmed first and then gets a new password,
// typed twice. offerForget adds the question whether to drop a missing file from the recent list,
// asked only after No.
std::optional<std::string> TForm1::askPasswordFor(const std::string& path, bool offerForget) {
    if (pv::systemFileSystem().lstat(path).exists) {
        return pv::editPassword(pv::kPasswordOnce,
                                textOr("form1_caption_checkpassword", "密码确认"));
    }
    // A file that has gone (moved, renamed, on a drive not attached) is not
    // silently replaced by a new, empty container at its old place.
    const QString missing = fromPath(path) + QLatin1Char('\n') + textOf("form1_mess_filemissing");
    if (pv::messbox(this, missing, textOf("mess_check"), pv::kMessQuestion) == Tform_messbox::kNo) {
        if (offerForget &&
            pv::messbox(this, textOf("form1_mess_forgetrecent"), textOf("mess_check"),
                        pv::kMessQuestion) != Tform_messbox::kNo) {
            forgetRecentFile(path);
        }
        return std::nullopt;
    }
    return pv::editPassword(pv::kPasswordTwice, textOr("form1_caption_newpassword", "输入密码"));
}

void TForm1::forgetRecentFile(const std::string& path) {
    pv::removeRecentFile(path);
    for (QAction* entry : pm_system->actions()) {
        // The menu holds other commands too, so the entries are known by the object names
        // addHistoryMenu gives them. The tooltip is compared rather than the text, because the
        // text has its ampersands doubled.
        if (entry->objectName().startsWith(QLatin1String("history_")) && !entry->isSeparator() &&
            entry->toolTip() == fromPath(path)) {
            pm_system->removeAction(entry);
            // This can run inside the entry's own triggered signal, by way of n_dohistoryClick.
            // Deleting the action at once would destroy the sender in the middle of its call.
            entry->deleteLater();
        }
    }
}

void TForm1::getpara(const QStringList& arguments) {
    // The first argument is the program itself, so a file is named only from two on. Further
    // arguments are ignored.
    if (arguments.size() < 2) return;
    const QString argument = arguments.at(1).trimmed();
    // Only the extension is compared without case: the path itself is kept as
    // given, since the file system tells letter cases apart.
    if (!argument.right(3).toLower().endsWith(QLatin1String(".wp"))) return;
    const std::string path = toPath(QFileInfo(argument).absoluteFilePath());
    const std::optional<std::string> password = askPasswordFor(path, false);
    if (password) openContainer(path, *password);
}

void TForm1::N_newClick() {
    clearmenu();
    const QString name = pv::answers().newFile(textOr("form1_caption_newcontainer", "新建容器"),
                                               QLatin1String(kContainerFilter));
    if (name.isEmpty()) return;
    // The extension is added before the existence check, so typing "book" finds an existing
    // "book.wp".
    const std::string path = toPath(withContainerExtension(name));
    std::optional<std::string> password;
    if (pv::systemFileSystem().lstat(path).exists) {
        // The existing container is opened, not replaced: say so, and ask the
        // password it already has rather than a new one.
        pv::messbox(this, textOf("form1_mess_containerexists"), textOf("mess_information"),
                    pv::kMessInformation);
        password =
            pv::editPassword(pv::kPasswordOnce, textOr("form1_caption_checkpassword", "密码确认"));
    } else {
        password =
            pv::editPassword(pv::kPasswordTwice, textOr("form1_caption_newpassword", "输入密码"));
    }
    if (password) openContainer(path, *password);
}

void TForm1::N_openClick() {
    clearmenu();
    const QStringList names = pv::answers().openFiles(QString(), QLatin1String(kContainerFilter));
    if (names.isEmpty()) return;
    const std::optional<std::string> password =
        pv::editPassword(pv::kPasswordOnce, textOr("form1_caption_checkpassword", "密码确认"));
    // Only the first chosen file is opened, even if the dialog returns several.
    if (password) openContainer(toPath(names.first()), *password);
}

void TForm1::N_saveClick() {
    clearmenu();
    pv::showMessageWindow(textOf("form1_wait_save"), pv::kWaitShow);
    saveDV();
    pv::showMessageWindow(QString(), pv::kWaitClose);
}

void TForm1::n_saveasClick() {
    clearmenu();
    saveasDV();
}

void TForm1::saveasDV() {
    if (!session_->isOpen()) return;
    const QString chosen = pv::answers().saveFile(QString(), QString(), QString());
    if (chosen.isEmpty()) return;
    const std::string target = toPath(withContainerExtension(chosen));
    // Neither the open container nor its backup may be the target. The comparison uses the
    // completed name, so choosing "book" while "book.wp" is open is refused as well.
    if (sameFile(target, session_->path()) || sameFile(target, dv()->backupPath())) {
        pv::messbox(this, textOf("form1_mess_saveasself"), textOf("mess_err"), pv::kMessError);
        return;
    }
    // Asked about the completed name: when "book" was chosen, "book.wp" is a name the file dialog
    // has not seen.
    if (pv::systemFileSystem().lstat(target).exists &&
        pv::messbox(this, textOf("form1_mess_outputcheck"), textOf("mess_check"),
                    pv::kMessQuestion) == Tform_messbox::kNo) {
        return;
    }
    pv::showMessageWindow(textOf("form1_wait_save"), pv::kWaitShow);
    session_->saveAs(target);
    pv::showMessageWindow(QString(), pv::kWaitClose);
}

void TForm1::N_manageClick() {
    clearmenu();
    pv::showMessageWindow(textOf("form1_wait_manage"), pv::kWaitShow);
    resetDV();
    pv::showMessageWindow(QString(), pv::kWaitClose);
}

void TForm1::resetDV() {
    session_->compact();
}

void TForm1::N_passwardClick() {
    clearmenu();
    if (!session_->isOpen()) return;
    const std::optional<std::string> password =
        pv::editPassword(pv::kPasswordTwice, textOr("form1_caption_changepassword", "修改密码"));
    if (password) session_->setPassword(*password);
}

void TForm1::N_closeClick() {
    clearmenu();
    // Has to precede closeContainer, whose first step removes the temporary copies.
    finishPendingEdit();
    closeContainer();
    refreshCommands();
}

void TForm1::closeContainer() {
    removeTempCopies();
    if (session_->isOpen()) {
        // The path is taken while the session is still open, before closeDV.
        pv::addRecentFile(session_->path());
        closeDV();
    }
}

void TForm1::removeTempCopies() {
    pageViewer_->clear();
    setPreviewShown(false);
    ui->CheckBox2->setEnabled(false);
    // The copies hold the container's pages in the clear: they go with it. A
    // pending edit must be finished before this line (the container is still
    // open here, so it can be stored).
    pv::reportError(pv::platform::removeTempCopies());
}

// Keeps the selected folder as a path, since a reload rebuilds the tree and its nodes. An empty
// path means the root; no value leaves the selection as loadDirect sets it.
void TForm1::before_reload1() {
    QTreeWidgetItem* node = selectedNode();
    reloadPath.reset();
    if (node) reloadPath = folderPathOf(node);
}

// Used before a folder is deleted, so that the reload does not look for the deleted one. With
// siblings a, b and c, deleting b selects a; deleting a leaves no value, and the root stays
// selected.
void TForm1::before_reload2() {
    QTreeWidgetItem* node = selectedNode();
    QTreeWidgetItem* previous = node ? pv::previousSibling(node) : nullptr;
    reloadPath.reset();
    if (previous) reloadPath = folderPathOf(previous);
}

std::string TForm1::folderPathOf(QTreeWidgetItem* node) const {
    const int index = pv::entryIndexOf(node);
    if (!dv() || index < 0) return {};
    return pv::withoutTrailingSlash(dv()->directory().nameAt(index));
}

void TForm1::selectFolderPath(const std::string& path) {
    const pv::TDV* container = dv();
    if (!container) return;
    QTreeWidgetItem* node = ui->TreeDV->topLevelItem(0);
    // An empty path keeps the root node taken above. Otherwise the path is looked up among the
    // folder entries, and if none matches, the selection stays as it is.
    if (!path.empty()) {
        const pv::TDVDirectory& dir = container->directory();
        int index = -1;
        for (int i = 0; i < dir.count() && index < 0; ++i) {
            if (dir.items(i).isFolder() && pv::withoutTrailingSlash(dir.nameAt(i)) == path)
                index = i;
        }
        node = index < 0 ? nullptr : pv::findNodeByIndex(ui->TreeDV, index);
    }
    if (node) ui->TreeDV->setCurrentItem(node);
}

// reloadPath is not cleared here, so it has to be set anew before each reload; otherwise the
// previous folder would be selected again.
void TForm1::reload() {
    closeDV();
    if (!getDV()) {
        // The container could not be opened again: the window must not claim one.
        refreshCommands();
        return;
    }
    if (reloadPath) selectFolderPath(*reloadPath);
}

void TForm1::addHistoryMenu(const std::vector<std::string>& recentFiles) {
    if (recentFiles.empty()) return;
    pm_system->addSeparator()->setObjectName(QStringLiteral("history_0"));
    int n = 0;
    for (const std::string& path : recentFiles) {
        const QString shown = fromPath(path);
        QAction* entry =
            pm_system->addAction(QString(shown).replace(QLatin1Char('&'), QLatin1String("&&")));
        // The number is raised before use: the separator keeps history_0 and the first file gets
        // history_1.
        entry->setObjectName(QStringLiteral("history_%1").arg(++n));
        entry->setToolTip(shown);
        connect(entry, &QAction::triggered, this, [this, entry] {
            runCommand([this, entry] { n_dohistoryClick(entry->toolTip()); });
        });
    }
}

void TForm1::n_dohistoryClick(const QString& hint) {
    clearmenu();
    const QString path = hint.trimmed();
    if (!path.right(3).toLower().endsWith(QLatin1String(".wp"))) return;
    const std::string chosen = toPath(path);
    if (!pv::systemFileSystem().lstat(chosen).exists) {
        // Asked before the open container is closed: No leaves everything as it was.
        const std::optional<std::string> password = askPasswordFor(chosen, true);
        if (!password) return;
        if (action(pv::Command::N_close)->isEnabled()) N_closeClick();
        openContainer(chosen, *password);
        return;
    }
    // Here the open container is closed before the password is asked, so cancelling the password
    // leaves none open.
    if (action(pv::Command::N_close)->isEnabled()) N_closeClick();
    const std::optional<std::string> password =
        pv::editPassword(pv::kPasswordOnce, textOr("form1_caption_checkpassword", "密码确认"));
    if (password) openContainer(chosen, *password);
}
