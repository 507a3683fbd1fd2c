/*
 * Finds an entry by bookmark, name, page text or recent use and shows it in the main window. All
 * modes share a two-column grid whose hidden second column holds the entry's name where the shown
 * text is not enough. A name search fills the grid directly; a text search runs on worker_ and
 * reports back through queued calls to the window's thread. While worker_ is joinable, index_
 * belongs to the worker. Going to a row looks its name up in the directory and drives the host
 * from there.
 */
#include "items/form_find.h"

#include "items/item_list_view.h"
#include "services/recent.h"
#include "services/search/page_index.h"
#include "services/texts.h"
#include "store/container_path.h"
#include "store/dv.h"
#include "ui_form_find.h"
#include "workspace/container_session.h"
#include "workspace/dialog_codes.h"
#include "workspace/error_report.h"
#include "workspace/form_messbox.h"
#include "workspace/skin_button.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QMetaObject>
#include <QProgressBar>
#include <QTableWidget>

#include <algorithm>

namespace {

QString text(const char* key) {
    return QString::fromStdString(pv::getText(key));
}

QString fromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

constexpr int kRowHeight = 18;
// The most pages a search in their text lists.
constexpr std::size_t kMostTextHits = 200;

// A hit's title in bold over its snippet with the matches in bold.
QString hitHtml(const pv::search::Hit& hit) {
    QString html;
    if (!hit.title.empty()) html += "<b>" + fromBytes(hit.title).toHtmlEscaped() + "</b><br>";
    std::size_t at = 0;
    for (const auto& [from, to] : hit.marks) {
        html += fromBytes(hit.snippet.substr(at, from - at)).toHtmlEscaped() + "<b>" +
                fromBytes(hit.snippet.substr(from, to - from)).toHtmlEscaped() + "</b>";
        at = to;
    }
    return html + fromBytes(hit.snippet.substr(at)).toHtmlEscaped();
}

}  // namespace

Tform_find::Tform_find(pv::ItemHost host, QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_find>()), host_(std::move(host)) {
    ui->setupUi(this);
    initFrame('a', [this] { SpeedButton2Click(); });
    // The list needs the room of its 300-pixel column beside the frame's border.
    growFrame(70, 41);
    removePair_ =
        addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton3Click(); });
    okPair_ =
        addButtonPair(ui->Image_b3, ui->Image_b4, ui->Label_b1, [this] { SpeedButton1Click(); });
    cancelPair_ =
        addButtonPair(ui->Image_b5, ui->Image_b6, ui->Label_b2, [this] { SpeedButton2Click(); });

    QTableWidget* grid = ui->StringGrid1;
    // Column 1 carries the entry name behind a bookmark's text; SpeedButton1Click and
    // SpeedButton3Click read it.
    grid->setColumnHidden(1, true);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    // Enter on a row and a double click both go to it.
    connect(grid, &QAbstractItemView::activated, this, [this] { SpeedButton1Click(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(ui->Edit1, &QLineEdit::returnPressed, this, [this] { BitBtn1Click(); });
    connect(ui->CheckBox3, &QCheckBox::toggled, this, [this] { textModeChanged(); });
    // Only the user's own click changes the setting, not showing its state.
    connect(ui->CheckBox4, &QCheckBox::clicked, this, [this](bool keep) { keepIndexClick(keep); });
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row) { showHit(row); });
    ui->ProgressBar1->hide();
    ui->Label_hit->hide();
    ui->CheckBox4->hide();

    // Each call puts its second control right after its first, so the chain has to be built in
    // this order.
    setTabOrder(ui->Edit1, ui->BitBtn1);
    setTabOrder(ui->BitBtn1, ui->CheckBox1);
    setTabOrder(ui->CheckBox1, ui->CheckBox2);
    setTabOrder(ui->CheckBox2, ui->CheckBox3);
    setTabOrder(ui->CheckBox3, ui->CheckBox4);
    setTabOrder(ui->CheckBox4, grid);
    setTabOrder(grid, pairButton(removePair_));
    setTabOrder(pairButton(removePair_), pairButton(okPair_));
    setTabOrder(pairButton(okPair_), pairButton(cancelPair_));
    setTabOrder(pairButton(cancelPair_), closeButton());
    clearGrid();
}

Tform_find::~Tform_find() {
    // The worker uses this window's members, and destroying a std::thread that is still joinable
    // ends the program. It is therefore joined before the members go.
    stopWorker();
}

