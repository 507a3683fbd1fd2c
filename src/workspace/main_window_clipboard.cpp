// The item and folder clipboard commands of the main window; the work is
// pv::ItemClipboard's. Each refreshes the commands, since the clipboards'
// states decide whether the paste commands are enabled.

#include "items/item_clipboard.h"
#include "workspace/main_window.h"

void TForm1::N_cut_fileClick() {
    clearmenu();
    itemClipboard_->cutFiles();
    refreshCommands();
}

void TForm1::N_copy_fileClick() {
    clearmenu();
    itemClipboard_->copyFiles();
    refreshCommands();
}

void TForm1::N_paste_fileClick() {
    clearmenu();
    itemClipboard_->pasteFiles();
    refreshCommands();
}

void TForm1::N_cut_directClick() {
    clearmenu();
    itemClipboard_->cutDirectory();
    refreshCommands();
}

void TForm1::N_copy_directClick() {
    clearmenu();
    itemClipboard_->copyDirectory();
    refreshCommands();
}

void TForm1::N_paste_directClick() {
    clearmenu();
    itemClipboard_->pasteDirectory();
    refreshCommands();
}
