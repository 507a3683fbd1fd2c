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

signals:
    void selectionChanged();
    void rowActivated(int row);                   // double click or Enter
    void contextMenuAt(const QPoint& globalPos);  // right click
    void clicked();

private:
    QStandardItemModel* model_;
    QTreeView* report_;
    QListView* list_;
    int style_ = 1;
};

}  // namespace pv
