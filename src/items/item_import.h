#pragma once
// Bringing pages from disk into the open container: single pages chosen in the
// open dialog, and whole disk folder trees. Questions go through answers(), the
// container changes through the session's change (backup, change, save).

#include "items/item_host.h"

#include <QString>
#include <QStringList>

namespace pv {

class ItemImport {
public:
    explicit ItemImport(ItemHost host);

    // The open dialog ("请选择html文件", several ".htm"/".html" files); unless it
    // is cancelled, every chosen file is stored in the selected folder by
    // inputFile2, in the dialog's order, under one backup, with the wait note up.
    // A refused file does not stop the others; a fault of the container does.
    void inputFile();

    // Stores the page at path in the folder entry folder (-1 the root) with its
    // companion folder, dates from the file, and appends its row to the list.
    // A name that is taken or refused, or an empty page, is told and gives false;
    // a vanished file gives false silently. Other failures are told and set
    // stopped(). Runs inside a change: it writes no backup and does not save.
    bool inputFile2(int folder, const QString& path);
    // Whether the last inputFile2 met a fault that should end the run.
    bool stopped() const { return stopped_; }

    // The folder browser with "form1_caption_inputdirectory"; unless cancelled,
    // inputDirectory of the chosen folder into the selected folder.
    void chooseDirectory();

    // Imports the disk folder path as a new folder under parent (-1 the root),
    // every page below it with its companion folder, sub-folders as on disk,
    // under one backup and one save; then the tree and list are rebuilt once and
    // the folder selected before is selected again. The wait note shows the pages
    // done and to do. A folder of that name already under parent: the message
    // "form1_mess_inputfileerr" and nothing is imported. Files not stored are
    // told together at the end. True when the folder was imported.
    bool inputDirectory(const QString& path, int parent);

    // The folder browser with title; the chosen folder, or empty when cancelled.
    // start is not used: the browser opens where the system chooses.
    static QString browseForFolder(const QString& title, const QString& start = QString());

private:
    void tellSkipped(const QStringList& lines) const;

    ItemHost host_;
    bool stopped_ = false;
};

}  // namespace pv
