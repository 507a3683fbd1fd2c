#include "items/item_list_view.h"

#include <QHeaderView>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeView>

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
    connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(); });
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
    list_->setViewMode(style == 3 ? QListView::IconMode : QListView::ListMode);
    list_->setFlow(style == 3 ? QListView::LeftToRight : QListView::TopToBottom);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setIconSize(style == 3 ? QSize(32, 32) : QSize(16, 16));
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
    model_->removeRows(0, model_->rowCount());
}

}  // namespace pv
