/*
 * Keeps one four-column item model behind a column tree and a flat list, and turns their clicks,
 * activations and edits into signals for the owner. Both widgets share the model and the
 * selection, so changing the style swaps the visible widget and loses no state. Each appended row
 * carries its container entry index on the caption item; sorting, selection and edit reporting
 * identify pages by that index, because row numbers move. A caption edit runs from editRow through
 * the model's change signal to a delayed report, and the typed text is never kept in the model
 * here.
 */
#include "items/item_list_view.h"

#include "store/container_path.h"
#include "store/dv_directory_item.h"
#include "workspace/folder_tree.h"

#include <QCollator>
#include <QHeaderView>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <set>

namespace pv {

ItemListView::ItemListView(QWidget* parent)
    : QStackedWidget(parent),
      model_(new QStandardItemModel(0, 4, this)),
      report_(new QTreeView(this)),
      list_(new QListView(this)) {
    report_->setObjectName(QStringLiteral("ListViewDV_report"));
    list_->setObjectName(QStringLiteral("ListViewDV_list"));
    report_->setModel(model_);
    report_->setRootIsDecorated(false);
    report_->setUniformRowHeights(true);
    report_->setAllColumnsShowFocus(true);
    report_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setModel(model_);
    // Has to follow both setModel calls, since setModel gives a view a fresh selection model and
    // would undo the sharing.
    list_->setSelectionModel(report_->selectionModel());  // one selection for both looks
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformItemSizes(true);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(list_)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            emit contextMenuAt(view->viewport()->mapToGlobal(pos));
        });
        connect(view, &QAbstractItemView::activated, this,
                [this](const QModelIndex& index) { emit rowActivated(index.row()); });
        connect(view, &QAbstractItemView::clicked, this, [this] { emit clicked(); });
    }
    report_->header()->setSectionsClickable(true);
    connect(report_->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { emit columnClicked(column); });
    // One connection serves both looks, because the list uses this same selection model.
    connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(); });
    // Fires for every change to an item, flags included, not just for typed text; the handler
    // sorts out which ones matter.
    connect(model_, &QStandardItemModel::itemChanged, this,
            [this](QStandardItem* item) { itemChanged(item); });
    const int widths[] = {150, 200, 100, 100};
    for (int c = 0; c < 4; ++c) report_->setColumnWidth(c, widths[c]);
    addWidget(report_);
    addWidget(list_);
    setCurrentWidget(report_);
}

void ItemListView::setViewStyle(int style) {
    if (style < 1 || style > 3) return;
    style_ = style;
    if (style == 1) {
        setCurrentWidget(report_);
        return;
    }
    // Flow, icon size and grid are set again on each call because styles 2 and 3 share this one
    // widget and would otherwise keep each other's values.
    list_->setViewMode(style == 3 ? QListView::IconMode : QListView::ListMode);
    list_->setFlow(style == 3 ? QListView::LeftToRight : QListView::TopToBottom);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setIconSize(style == 3 ? QSize(32, 32) : QSize(16, 16));
    // An invalid QSize turns the grid off, so list style sizes cells by their content.
    list_->setGridSize(style == 3 ? QSize(96, 64) : QSize());
    setCurrentWidget(list_);
}

void ItemListView::setColumnCaptions(const QStringList& captions) {
    model_->setHorizontalHeaderLabels(captions);
}

QString ItemListView::columnCaption(int column) const {
    return model_->headerData(column, Qt::Horizontal).toString();
}

QItemSelectionModel* ItemListView::selectionModel() const {
    return report_->selectionModel();
}

QAbstractItemView* ItemListView::currentView() const {
    return style_ == 1 ? static_cast<QAbstractItemView*>(report_)
                       : static_cast<QAbstractItemView*>(list_);
}

int ItemListView::rowCount() const {
    return model_->rowCount();
}

