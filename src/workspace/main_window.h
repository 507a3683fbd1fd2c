#pragma once
// The main window: the one window created at start and the owner of all work on
// the open container. Its own top band is caption and menu bar; below it the
// toolbar, the folder tree, the item list and the status band.

#include "services/settings.h"
#include "store/dv.h"
#include "workspace/commands.h"
#include "workspace/folder_tree.h"
#include "workspace/form_option.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class QUrl;
class TTitlebar;

namespace Ui {
class TForm1;
}

namespace pv {
class ContainerSession;
class ItemClipboard;
class ItemExport;
struct ItemHost;
class ItemImport;
class PageEditor;
class ItemListView;
class PageViewer;
}  // namespace pv

class TForm1 : public QWidget, public pv::OptionTarget, public OptionsListener {
    Q_OBJECT
public:
    // Creation: the program-wide values, the window's controls and menus, the
    // caption bar hidden. Plugs itself in as the settings' window side.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up, in order: recent lists, settings, start-up options, skin, texts,
    // the container named in arguments (arguments[1]), window place, tool buttons,
    // and the quick-help timer.
    void FormShow(const QStringList& arguments);
    // Shut-down: remember the open container, close it, write the settings.
    // Runs once, whichever way the window or the program ends.
    void FormClose();

    // --- the commands; the menu items and tool buttons run them ---
    void N_newClick();
    void N_openClick();
    void N_saveClick();
    void n_saveasClick();
    void N_closeClick();
    void N_manageClick();
    void N_passwardClick();
    void n_dohistoryClick(const QString& hint);
    void N_optionClick();
    void N_helpClick();
    void N_quickhelpClick();
    void N_mailClick();
    void N_httpClick();
    void N_aboutClick();
    void N_new_directClick();
    void N_del_directClick();
    void N_rename_directClick();
    void N_expendClick();
    void N_collapseClick();
    void N_propery_directClick();
    void N_input_fileClick();
    void N_input_directClick();
    void N_output_fileClick();
    void N_output_directClick();
    void N_del_fileClick();
    void N_rename_fileClick();
    void N_propery_fileClick();
    void N_edit_filesClick();
    void N_open_filesClick();
    void N_bookmark_directClick();
    void N_memo_directClick();
    void n_bookmark_fileClick();
    void n_memo_fileClick();
    void N_bookmarkClick();
    void N_findClick();
    void N_nearClick();
    void N_cut_fileClick();
    void N_copy_fileClick();
    void N_paste_fileClick();
    void N_cut_directClick();
    void N_copy_directClick();
    void N_paste_directClick();

    // --- the settings' window side ---
    void applyViewOptions(const pv::Options& options) override;
    void expandTree() override;
    void addHistoryMenu(const std::vector<std::string>& recentFiles) override;
    void optionsApplied() override;

    // --- lookups for the windows' tests and the window renderer ---
    // The menu item of command; every command has one from construction on.
    QAction* action(pv::Command command) const;
    // A menu item by its object name ("N_new"), null for none.
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;
    QToolButton* toolButton(const QString& name) const;
    // Any control of the window by its name.
    QWidget* control(const QString& name) const;

    // What the window asks of the desktop, replaced in tests: how a popup menu
    // is run (blocking, at a screen point), where the pointer is, whether the
    // desktop has a tray, and how an address is handed on (false when no
    // program took it).
    struct Seams {
        std::function<void(QMenu*, QPoint)> popupMenu;
        std::function<QPoint()> cursorPos;
        std::function<bool()> trayAvailable;
        std::function<bool(const QUrl&)> openUrl;
    };
    Seams seams;

signals:
    // The window has closed and shut down: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct TForm1TestAccess;  // defined by the tests alone

    // --- menus and tool buttons ---
    void createMenus();
    // Files the menu item under the command its object name names.
    void resolveCommand(QAction* item);
    void createToolButtons();
    void connectControls();
    void setcaption();
    void refreshTB();
    void checkexit();
    // What the enabled state of the commands depends on, as the window stands.
    pv::CommandState commandState() const;
    // Enables each command as enabledCommands says for the current state, then
    // the tool buttons (refreshTB). Run after every change of that state.
    void refreshCommands();
    void runCommand(const std::function<void()>& command);
    void dispatchCtrlX();
    void dispatchF2();
    QString textOf(const char* key) const;
    QString textOr(const char* key, const char* literal) const;

