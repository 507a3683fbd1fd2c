// The item list's export, delete and rename commands of the main window; the
// work is pv::ItemExport's.

#include "items/item_export.h"
#include "workspace/main_window.h"

void TForm1::N_output_fileClick() {
    clearmenu();
    itemExport_->outputFile();
}

void TForm1::N_output_directClick() {
    clearmenu();
    itemExport_->outputSelectedDirectory();
}

void TForm1::N_del_fileClick() {
    clearmenu();
    itemExport_->delFile();
}

void TForm1::N_rename_fileClick() {
    clearmenu();
    itemExport_->startRename();
}

void TForm1::ListViewDVEdited(int row, QString& text) {
    itemExport_->ListViewDVEdited(row, text);
}
