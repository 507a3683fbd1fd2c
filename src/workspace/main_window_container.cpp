// The main window's handling of whole containers: new, open, save, save a copy,
// compact, change password, close, reload and the recent containers.

#include "items/item_list_view.h"
#include "services/recent.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/recovery.h"
#include "store/file.h"
#include "store/globals.h"
#include "ui_main_window.h"
#include "workspace/answers.h"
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

const char* const kContainerFilter = "WP FILES (*.wp)";

// The name with ".wp" appended unless it already ends in ".wp" or ".WP".
QString withContainerExtension(const QString& name) {
    const QString tail = name.right(3);
    if (tail == QLatin1String(".wp") || tail == QLatin1String(".WP")) return name;
    return name + QStringLiteral(".wp");
}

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
    if (x.exists && y.exists) return x.device == y.device && x.inode == y.inode;
    return QFileInfo(fromPath(a)).absoluteFilePath() == QFileInfo(fromPath(b)).absoluteFilePath();
}

// The container commands that follow the open state.
const char* const kOpenCommands[] = {"N_save",   "n_saveas",   "N_close", "N_passward",
                                     "N_manage", "N_bookmark", "N_find",  "N_near"};

}  // namespace

bool TForm1::getDV() {
    pv::Status status;
    container = pv::TDV::Create(pv::gDVPath, pv::gDVPassword, &status);
    pv::gOpenResult = container ? 0 : pv::openResultFor(status);
    if (!container) {
        closeDV();
        QString text;
        if (pv::gOpenResult == 1) {
            text = textOf("form1_mess_openDVerr");
        } else if (pv::gOpenResult == 2) {
            text = textOf("form1_mess_passwarderr");
        } else {
            text = QString::fromStdString(status.message());
        }
        pv::messbox(this, text, textOf("mess_err"), 16);
        return false;
    }
    showLabels();
    loadDirect();
    setContainerState(true);
    return true;
}

void TForm1::showLabels() {
    const std::string date = container->header().getCreatedDate();
    QString shown = QString::fromStdString(date);
    if (date.size() >= 8) {
        shown = QString::fromStdString(date.substr(0, 4) + "-" + date.substr(4, 2) + "-" +
                                       date.substr(6, 2));
    }
    ui->L_date->setText(textOf("form1_l_date") + shown);
    ui->L_path->setText(textOf("form1_l_path") + fromPath(pv::gDVPath));
}

void TForm1::closeDV() {
    if (container) {
        closing = 1;
        ++treeGeneration_;
        ui->TreeDV->clear();
        ui->ListViewDV->clear();
        // Releasing the engine writes what changed; a failure must reach the user.
        if (container->changed()) pv::reportError(container->flush());
        container.reset();
        closing = 0;
    }
    ui->L_date->setText(textOf("form1_l_date"));
    ui->L_path->setText(textOf("form1_l_path"));
}

bool TForm1::saveDV() {
    if (!container) return false;
    pv::Status status = container->flush();
    if (status.ok()) status = container->deleteBackup();
    pv::reportError(status);
    return status.ok();
}

void TForm1::setContainerState(bool open) {
    action(QStringLiteral("N_new"))->setEnabled(!open);
    action(QStringLiteral("N_open"))->setEnabled(!open);
    for (const char* name : kOpenCommands) action(QLatin1String(name))->setEnabled(open);
    if (!open) {
        for (QMenu* m : {pm_direct, PM_file}) {
            for (QAction* a : m->actions()) {
                if (!a->isSeparator()) a->setEnabled(false);
            }
        }
    }
    refreshTB();
}

bool TForm1::recoverBeforeOpen() {
    pv::RecoveryReport report;
    const pv::Status status = pv::recoverFromBackup(pv::gDVPath, &report);
    if (!status.ok()) {
        // A backup that could not be put back must not be overwritten by the
        // next save: the container stays closed until it is dealt with.
        pv::messbox(this, QString::fromStdString(status.message()), textOf("mess_err"), 16);
        return false;
    }
    if (report.restored) {
        pv::messbox(this, textOf("form1_mess_recovered"), textOf("mess_information"), 64);
    } else if (report.discarded) {
        pv::messbox(this, textOf("form1_mess_backupremoved"), textOf("mess_information"), 64);
    }
    return true;
}

bool TForm1::openContainer() {
    return recoverBeforeOpen() && getDV();
}

int TForm1::askPasswordFor(const std::string& path, bool offerForget) {
    if (pv::systemFileSystem().lstat(path).exists) {
        pv::editPassword(2, textOr("form1_caption_checkpassword", "密码确认"));
        return pv::gPassCancelled == 1 ? 0 : 2;
    }
    // A file that has gone (moved, renamed, on a drive not attached) is not
    // silently replaced by a new, empty container at its old place.
    const QString missing = fromPath(path) + QLatin1Char('\n') + textOf("form1_mess_filemissing");
    if (pv::messbox(this, missing, textOf("mess_check"), 292) == Tform_messbox::kNo) {
        if (offerForget && pv::messbox(this, textOf("form1_mess_forgetrecent"),
                                       textOf("mess_check"), 292) != Tform_messbox::kNo) {
            forgetRecentFile(path);
        }
        return 0;
    }
    pv::editPassword(1, textOr("form1_caption_newpassword", "输入密码"));
    return pv::gPassCancelled == 1 ? 0 : 1;
}

void TForm1::forgetRecentFile(const std::string& path) {
    pv::removeRecentFile(path);
    for (QAction* entry : pm_system->actions()) {
        if (entry->objectName().startsWith(QLatin1String("history_")) && !entry->isSeparator() &&
            entry->toolTip() == fromPath(path)) {
            pm_system->removeAction(entry);
            entry->deleteLater();
        }
    }
}

