#pragma once
// The item list of the main window: one model shown in one of three styles,
// report (columns), list, or small icons, as the view option chooses.

#include <QPersistentModelIndex>
#include <QStackedWidget>

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QModelIndex;

namespace pv {

class TDVDirectoryItem;

class ItemListView : public QStackedWidget {
    Q_OBJECT
public:
    explicit ItemListView(QWidget* parent = nullptr);

    // 1 report, 2 list, 3 small icons; other values change nothing.
    void setViewStyle(int style);
    int viewStyle() const { return style_; }

    void setColumnCaptions(const QStringList& captions);
    QString columnCaption(int column) const;

    QStandardItemModel* model() const { return model_; }
    QItemSelectionModel* selectionModel() const;
    // The view shown now, for focus tests and key handling.
    QAbstractItemView* currentView() const;
    QTreeView* reportView() const { return report_; }

    int rowCount() const;
    // Row numbers of the selected rows, ascending.
    QList<int> selectedRows() const;
    bool hasSelection() const { return !selectedRows().isEmpty(); }
    void selectRow(int row);
    void clear();

    // Appends the row of a main item: its own file name (the last "/" component
    // of its name) with the entry index as data, "html", its fileSize and its
    // modifiedDate "yyyymmdd" as "yyyy.mm.dd". Gives the new row's number.
    int appendEntryRow(const TDVDirectoryItem& item, int index);
    // The entry index the row shows; -1 for no such row.
    int entryIndexAt(int row) const;
    // The rows' captions with blanks trimmed, in row order.
    QStringList captions() const;

    // Sorts the rows by the text of column (0 the caption), compared by the
    // locale's collation with case kept apart; descending reverses it. Sizes
    // compare as text. The same pages stay selected.
    void sortRows(int column, bool ascending);

    // The caption (column 0) of row as shown.
    QString caption(int row) const;
    // Sets row's caption without it counting as an edit.
    void setCaption(int row, const QString& text);
    // Opens the in-place editor on row's caption in the view shown now. When the
    // editor commits a changed text, the caption is put back at once and
    // captionEdited reports the row and the text after the editor has closed, so
    // the question about it is not asked inside the editor's commit.
    void editRow(int row);

signals:
    void selectionChanged();
    void rowActivated(int row);                   // double click or Enter
    void contextMenuAt(const QPoint& globalPos);  // right click
    void clicked();
    void columnClicked(int column);  // a click on a column's header
    void captionEdited(int row, const QString& text);
    // An edit ended by a click that rebuilt the list for another folder: the
    // entry it was opened on, its caption before, and the typed text.
    void captionEditedAway(int entryIndex, const QString& before, const QString& text);

private:
    void itemChanged(QStandardItem* item);

    QStandardItemModel* model_;
    QTreeView* report_;
    QListView* list_;
    int style_ = 1;
    bool settingCaption_ = false;      // the change comes from setCaption or a put-back
    QPersistentModelIndex editIndex_;  // the caption editRow opened, until it commits
    QString editBefore_;               // its text before the edit
    int editEntry_ = -1;               // and its entry index
};

}  // namespace pv