QWidget* Tform_find::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name));
}

// An empty list still gives one empty string, for its blank row.
QStringList Tform_find::rows() const {
    QStringList out;
    for (int row = 0; row < ui->StringGrid1->rowCount(); ++row) out << cell(row, 0);
    return out;
}

QString Tform_find::hitText() const {
    return ui->Label_hit->text();
}

void Tform_find::setup(int mode) {
    mode_ = mode;
    ui->CheckBox1->setText(text("form_find_checkbox1"));
    ui->CheckBox2->setText(text("form_find_checkbox2"));
    ui->CheckBox3->setText(text("form_find_checkbox3"));
    ui->CheckBox4->setText(text("form_find_checkbox4"));
    ui->CheckBox4->setToolTip(text("form_find_checkbox4_hint"));
    ui->BitBtn1->setText(text("form_find_bitbtn1"));
    ui->Label_b1->setText(text("button_ok"));
    ui->Label_b2->setText(text("button_cancel"));
    ui->Label_b->setText(text("form_find_speedbutton3"));

    pv::TDV* dv = host_.session ? host_.session->dv() : nullptr;
    clearGrid();
    switch (mode) {
        case kBookmarks:
            ui->Label7->setText(text("form_find_bookmark"));
            placeGrid(false);
            if (dv) {
                // The bookmark's text is shown and the entry's name goes into the hidden column.
                for (const pv::BookmarkRow& row : dv->listBookmarks()) {
                    appendRow(fromBytes(row.bookmark), fromBytes(row.name));
                }
            }
            break;
        case kSearch:
            ui->Label7->setText(text("form_find_find"));
            setPairShown(removePair_, false);
            placeGrid(true);
            break;
        default:
            ui->Label7->setText(text("form_find_near"));
            setPairShown(removePair_, false);
            placeGrid(false);
            if (host_.session) {
                // Without a second argument the hidden column stays empty; the shown text is
                // itself the name to look up.
                for (const std::string& entry : pv::keepRecentItemsOf(host_.session->path())) {
                    appendRow(fromBytes(entry));
                }
            }
            break;
    }
    setWindowTitle(ui->Label7->text());
    ui->StringGrid1->setAccessibleName(ui->Label7->text());
    ui->Edit1->setAccessibleName(ui->Label7->text());
    updateButtons();
    ui->StringGrid1->setCurrentCell(0, 0);
    if (mode == kSearch) {
        ui->Edit1->setFocus();
    } else {
        ui->StringGrid1->setFocus();
    }
}

void Tform_find::placeGrid(bool searchBar) {
    ui->Panel_find->setVisible(searchBar);
    // Without the search bar the list takes its room.
    const QRect bar = ui->Panel_find->geometry();
    QRect area = ui->StringGrid1->geometry();
    // A text search keeps room below the list for the chosen page's snippet.
    const bool textMode = searchBar && ui->CheckBox3->isChecked();
    // The label itself is never moved here, so both list heights can be derived from it again on
    // each call. With its top at 300 and a height of 40, the list ends at 296 in a text search and
    // at 339 otherwise.
    const QRect hit = ui->Label_hit->geometry();
    const int bottom = textMode ? hit.top() - 4 : hit.bottom();
    ui->Label_hit->setVisible(textMode);
    area.setTop(searchBar ? bar.bottom() + 5 : bar.top());
    area.setBottom(bottom);
    ui->StringGrid1->setGeometry(area);
}

// Empty means one blank row, not zero rows. appendRow and updateButtons both recognise that state,
// so code that empties the list has to end up here.
void Tform_find::clearGrid() {
    ui->StringGrid1->clearContents();
    ui->StringGrid1->setRowCount(1);
    for (int column = 0; column < 2; ++column) {
        ui->StringGrid1->setItem(0, column, new QTableWidgetItem());
    }
}

void Tform_find::appendRow(const QString& shown, const QString& name) {
    QTableWidget* grid = ui->StringGrid1;
    // The first text goes into the blank row the list starts with.
    int row = grid->rowCount();
    // Otherwise the old row count is the new row's index: with one filled row, row is 1 and the
    // count becomes 2.
    if (row == 1 && cell(0, 0).trimmed().isEmpty()) {
        row = 0;
    } else {
        grid->setRowCount(row + 1);
    }
    grid->setItem(row, 0, new QTableWidgetItem(shown));
    grid->setItem(row, 1, new QTableWidgetItem(name));
}