void TForm1::getpara(const QStringList& arguments) {
    if (arguments.size() < 2) return;
    const QString argument = arguments.at(1).trimmed();
    // Only the extension is compared without case: the path itself is kept as
    // given, since the file system tells letter cases apart.
    if (!argument.right(3).toLower().endsWith(QLatin1String(".wp"))) return;
    const std::string path = toPath(QFileInfo(argument).absoluteFilePath());
    if (askPasswordFor(path, false) == 0) return;
    pv::gDVPath = path;
    openContainer();
}

void TForm1::N_newClick() {
    clearmenu();
    const QString name = pv::answers().newFile(textOr("form1_caption_newcontainer", "新建容器"),
                                               QLatin1String(kContainerFilter));
    if (name.isEmpty()) return;
    pv::gOpenResult = 0;
    pv::gDVPath = toPath(withContainerExtension(name));
    if (pv::systemFileSystem().lstat(pv::gDVPath).exists) {
        // The existing container is opened, not replaced: say so, and ask the
        // password it already has rather than a new one.
        pv::messbox(this, textOf("form1_mess_containerexists"), textOf("mess_information"), 64);
        pv::editPassword(2, textOr("form1_caption_checkpassword", "密码确认"));
    } else {
        pv::editPassword(1, textOr("form1_caption_newpassword", "输入密码"));
    }
    if (pv::gPassCancelled == 1) return;
    openContainer();
}

void TForm1::N_openClick() {
    clearmenu();
    const QStringList names = pv::answers().openFiles(QString(), QLatin1String(kContainerFilter));
    if (names.isEmpty()) return;
    pv::gOpenResult = 0;
    pv::gDVPath = toPath(names.first());
    pv::editPassword(2, textOr("form1_caption_checkpassword", "密码确认"));
    if (pv::gPassCancelled == 1) return;
    openContainer();
}

void TForm1::N_saveClick() {
    clearmenu();
    pv::showMessageWindow(textOf("form1_wait_save"), 1);
    saveDV();
    pv::showMessageWindow(QString(), 2);
}

void TForm1::n_saveasClick() {
    clearmenu();
    saveasDV();
}

void TForm1::saveasDV() {
    if (!container) return;
    const QString chosen = pv::answers().saveFile(QString(), QString(), QString());
    if (chosen.isEmpty()) return;
    const std::string target = toPath(withContainerExtension(chosen));
    if (sameFile(target, pv::gDVPath) || sameFile(target, container->backupPath())) {
        pv::messbox(this, textOf("form1_mess_saveasself"), textOf("mess_err"), 16);
        return;
    }
    if (pv::systemFileSystem().lstat(target).exists &&
        pv::messbox(this, textOf("form1_mess_outputcheck"), textOf("mess_check"), 292) ==
            Tform_messbox::kNo) {
        return;
    }
    pv::showMessageWindow(textOf("form1_wait_save"), 1);
    const pv::Status status = container->saveAs(target);
    pv::showMessageWindow(QString(), 2);
    pv::reportError(status);
}

void TForm1::N_manageClick() {
    clearmenu();
    pv::showMessageWindow(textOf("form1_wait_manage"), 1);
    resetDV();
    pv::showMessageWindow(QString(), 2);
}

void TForm1::resetDV() {
    if (!container) return;
    pv::reportError(container->compact());
}

void TForm1::N_passwardClick() {
    clearmenu();
    if (!container) return;
    const std::string before = pv::gDVPassword;
    pv::editPassword(1, textOr("form1_caption_changepassword", "修改密码"));
    if (pv::gPassCancelled == 1) return;
    const pv::Status status = container->setPassword(pv::gDVPassword);
    if (!status.ok()) {
        // A reload must keep opening with the password the file holds.
        pv::gDVPassword = before;
        pv::reportError(status);
    }
}

void TForm1::N_closeClick() {
    clearmenu();
    pv::addRecentFile(pv::gDVPath);
    closeDV();
    setContainerState(false);
}

void TForm1::before_reload1() {
    QTreeWidgetItem* node = selectedNode();
    reloadIndex = node ? pv::entryIndexOf(node) : -1;
}

void TForm1::before_reload2() {
    QTreeWidgetItem* node = selectedNode();
    QTreeWidgetItem* previous = node ? pv::previousSibling(node) : nullptr;
    reloadIndex = previous ? pv::entryIndexOf(previous) : -1;
}

void TForm1::reload() {
    closeDV();
    if (!getDV()) {
        // The container could not be opened again: the window must not claim one.
        setContainerState(false);
        return;
    }
    if (reloadIndex != -1) {
        if (QTreeWidgetItem* node = pv::findNodeByIndex(ui->TreeDV, reloadIndex)) {
            ui->TreeDV->setCurrentItem(node);
        }
    }
}

void TForm1::addHistoryMenu(const std::vector<std::string>& recentFiles) {
    if (recentFiles.empty()) return;
    pm_system->addSeparator()->setObjectName(QStringLiteral("history_0"));
    int n = 0;
    for (const std::string& path : recentFiles) {
        const QString shown = fromPath(path);
        QAction* entry =
            pm_system->addAction(QString(shown).replace(QLatin1Char('&'), QLatin1String("&&")));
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
        if (askPasswordFor(chosen, true) == 0) return;
        if (action(QStringLiteral("N_close"))->isEnabled()) N_closeClick();
        pv::gDVPath = chosen;
        openContainer();
        return;
    }
    if (action(QStringLiteral("N_close"))->isEnabled()) N_closeClick();
    pv::gDVPath = chosen;
    pv::editPassword(2, textOr("form1_caption_checkpassword", "密码确认"));
    if (pv::gPassCancelled == 1) return;
    openContainer();
}