QList<int> ItemListView::selectedRows() const {
    QList<int> rows;
    // The selection model returns rows in no guaranteed order, hence the sort; callers that take
    // the first element get the topmost selected row.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ItemListView::selectRow(int row) {
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ItemListView::clear() {
    // Removes rows only: the model's own clear() would drop the column captions too.
    model_->removeRows(0, model_->rowCount());
}

namespace {

QString fromBytes(const std::string& text) {
    return captionOf(text);
}

}  // namespace

int ItemListView::appendEntryRow(const TDVDirectoryItem& item, int index) {
    static const QIcon page(QStringLiteral(":/skins/0/list_page.png"));
    const std::string date = item.getModifiedDate();
    // Cuts by position, so "20240315" becomes "2024.03.15" and anything after the eighth character
    // is dropped; a shorter date is shown unchanged.
    const std::string shown =
        date.size() >= 8 ? date.substr(0, 4) + "." + date.substr(4, 2) + "." + date.substr(6, 2)
                         : date;
    auto* caption = new QStandardItem(page, fromBytes(ownName(item.getName())));
    // The index sits on the column 0 item itself and so travels with the row when sortRows moves
    // it.
    caption->setData(index, kEntryIndexRole);
    model_->appendRow({caption, new QStandardItem(QStringLiteral("html")),
                       new QStandardItem(QString::number(item.fileSize())),
                       new QStandardItem(fromBytes(shown))});
    return model_->rowCount() - 1;
}

int ItemListView::entryIndexAt(int row) const {
    const QStandardItem* caption = model_->item(row, 0);
    if (!caption) return -1;
    bool ok = false;
    const int index = caption->data(kEntryIndexRole).toInt(&ok);
    // Without the ok check, a caption item lacking the data would read as 0, which is a valid
    // entry index.
    return ok ? index : -1;
}

QStringList ItemListView::captions() const {
    QStringList out;
    for (int row = 0; row < model_->rowCount(); ++row) {
        out.append(model_->item(row, 0)->text().trimmed());
    }
    return out;
}

void ItemListView::sortRows(int column, bool ascending) {
    if (column < 0 || column >= model_->columnCount()) return;
    // Rows are taken out and put back in order; the selection goes with the
    // entry indexes, since row numbers change.
    std::set<int> selected;
    // Must be collected before the rows are taken out, as removing a row also drops it from the
    // selection.
    for (int row : selectedRows()) selected.insert(entryIndexAt(row));
    const int current = entryIndexAt(selectionModel()->currentIndex().row());
    QList<QList<QStandardItem*>> rows;
    while (model_->rowCount() > 0) rows.append(model_->takeRow(0));
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    auto text = [column](const QList<QStandardItem*>& row) {
        return column < row.size() && row[column] ? row[column]->text() : QString();
    };
    // Equal texts keep their present order in both directions. Text order puts "100" before "20"
    // when ascending.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(text(a), text(b));
        return ascending ? order < 0 : order > 0;
    });
    for (auto& row : rows) model_->appendRow(row);
    QItemSelection selection;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (selected.count(entryIndexAt(row))) {
            selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
        }
        if (entryIndexAt(row) == current) {
            // NoUpdate moves only the current row; the selection is replaced in one step after the
            // loop.
            selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

QString ItemListView::caption(int row) const {
    const QStandardItem* item = model_->item(row, 0);
    return item ? item->text() : QString();
}

void ItemListView::setCaption(int row, const QString& text) {
    QStandardItem* item = model_->item(row, 0);
    if (!item) return;
    // setText calls itemChanged synchronously, so the flag need only be up for this one call.
    settingCaption_ = true;
    item->setText(text);
    settingCaption_ = false;
}

void ItemListView::editRow(int row) {
    QStandardItem* item = model_->item(row, 0);
    if (!item) return;
    // The edit state is recorded before setEditable, whose flag change already reaches
    // itemChanged; there the equal text makes it a no-op.
    editBefore_ = item->text();
    editIndex_ = QPersistentModelIndex(item->index());
    editEntry_ = entryIndexAt(row);
    // Captions are edited only on request: the row is editable for this edit.
    item->setEditable(true);
    QAbstractItemView* view = currentView();
    view->setCurrentIndex(item->index());
    view->edit(item->index());
    // The editor is already open by now, and withdrawing the flag does not close it.
    item->setEditable(false);
}

void ItemListView::itemChanged(QStandardItem* item) {
    if (settingCaption_ || !editIndex_.isValid() || item->index() != editIndex_) return;
    const QString edited = item->text();
    // Flag changes and commits of the same text end here and leave the edit record in place.
    if (edited == editBefore_) return;
    settingCaption_ = true;
    item->setText(editBefore_);
    settingCaption_ = false;
    // Copied because another editRow could overwrite the members before the timer runs. Clearing
    // editIndex_ afterwards limits each edit to one report.
    const QPersistentModelIndex index = editIndex_;
    const QString before = editBefore_;
    const int entry = editEntry_;
    editIndex_ = QPersistentModelIndex();
    // Passing this as context drops the call if the widget is destroyed first. The persistent
    // index follows its row when others are inserted or removed, and turns invalid when its own
    // row is taken out, as sortRows and clear do.
    QTimer::singleShot(0, this, [this, index, before, entry, edited] {
        if (index.isValid()) {
            emit captionEdited(index.row(), edited);
            return;
        }
        // A click on another folder ends the edit and rebuilds the list before
        // this runs; the typed name must not be lost with the row.
        for (int row = 0; row < rowCount(); ++row) {
            // Both must match: entry indexes can shift, so the index alone might name a different
            // page.
            if (entryIndexAt(row) == entry && caption(row) == before) {
                emit captionEdited(row, edited);
                return;
            }
        }
        emit captionEditedAway(entry, before, edited);
    });
}

}  // namespace pv
