// The folder tree of the main window and the list of the selected folder's
// items: building them from the directory, the menu states they decide, and the
// folder commands new, delete, rename, expand, collapse and properties.

#include "items/form_directp.h"
#include "items/item_list_view.h"
#include "services/settings.h"
#include "store/names.h"
#include "ui_main_window.h"
#include "workspace/error_report.h"
#include "workspace/form_messbox.h"
#include "workspace/main_window.h"

#include <QAction>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace {

QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Folder nodes take their caption edits in place; the edit is then judged by
// TreeDVEdited.
void makeEditable(QTreeWidgetItem* node) {
    node->setFlags(node->flags() | Qt::ItemIsEditable);
}

}  // namespace

QTreeWidgetItem* TForm1::selectedNode() const {
    return ui->TreeDV->currentItem();
}

void TForm1::loadDirect() {
    ++treeGeneration_;
    editGuard_ = true;
    QTreeWidgetItem* root =
        pv::loadFolderTree(ui->TreeDV, dv()->directory(), textOf("apptype"), treePictures_);
    for (QTreeWidgetItemIterator it(ui->TreeDV); *it; ++it) makeEditable(*it);
    // The root's rename is always refused: its caption is not edited at all.
    root->setFlags(root->flags() & ~Qt::ItemIsEditable);
    editGuard_ = false;
    ui->TreeDV->setCurrentItem(root);
    expandTree();
}

void TForm1::expandTree() {
    pv::expandTree(ui->TreeDV, pv::optionNumber("option_view_treeexpand"));
}

void TForm1::treeDVChange() {
    QTreeWidgetItem* node = selectedNode();
    if (closing == 1 || !node || !dv()) return;
    oldDirectName = node->text(0);
    if (pv::entryIndexOf(node) != -1) {
        setPreviewShown(false);
        ui->CheckBox2->setEnabled(false);
    }
    loadFile();
    refreshCommands();
}

void TForm1::loadFile() {
    ui->ListViewDV->clear();
    QTreeWidgetItem* node = selectedNode();
    if (!dv() || !node) return;
    const pv::TDVDirectory& dir = dv()->directory();
    const std::string folder = dir.nameAt(pv::entryIndexOf(node));
    // After the folder path and its "/" (for the root: after the leading "/").
    const std::size_t restFrom = folder.size() + 1;
    for (int i = 0; i < dir.count(); ++i) {
        const pv::TDVDirectoryItem& item = dir.items(i);
        if (!item.isMainItem()) continue;
        const std::string name = item.getName();
        if (name.compare(0, folder.size(), folder) != 0) continue;
        if (name.size() < restFrom || name.find('/', restFrom) != std::string::npos) continue;
        ui->ListViewDV->appendEntryRow(item, i);
    }
    if (ui->ListViewDV->rowCount() > 0) ui->ListViewDV->selectRow(0);
    ListViewDVChange();
}

void TForm1::ListViewDVChange() {
    const QList<int> rows = ui->ListViewDV->selectedRows();
    if (!rows.isEmpty()) oldItemName = ui->ListViewDV->model()->item(rows.first(), 0)->text();
    refreshCommands();
}

void TForm1::TreeDVClick() {
    clearmenu();
    if (QTreeWidgetItem* node = selectedNode()) clickedDirectIndex = pv::entryIndexOf(node);
}

void TForm1::TreeDVMouseDown(const QPoint& pos) {
    if (QTreeWidgetItem* node = ui->TreeDV->itemAt(pos)) ui->TreeDV->setCurrentItem(node);
}

void TForm1::N_new_directClick() {
    clearmenu();
    newDirect();
}

void TForm1::newDirect() {
    QTreeWidgetItem* parent = selectedNode();
    if (!dv() || !parent) return;
    const QString name = textOf("form1_newdirectname");
    const std::string stored = name.toUtf8().toStdString();
    const pv::NameProblem problem =
        pv::folderNameProblemAt(dv()->directory(), pv::entryIndexOf(parent), stored);
    if (problem != pv::NameProblem::none) {
        // The usual clash here: a new folder made before has the same name.
        const char* key =
            pv::isClash(problem) ? "form1_mess_directexist" : pv::nameProblemKey(problem);
        pv::messbox(this, textOf(key), textOf("mess_err"), pv::kMessError);
        return;
    }
    int index = -1;
    const pv::Status status = dv()->addFolder(pv::entryIndexOf(parent), stored, &index);
    if (status.nameProblem() != pv::NameProblem::none) {
        pv::messbox(this, textOf(pv::nameProblemKey(status.nameProblem())), textOf("mess_err"),
                    pv::kMessError);
        return;
    }
    if (!status.ok()) {
        pv::reportError(status);
        return;
    }
    auto* node = new QTreeWidgetItem(QStringList(name));
    node->setIcon(0, treePictures_.folder);
    node->setData(0, pv::kEntryIndexRole, index);
    makeEditable(node);
    editGuard_ = true;
    parent->addChild(node);
    editGuard_ = false;
    // The new folder is shown and selected even under a collapsed parent.
    parent->setExpanded(true);
    ui->TreeDV->setCurrentItem(node);
}