QString Tform_find::cell(int row, int column) const {
    const QTableWidgetItem* item = ui->StringGrid1->item(row, column);
    // The table gives null for a cell that was never set or lies outside the grid.
    return item ? item->text() : QString();
}

// Neither clearGrid nor appendRow calls this, so whoever changes the list must do so afterwards.
void Tform_find::updateButtons() {
    const bool empty = ui->StringGrid1->rowCount() <= 1 && cell(0, 0).trimmed().isEmpty();
    pairButton(removePair_)->setEnabled(!empty);
    pairButton(okPair_)->setEnabled(!empty);
}

void Tform_find::BitBtn1Click() {
    if (searching()) {
        // Only raises the flag. The worker sees it at its next progress report, and
        // finishTextSearch then restores the controls as after any other search.
        stop_ = true;
        return;
    }
    const QString needle = ui->Edit1->text();
    // Only the test trims; the search itself gets the text with its outer blanks.
    if (needle.trimmed().isEmpty()) return;
    if (ui->CheckBox3->isChecked()) {
        startTextSearch(needle);
        return;
    }
    clearGrid();
    const bool folders = ui->CheckBox1->isChecked();
    const bool items = ui->CheckBox2->isChecked();
    pv::TDV* dv = host_.session ? host_.session->dv() : nullptr;
    // With both boxes clear nothing is searched and the list stays empty.
    if ((folders || items) && dv) {
        const pv::FindScope scope = folders && items ? pv::FindScope::all
                                    : folders        ? pv::FindScope::folders
                                                     : pv::FindScope::items;
        for (const pv::FoundRow& row : dv->findByName(toBytes(needle), scope)) {
            appendRow(fromBytes(row.name));
        }
    }
    updateButtons();
    ui->StringGrid1->setCurrentCell(0, 0);
}

void Tform_find::textModeChanged() {
    const bool textMode = ui->CheckBox3->isChecked();
    ui->CheckBox1->setEnabled(!textMode);
    ui->CheckBox2->setEnabled(!textMode);
    // Emptied before the grid, because shrinking the grid can move the current cell and so call
    // showHit, which then finds no hit to show.
    hits_.clear();
    clearGrid();
    ui->Label_hit->clear();
    pv::TDV* dv = host_.session ? host_.session->dv() : nullptr;
    ui->CheckBox4->setVisible(textMode && mode_ == kSearch && dv);
    if (dv) {
        // The box says that an index is kept while the setting says that it is off, hence the
        // negation.
        ui->CheckBox4->setChecked(
            !pv::search::indexingIsOff(pv::search::defaultIndexRoot(), dv->path()));
    }
    placeGrid(mode_ == kSearch);
    updateButtons();
}

void Tform_find::keepIndexClick(bool keep) {
    pv::TDV* dv = host_.session ? host_.session->dv() : nullptr;
    // A running worker may be using index_, so it must not be closed under it.
    if (!dv || searching()) return;
    // The index is closed before its folder is removed.
    index_.reset();
    hits_.clear();
    clearGrid();
    updateButtons();
    const pv::Status st =
        pv::search::setIndexingOff(pv::search::defaultIndexRoot(), dv->path(), !keep);
    if (st.reason() == pv::Reason::indexRemovalPending) {
        // Off already; the program updating the index removes it.
        ui->Label_hit->setText(pv::statusShortText(st).toHtmlEscaped());
        return;
    }
    if (!st.ok()) {
        // Puts the box back to the state that still holds. setChecked does not emit clicked, so
        // this method is not entered again.
        ui->CheckBox4->setChecked(!keep);
        ui->Label_hit->setText(
            text("form_find_text_failed").arg(pv::statusShortText(st)).toHtmlEscaped());
        return;
    }
    ui->Label_hit->setText(
        text(keep ? "form_find_index_on" : "form_find_index_off").toHtmlEscaped());
}

