#pragma once
// The find window of the system menu in its three modes: the bookmark list, the
// search by name and the recently opened pages of the open container. Each
// shows a one-column list; OK, Enter or a double click on a row selects its
// folder in the tree, or the folder and then the item's row, and closes.

#include "items/item_host.h"
#include "workspace/skinned_dialog.h"

#include <QString>

#include <memory>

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

private:
    void SpeedButton1Click();  // OK and Enter or a double click on a row: go to it
    void SpeedButton2Click();  // Cancel and the close box
    void SpeedButton3Click();  // Remove the chosen bookmark
    void BitBtn1Click();       // search; Enter in Edit1 too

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
};

namespace pv {

// Creates the find window in mode (Tform_find::Mode), shows it modally and
// releases it. Nothing without an open container.
void showFind(const ItemHost& host, int mode);

}  // namespace pv
