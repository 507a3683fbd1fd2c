#pragma once
// Exporting, deleting and renaming the items of the main window's list: a page
// to a chosen disk file, a whole folder to a disk folder, the selected pages
// deleted, one page renamed in place. Every question goes through answers();
// changes go through the container session, so each is saved at once.

#include "items/item_host.h"
#include "store/status.h"

#include <QString>

namespace pv {

class ItemExport {
public:
    // host: the window's side; it must outlive this object.
    explicit ItemExport(const ItemHost& host);

    // Exports every selected row, one save dialog per row, behind the wait note.
    void outputFile();
    // Exports the item at entry index. With direct set, text is the target path;
    // otherwise the save dialog starts at text and a chosen file that exists is
    // replaced only after the question. An item that cannot be written is named
    // in a message and the next one goes on. True when the item was written.
    bool outputFile2(int index, const QString& text, bool direct);

    // The folder command: asks for a disk folder and exports the selected folder
    // into it (outputDirectory with ask set).
    void outputSelectedDirectory();
    // Writes the folder at entry index (-1 the root, written under the program's
    // name) and everything below it into a new folder inside the disk folder
    // target. An existing folder of that name is replaced after the question
    // (without it when ask is clear) and goes to the trash. Items that cannot be
    // written are told, with how many were written. False when nothing was
    // exported.
    bool outputDirectory(const QString& target, int index, bool ask);

    // Deletes the selected pages with their companion files after the question,
    // then reloads; with nothing selected it only reloads.
    void delFile();

    // Opens the in-place edit of the selected row's caption.
    void startRename();
    // The end of the in-place edit of row: text is the new caption, and is set
    // back to the row's old caption when the rename is refused.
    void ListViewDVEdited(int row, QString& text);
    // True when no row's caption, trimmed, equals name exactly.
    bool checkname(const QString& name) const;
    // Renames the item of row through the engine and saves; a name the store's
    // rules refuse is told. True when renamed.
    bool renameFile(int row, const QString& name);
    // The end of an edit whose row is no longer listed: renames the entry at
    // index to name when it is still the item that was called before.
    void renameUnlisted(int index, const QString& before, const QString& name);

private:
    bool renameEntry(int index, const QString& name);
    QString textOf(const char* key) const;
    // The words for a failed store operation.
    QString wordsFor(const Status& status) const;
    void tell(const QString& text) const;  // the error box

    ItemHost host_;
};

// The message key for a page name the store's rules refuse: a clash with another
// name in the folder, a name too long for a disk, or a form the rules refuse.
const char* itemNameProblemKey(NameProblem problem);

}  // namespace pv