void Tform_find::startTextSearch(const QString& query) {
    pv::TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv) return;
    hits_.clear();
    clearGrid();
    updateButtons();
    const std::string root = pv::search::defaultIndexRoot();
    if (pv::search::indexingIsOff(root, dv->path())) {
        // Turned off elsewhere: an index still open here is removed as it closes.
        index_.reset();
        ui->Label_hit->setText(text("form_find_text_off").toHtmlEscaped());
        return;
    }
    ui->Label_hit->clear();
    ui->BitBtn1->setText(text("form_find_text_stop"));
    // A range of 0 to 0 makes the bar show plain activity until the first report brings a total.
    ui->ProgressBar1->setRange(0, 0);
    ui->ProgressBar1->show();
    // The controls that could change the list or the mode are locked during the search. BitBtn1
    // stays enabled because it is now the stop button.
    ui->Edit1->setEnabled(false);
    ui->CheckBox3->setEnabled(false);
    ui->CheckBox4->setEnabled(false);
    ui->StringGrid1->setEnabled(false);
    // Must be cleared before the thread starts, or a stop left from the previous search would end
    // this one at its first report.
    stop_ = false;
    // The window is modal and leaves the container alone until the worker is
    // joined, so the worker may read it.
    worker_ = std::thread([this, dv, root, query = toBytes(query)] {
        pv::Status st;
        // Shared, so that the queued call below still owns the hits after the worker's function
        // has returned.
        auto hits = std::make_shared<std::vector<pv::search::Hit>>();
        // The first search opens the index and later ones reuse it. If opening fails, the search
        // is skipped and its status goes to finishTextSearch.
        if (!index_) st = pv::search::PageIndex::open(*dv, root, &index_);
        const pv::search::Progress progress = [this](std::size_t done, std::size_t total) {
            if (stop_) return false;
            // At most one progress call waits in the event queue. Reports that arrive before it
            // has run are dropped, so a fast worker cannot flood the window: if 1 to 50 arrive
            // while it is busy, just the first is queued.
            if (!progressQueued_.exchange(true)) {
                QMetaObject::invokeMethod(
                    this,
                    [this, done, total] {
                        progressQueued_ = false;
                        showTextProgress(done, total);
                    },
                    Qt::QueuedConnection);
            }
            return true;
        };
        if (st.ok()) st = index_->search(*dv, query, kMostTextHits, hits.get(), nullptr, progress);
        // Posted after the last progress call to the same window, so it is delivered after it.
        QMetaObject::invokeMethod(
            this, [this, st, hits] { finishTextSearch(st, std::move(*hits)); },
            Qt::QueuedConnection);
    });
}

void Tform_find::showTextProgress(std::size_t done, std::size_t total) {
    // A report can arrive after the worker was joined. A total of 0 is skipped too, as it leaves
    // nothing to measure.
    if (!searching() || total == 0) return;
    ui->ProgressBar1->setRange(0, static_cast<int>(total));
    ui->ProgressBar1->setValue(static_cast<int>(done));
    ui->Label_hit->setText(text("form_find_text_building").arg(done).arg(total).toHtmlEscaped());
}

void Tform_find::finishTextSearch(const pv::Status& failure, std::vector<pv::search::Hit> hits) {
    // Joining comes first: it makes searching() false, which showHit below needs, and gives index_
    // back to this thread. stopWorker may already have joined.
    if (worker_.joinable()) worker_.join();
    ui->BitBtn1->setText(text("form_find_bitbtn1"));
    ui->ProgressBar1->hide();
    ui->Edit1->setEnabled(true);
    ui->CheckBox3->setEnabled(true);
    ui->CheckBox4->setEnabled(true);
    ui->StringGrid1->setEnabled(true);
    hits_ = std::move(hits);
    clearGrid();
    for (const pv::search::Hit& hit : hits_) {
        appendRow(fromBytes(hit.name), fromBytes(hit.name));
        // appendRow has just filled the last row; for the first hit that is row 0, the former
        // blank one.
        QTableWidgetItem* item = ui->StringGrid1->item(ui->StringGrid1->rowCount() - 1, 0);
        item->setToolTip(fromBytes(hit.title));
    }
    updateButtons();
    ui->StringGrid1->setCurrentCell(0, 0);
    if (failure.code() == pv::Code::inUse) {
        ui->Label_hit->setText(text("form_find_text_busy").toHtmlEscaped());
    } else if (failure.code() == pv::Code::refused && failure.reason() == pv::Reason::none) {
        // Indexing was turned off, also by another program while this searched.
        index_.reset();
        ui->Label_hit->setText(text("form_find_text_off").toHtmlEscaped());
    } else if (!failure.ok()) {
        ui->Label_hit->setText(
            text("form_find_text_failed").arg(pv::statusShortText(failure)).toHtmlEscaped());
    } else if (hits_.empty()) {
        ui->Label_hit->setText(text("form_find_text_none").toHtmlEscaped());
    } else {
        // Called directly because setCurrentCell signals nothing when the first cell was current
        // already.
        showHit(0);
    }
    ui->StringGrid1->setFocus();
}

