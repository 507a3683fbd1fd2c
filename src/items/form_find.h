#pragma once
// The find window of the system menu in its three modes: the bookmark list, the
// search by name and the recently opened pages of the open container. Each
// shows a one-column list; OK, Enter or a double click on a row selects its
// folder in the tree, or the folder and then the item's row, and closes. The
// search can also look for text in the pages (CheckBox3): the page index is
// brought up to date and queried on a worker thread, with progress and a stop
// button, and going to a found page shows it in the viewer as well.

#include "items/item_host.h"
#include "store/status.h"
#include "workspace/skinned_dialog.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace pv::search {
class PageIndex;
struct Hit;
}  // namespace pv::search

class QTableWidget;

namespace Ui {
class Tform_find;
}

class Tform_find : public pv::SkinnedDialog {
    Q_OBJECT
public:
    enum Mode { kBookmarks = 1, kSearch = 2, kRecent = 3 };

    // host gives the open container and the window's steps to show an entry.
    explicit Tform_find(pv::ItemHost host, QWidget* parent = nullptr);
    ~Tform_find() override;

    // Sets the texts and fills the list for mode: the bookmarks of the open
    // container, an empty list under the search bar, or the recent pages of this
    // container (the recent pages of other containers leave the list for good).
    void setup(int mode);

    // The control named name, for the windows' tests.
    QWidget* control(const char* name) const;

    // The shown texts of the list, row by row.
    QStringList rows() const;
    // Whether a search in the text of pages is running.
    bool searching() const { return worker_.joinable(); }
    // The text under the list: the chosen hit's title and snippet, or a notice.
    QString hitText() const;

private:
    void SpeedButton1Click();  // OK and Enter or a double click on a row: go to it
    void SpeedButton2Click();  // Cancel and the close box
    void SpeedButton3Click();  // Remove the chosen bookmark
    void BitBtn1Click();       // search; Enter in Edit1 too; stops a running text search

    // The search in the text of pages: started on the worker, its progress and
    // its hits handed back to this window's thread.
    void startTextSearch(const QString& query);
    void showTextProgress(std::size_t done, std::size_t total);
    void finishTextSearch(const pv::Status& failure, std::vector<pv::search::Hit> hits);
    void stopWorker();
    void showHit(int row);
    void textModeChanged();
    // Keeps or drops the index of the open container's pages (CheckBox4).
    void keepIndexClick(bool keep);

    void clearGrid();
    void appendRow(const QString& shown, const QString& name = QString());
    QString cell(int row, int column) const;
    // Enables OK and Remove unless the list is a single blank row.
    void updateButtons();
    void placeGrid(bool searchBar);

    std::unique_ptr<Ui::Tform_find> ui;
    pv::ItemHost host_;
    int mode_ = kBookmarks;
    int removePair_ = -1;
    int okPair_ = -1;
    int cancelPair_ = -1;
    // The text search: its index (used only by the worker while one runs).
    std::unique_ptr<pv::search::PageIndex> index_;
    std::vector<pv::search::Hit> hits_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> progressQueued_{false};
};

namespace pv {

// Creates the find window in mode (Tform_find::Mode), shows it modally and
// releases it. Nothing without an open container.
void showFind(const ItemHost& host, int mode);

}  // namespace pv
