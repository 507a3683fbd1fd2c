#pragma once
// What the item commands need of the main window: the open container, the
// item list, the folder selected in the tree, and the window's reload steps.
// The window fills one in at construction; tests fill one in without a window.

#include <functional>
#include <string>

class QWidget;

namespace pv {

class ContainerSession;
class ItemListView;

struct ItemHost {
    QWidget* window = nullptr;            // owner of the message boxes
    ContainerSession* session = nullptr;  // the open container (dv() null when none)
    ItemListView* list = nullptr;         // ListViewDV
    std::function<int()> selectedFolder;  // entry index of the tree's selected folder, -1 root
    std::function<void()> beforeReload;   // before_reload1: remember the selected folder
    std::function<void()> reload;         // reload: reopen, rebuild tree and list, reselect
    std::function<void()> listChanged;    // ListViewDVChange: after rows were added or removed
    // Selects the folder at that path ("" the root) in the tree after a reload
    // whose changes shifted entry indexes; nothing when it is gone.
    std::function<void(const std::string& folderPath)> showFolder;
    QWidget* pagePane = nullptr;           // Panel15: the page viewer puts its browser in it
    std::function<void()> showPagePane;    // Panel15 over the list, CheckBox2 unticked, enabled
    std::function<void()> endPendingEdit;  // editPending := 0: a pending edit ends, unstored
    // reloadIndex := folder entry (-1 the root); reload: the folder is selected
    // in the tree and its items listed.
    std::function<void(int folder)> reloadAt;
    std::function<void()> focusTree;  // the keyboard focus to TreeDV
    // Shows the selected row's page in the viewer, as a double click on it does.
    std::function<void()> viewSelected;
};

}  // namespace pv
