// The page pane of the main window: showing a page over the item list and
// going back to the list. The work is in src/items/page_viewer.

#include "items/item_list_view.h"
#include "items/page_viewer.h"
#include "ui_main_window.h"
#include "workspace/main_window.h"

void TForm1::N_open_filesClick() {
    clearmenu();
    pageViewer_->openFile();
}

void TForm1::CheckBox2Click() {
    if (ui->CheckBox2->isChecked()) {
        setPreviewShown(false);
        ui->CheckBox2->setEnabled(false);
    } else {
        setPreviewShown(true);
        ui->CheckBox2->setChecked(false);
        ui->CheckBox2->setEnabled(true);
    }
}

void TForm1::setPreviewShown(bool shown) {
    ui->Panel15->setVisible(shown);
    ui->ListViewDV->setVisible(!shown);
}