// Blocks this thread until the worker returns. The worker must therefore hand over its results
// with queued calls; a blocking one would wait for a thread that waits in join.
void Tform_find::stopWorker() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void Tform_find::showHit(int row) {
    if (!ui->CheckBox3->isChecked() || searching()) return;
    // Rows and hits_ share their order, so the row is the index. It is -1 when no cell is current,
    // and the blank row of an empty list finds no hit.
    if (row >= 0 && static_cast<std::size_t>(row) < hits_.size()) {
        ui->Label_hit->setText(hitHtml(hits_[static_cast<std::size_t>(row)]));
    }
}

void Tform_find::SpeedButton1Click() {
    if (searching()) return;
    const int row = ui->StringGrid1->currentRow();
    if (row < 0) return;
    if (cell(row, 0).trimmed().isEmpty()) return;
    if (mode_ == kBookmarks && cell(row, 1).trimmed().isEmpty()) return;
    pv::TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv) return;
    const std::string name = toBytes((mode_ == kBookmarks ? cell(row, 1) : cell(row, 0)).trimmed());
    const int index = dv->directory().indexOfName(name);
    // The entry may have gone since the list was filled; the window stays open for another choice.
    if (index == -1) {
        pv::messbox(this, text("form_find_mess_nodenotexists"), text("mess_err"), pv::kMessError);
        return;
    }
    if (dv->directory().items(index).isFolder()) {
        host_.reloadAt(index);
        if (host_.focusTree) host_.focusTree();
    } else {
        // The item's folder is opened first, so that the list holds the item's row.
        host_.reloadAt(dv->directory().indexOfName(pv::parentPath(name)));
        // The reload opened the container anew: look the item up there.
        pv::TDV* shown = host_.session->dv();
        const int item = shown ? shown->directory().indexOfName(name) : -1;
        pv::ItemListView* list = host_.list;
        // List rows need not follow the directory's order, so the row is found through
        // entryIndexAt. Without a list or a matching row nothing is selected, and the window still
        // closes.
        for (int r = 0; list && item != -1 && r < list->rowCount(); ++r) {
            if (list->entryIndexAt(r) != item) continue;
            list->selectionModel()->clearSelection();
            list->selectRow(r);
            list->currentView()->setFocus();
            // A page found by its text is shown at once.
            if (mode_ == kSearch && ui->CheckBox3->isChecked() && host_.viewSelected) {
                host_.viewSelected();
            }
            break;
        }
    }
    done(QDialog::Accepted);
}

void Tform_find::SpeedButton2Click() {
    // Joined before the modal call ends, as the caller may then change the container the worker
    // reads.
    stopWorker();
    done(QDialog::Rejected);
}

void Tform_find::SpeedButton3Click() {
    QTableWidget* grid = ui->StringGrid1;
    const int row = grid->currentRow();
    if (row < 0 || cell(row, 0).trimmed().isEmpty() || cell(row, 1).trimmed().isEmpty()) return;
    if (pv::TDV* dv = host_.session ? host_.session->dv() : nullptr) {
        const int index = dv->directory().indexOfName(toBytes(cell(row, 1)));
        // When the entry no longer exists, only its row is removed.
        if (index >= 0) dv->clearBookmark(index);
    }
    grid->removeRow(row);
    // Removing the last row leaves none, so the blank row is put back.
    if (grid->rowCount() == 0) clearGrid();
    // Keeps the position, or moves to the new last row: removing row 4 of five leaves four rows,
    // and min(4, 3) selects row 3.
    grid->setCurrentCell(std::min(row, grid->rowCount() - 1), 0);
    updateButtons();
    // With the buttons disabled the focus stays in the list.
    if (!pairButton(removePair_)->isEnabled()) grid->setFocus();
}

namespace pv {

void showFind(const ItemHost& host, int mode) {
    if (!host.session || !host.session->dv()) return;
    Tform_find dialog(host, host.window);
    dialog.setup(mode);
    dialog.exec();
}

}  // namespace pv