    // --- container handling (the session does the work) ---
    // Opens path with password after recovery, then shows it; getDV reopens,
    // without recovery, what the session had open.
    bool openContainer(const std::string& path, const std::string& password);
    bool getDV();
    void closeDV();
    // Closing the container for good (the close command, the end of the
    // program): removes the temporary copies of its pages, then remembers the
    // container and closes it.
    void closeContainer();
    // The pane forgets the shown page and the temporary copies of pages are
    // removed; runs while the container is still open.
    void removeTempCopies();
    bool saveDV();
    void saveasDV();
    void resetDV();
    // Remember the folder reload selects again: the selected one, or the one
    // above it in the tree (before it is deleted). By path, as the change in
    // between may shift entry indexes.
    void before_reload1();
    void before_reload2();
    void reload();
    // The folder's path ("" the root) of a tree node.
    std::string folderPathOf(QTreeWidgetItem* node) const;
    // Selects the folder at that path ("" the root); nothing when it is gone.
    void selectFolderPath(const std::string& path);
    void getpara(const QStringList& arguments);
    pv::TDV* dv() const;
    bool showContainer();  // labels, tree and commands of the open container
    // The password for the container at path: asked once for an existing file;
    // for a missing one the user first confirms that a new container is to be
    // made there (then asked twice), and on No may take it off the recent list.
    // nullopt when nothing is to be opened.
    std::optional<std::string> askPasswordFor(const std::string& path, bool offerForget);
    void forgetRecentFile(const std::string& path);
    void showLabels();

    // --- folder tree and item list ---
    void loadDirect();
    void loadFile();
    void newDirect();
    void delDirect();
    bool renameDirect(const QString& name);  // the selected folder
    bool renameDirect(QTreeWidgetItem* node, const QString& name);
    // The end of an in-place edit of node's caption: text is the edited caption,
    // replaced by the old one when the rename is declined or refused.
    void TreeDVEdited(QTreeWidgetItem* node, QString& text);
    QTreeWidgetItem* selectedNode() const;
    void treeDVChange();
    void TreeDVClick();
    void TreeDVMouseDown(const QPoint& pos);
    void ListViewDVChange();
    void treeItemChanged(QTreeWidgetItem* node);
    // The caption a folder node has in the container (the root's is "apptype").
    QString storedCaption(QTreeWidgetItem* node) const;

    // The item list's own events (the work is in src/items).
    void ListViewDVColumnClick(int column);
    void ListViewDVDblClick();
    void ListViewDVClick();
    void P_barClick();
    void Image5Click();
    void Image6Click();
    // What the item commands need of the window: session, list, tree, reload.
    pv::ItemHost itemHost();

    // The end of an in-place edit of row's caption: text is the edited caption,
    // replaced by the old one when the rename is refused.
    void ListViewDVEdited(int row, QString& text);

    // --- editing a page (the work is pv::PageEditor's) ---
    // Mouse tracking and the watch's event filter on the list, the tree, the
    // toolbar and its buttons.
    void setupEditWatch();
    // The edit watch: a mouse move over those controls.
    void ListViewDVMouseMove();
    // Stores a pending edit before the container is closed or replaced.
    void finishPendingEdit();

    // --- menu bar, window buttons, tray ---
    void clearmenu();
    void sbmenuClick(int n);
    void dropmenu(int n);
    void Timer1Timer();
    void Timer2Timer();
    void Timer_quickhelpTimer();
    void setupWindowButtons();
    void nameButtons();
    void Image_minClick();
    void Image_normalClick();
    void Image_maxClick();
    void Image1MouseDown(QWidget* band, QPoint globalPos);
    void minimizeToTray();
    void traymenu1Click();
    void traymenu2Click();
    void removeTrayIcon();
    // The tray tip: Label1's text cut to 63 characters.
    QString trayTip() const;

    // --- view ---
    void CheckBox1Click();
    void CheckBox2Click();
    void Panel10Resize();
    void setPreviewShown(bool shown);
    void loadSkin();

    std::unique_ptr<Ui::TForm1> ui;
    TTitlebar* titleBar = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    std::unique_ptr<pv::ContainerSession> session_;  // the open container
    std::unique_ptr<pv::ItemImport> itemImport_;     // adding pages and disk folders
    std::unique_ptr<pv::ItemExport> itemExport_;     // exporting, deleting, renaming pages
    std::unique_ptr<pv::PageEditor> pageEditor_;     // the pending edit of a page
    std::unique_ptr<pv::PageViewer> pageViewer_;     // showing a page in Panel15
    // The item and folder clipboards; their states (itemClipState,
    // directClipState) live there alone.
    std::unique_ptr<pv::ItemClipboard> itemClipboard_;
    int clickedDirectIndex = -1;
    int menuOpen = 0;
    int menuHover = 0;
    std::optional<std::string> reloadPath;  // the folder reload selects again
    int closing = 0;
    bool sortAscending = false;
    QString oldDirectName;
    QString oldItemName;
    int treeGeneration_ = 0;  // bumped by every rebuild, so a deferred edit knows its node is gone
    bool editGuard_ = false;
    bool shutDown_ = false;
    Qt::WindowStates stateBeforeTray_ = Qt::WindowMaximized;

    pv::TreePictures treePictures_;
    std::vector<QAction*> actions_;  // every menu item, in creation order
    std::array<QAction*, pv::kCommandCount> commandActions_{};  // by command
    QMenu* pm_system = nullptr;
    QMenu* pm_direct = nullptr;
    QMenu* PM_file = nullptr;
    QMenu* pm_help = nullptr;
    QMenu* TrayPopMenu = nullptr;
    QPointer<QMenu> openMenu_;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer_quickhelp = nullptr;
    QPoint dragOrigin_;
    QPoint dragWindowOrigin_;
    QWidget* dragBand_ = nullptr;
    std::vector<QObject*> listViewports_;
};
