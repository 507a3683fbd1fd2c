// The item list's own events and the page commands of the main window. Each
// handler ends the menu tracking and hands the work to the items layer.

#include "items/form_directp.h"
#include "items/form_find.h"
#include "items/form_markormemo.h"
#include "items/item_host.h"
#include "items/item_import.h"
#include "items/item_list_view.h"
#include "items/page_editor.h"
#include "store/container_path.h"
#include "ui_main_window.h"
#include "workspace/container_session.h"
#include "workspace/error_report.h"
#include "workspace/main_window.h"

#include <QAction>

// Connects the item list's events and page commands to the items layer. Most handlers call
// clearmenu first, then pass on the selected entry's directory index or a pv::ItemHost. That host
// bundles the window, session and list with callbacks into this window, so the dialogs can reload,
// select folders and show the page pane through it. The callbacks capture this, so a host must not
// be used after the window is gone.
pv::ItemHost TForm1::itemHost() {
    pv::ItemHost host;
    host.window = this;
    host.session = session_.get();
    host.list = ui->ListViewDV;
    host.selectedFolder = [this] {
        QTreeWidgetItem* node = selectedNode();
        // -1 stands for no selection here, but the root node has a negative index as well.
        return node ? pv::entryIndexOf(node) : -1;
    };
    host.beforeReload = [this] { before_reload1(); };
    host.reload = [this] { reload(); };
    host.listChanged = [this] { ListViewDVChange(); };
    host.showFolder = [this](const std::string& path) { selectFolderPath(path); };
    host.pagePane = ui->Panel15;
    host.showPagePane = [this] {
        setPreviewShown(true);
        ui->CheckBox2->setChecked(false);
        ui->CheckBox2->setEnabled(true);
    };
    // Cancels the edit, unlike finishPendingEdit, which runs before a container goes.
    host.endPendingEdit = [this] { pageEditor_->cancelPendingEdit(); };
    host.reloadAt = [this](int folder) {
        // The index is turned into a path before reload closes the directory it belongs to. A
        // negative index or no container gives the empty path, which selects the root.
        reloadPath = folder < 0 || !dv()
                         ? std::string()
                         : pv::withoutTrailingSlash(dv()->directory().nameAt(folder));
        reload();
    };
    host.focusTree = [this] { ui->TreeDV->setFocus(); };
    host.viewSelected = [this] { ListViewDVDblClick(); };
    return host;
}

void TForm1::ListViewDVColumnClick(int column) {
    // One toggle for every column: the first click sorts ascending.
    sortAscending = !sortAscending;
    ui->ListViewDV->sortRows(column, sortAscending);
}

void TForm1::ListViewDVDblClick() {
    QAction* open = action(pv::Command::N_open_files);
    // Going through the action keeps a double click bound to the same enabled state as the menu
    // command.
    if (ui->ListViewDV->hasSelection() && open->isEnabled()) open->trigger();
}

void TForm1::ListViewDVClick() {
    clearmenu();
}

void TForm1::P_barClick() {
    clearmenu();
}

void TForm1::Image5Click() {
    clearmenu();
}

void TForm1::Image6Click() {
    clearmenu();
}

void TForm1::N_input_fileClick() {
    clearmenu();
    itemImport_->inputFile();
}

void TForm1::N_input_directClick() {
    clearmenu();
    itemImport_->chooseDirectory();
}

void TForm1::N_propery_fileClick() {
    clearmenu();
    const QList<int> rows = ui->ListViewDV->selectedRows();
    if (!dv() || rows.isEmpty()) return;
    // Only the first selected row is shown. Its directory index is asked of the list, since a row
    // number is not an entry index.
    pv::showPageProperties(dv()->directory(), ui->ListViewDV->entryIndexAt(rows.first()));
}

void TForm1::N_bookmark_directClick() {
    clearmenu();
    if (QTreeWidgetItem* node = selectedNode())
        pv::reportError(pv::editEntryNote(dv(), pv::entryIndexOf(node), 0));
}

void TForm1::N_memo_directClick() {
    clearmenu();
    if (QTreeWidgetItem* node = selectedNode())
        pv::reportError(pv::editEntryNote(dv(), pv::entryIndexOf(node), 1));
}

void TForm1::n_bookmark_fileClick() {
    clearmenu();
    const QList<int> rows = ui->ListViewDV->selectedRows();
    // Without a selected row, rows.first() would have no element to return.
    if (!rows.isEmpty()) {
        pv::reportError(pv::editEntryNote(dv(), ui->ListViewDV->entryIndexAt(rows.first()), 0));
    }
}

void TForm1::n_memo_fileClick() {
    clearmenu();
    const QList<int> rows = ui->ListViewDV->selectedRows();
    if (!rows.isEmpty()) {
        pv::reportError(pv::editEntryNote(dv(), ui->ListViewDV->entryIndexAt(rows.first()), 1));
    }
}

void TForm1::N_bookmarkClick() {
    clearmenu();
    pv::showFind(itemHost(), Tform_find::kBookmarks);
    // The dialog can reload or change the selection through the host, so the command states are
    // worked out again afterwards.
    refreshCommands();
}

void TForm1::N_findClick() {
    clearmenu();
    pv::showFind(itemHost(), Tform_find::kSearch);
    refreshCommands();
}

void TForm1::N_nearClick() {
    clearmenu();
    pv::showFind(itemHost(), Tform_find::kRecent);
    refreshCommands();
}
