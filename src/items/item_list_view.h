#pragma once
// The item list of the main window: one model shown in one of three styles,
// report (columns), list, or small icons, as the view option chooses.

#include <QStackedWidget>

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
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

signals:
    void selectionChanged();
    void rowActivated(int row);                   // double click or Enter
    void contextMenuAt(const QPoint& globalPos);  // right click
    void clicked();
    void columnClicked(int column);  // a click on a column's header

private:
    QStandardItemModel* model_;
    QTreeView* report_;
    QListView* list_;
    int style_ = 1;
};

}  // namespace pv