void TForm1::N_del_directClick() {
    clearmenu();
    delDirect();
}

void TForm1::delDirect() {
    QTreeWidgetItem* node = selectedNode();
    if (!dv() || !node) return;
    const int index = pv::entryIndexOf(node);
    if (index < 0) {
        pv::messbox(this, textOf("form1_mess_delrooterr"), textOf("mess_err"), pv::kMessError);
        return;
    }
    if (pv::messbox(this, textOf("form1_mess_checkdeldirect"), textOf("mess_err"),
                    pv::kMessQuestion) == Tform_messbox::kNo) {
        return;
    }
    before_reload2();
    dv()->deleteEntry(index);
    reload();
}

void TForm1::N_rename_directClick() {
    clearmenu();
    if (QTreeWidgetItem* node = selectedNode()) ui->TreeDV->editItem(node, 0);
}

QString TForm1::storedCaption(QTreeWidgetItem* node) const {
    if (!dv() || !node) return QString();
    const int index = pv::entryIndexOf(node);
    if (index < 0) return textOf("apptype");
    const std::string name = dv()->directory().nameAt(index);
    return pv::captionOf(pv::ownName(name));
}

void TForm1::treeItemChanged(QTreeWidgetItem* node) {
    if (editGuard_ || closing == 1 || !dv()) return;
    // The edited node, wherever the selection has gone meanwhile (a click on
    // another folder ends the edit after the selection moved): its name in the
    // container is what the caption goes back to.
    const QString before = storedCaption(node);
    const QString edited = node->text(0);
    if (edited == before) return;
    // The caption goes back until the rename is confirmed; the question comes
    // once the editor has closed, not in the middle of its commit.
    editGuard_ = true;
    node->setText(0, before);
    editGuard_ = false;
    const int generation = treeGeneration_;
    QTimer::singleShot(0, this, [this, node, edited, generation] {
        if (generation != treeGeneration_) return;
        runCommand([&] {
            QString text = edited;
            TreeDVEdited(node, text);
            editGuard_ = true;
            node->setText(0, text);
            editGuard_ = false;
        });
    });
}

void TForm1::TreeDVEdited(QTreeWidgetItem* node, QString& text) {
    const QString before = storedCaption(node);
    if (pv::messbox(this, textOf("form1_mess_checkrenamefile"), textOf("mess_check"),
                    pv::kMessQuestion) == Tform_messbox::kNo) {
        text = before;
        return;
    }
    if (!renameDirect(node, text)) text = before;
}

bool TForm1::renameDirect(const QString& name) {
    return renameDirect(selectedNode(), name);
}

bool TForm1::renameDirect(QTreeWidgetItem* node, const QString& name) {
    if (!dv() || !node) return false;
    const int index = pv::entryIndexOf(node);
    if (index < 0) {
        pv::messbox(this, textOf("form1_mess_renamerooterr"), textOf("mess_err"), pv::kMessError);
        return false;
    }
    // Asked of the store before the rename, where its own name counts as taken:
    // a rename to the same name is refused, not passed over.
    const std::string stored = name.toUtf8().toStdString();
    const pv::NameProblem problem =
        pv::folderNameProblemAt(dv()->directory(), pv::entryIndexOf(node->parent()), stored);
    if (problem != pv::NameProblem::none) {
        pv::messbox(this, textOf(pv::nameProblemKey(problem)), textOf("mess_err"), pv::kMessError);
        return false;
    }
    const pv::Status status = dv()->renameFolder(index, stored);
    if (status.nameProblem() != pv::NameProblem::none) {
        pv::messbox(this, textOf(pv::nameProblemKey(status.nameProblem())), textOf("mess_err"),
                    pv::kMessError);
        return false;
    }
    if (!status.ok()) {
        pv::reportError(status);
        return false;
    }
    editGuard_ = true;
    node->setText(0, name);
    editGuard_ = false;
    if (node == selectedNode()) oldDirectName = name;
    return true;
}

void TForm1::N_expendClick() {
    clearmenu();
    pv::expandAll(ui->TreeDV);
}

void TForm1::N_collapseClick() {
    clearmenu();
    pv::collapseAll(ui->TreeDV);
}

void TForm1::N_propery_directClick() {
    clearmenu();
    QTreeWidgetItem* node = selectedNode();
    if (!dv() || !node) return;
    const std::string path = dv()->directory().nameAt(pv::entryIndexOf(node));
    QString count = QStringLiteral("0");
    QString size = QStringLiteral("0");
    if (!path.empty()) {
        count = QString::number(dv()->directory().countUnder(path));
        size = QString::number(dv()->directory().sizeUnder(path));
    }
    pv::showFolderProperties(fromBytes(path), count, size);
}
