/*
 * Builds the main window and ties its menus, tool bar, folder tree and page list to the commands
 * of the program. The menu tables become QActions, one for each pv::Command; tool buttons trigger
 * these actions and copy their enabled state, so an action is the one place where a command's
 * state lives. User actions mostly pass through runCommand, which hands them to pv::guarded. The
 * constructor builds and connects, FormShow reads the options and fills in skin and texts, and
 * FormClose stores what is pending and runs only once.
 */
#include "workspace/main_window.h"

#include "items/form_markormemo.h"
#include "items/item_clipboard.h"
#include "items/item_export.h"
#include "items/item_host.h"
#include "items/item_import.h"
#include "items/item_list_view.h"
#include "items/page_editor.h"
#include "items/page_viewer.h"
#include "services/platform/tempdir.h"
#include "services/recent.h"
#include "services/settings.h"
#include "services/skins.h"
#include "services/texts.h"
#include "ui_main_window.h"
#include "workspace/answers.h"
#include "workspace/container_session.h"
#include "workspace/error_report.h"
#include "workspace/form_about.h"
#include "workspace/form_message.h"
#include "workspace/form_messbox.h"
#include "workspace/form_quickhelp.h"
#include "workspace/globals.h"
#include "workspace/main_window_placement.h"
#include "workspace/title_bar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QShortcut>
#include <QSizeGrip>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <optional>

namespace {

// The program's own contact addresses for the help menu.
const char* const kFeedbackAddress = "mailto:feedback@pagevault.org";
const char* const kHomePage = "https://pagevault.org/";

// None of the pointers may be null: build() in createMenus reads the first character of name and
// of shortcut. An item without a shortcut therefore carries an empty string.
struct MenuItem {
    const char* name;     // object name: a command's name, or "-" + name for a separator
    const char* caption;  // design caption, replaced by the texts at start
    const char* shortcut;
};

// The four menus as they are built; the recent-container entries are appended
// to the system menu at start. Which items are enabled is enabledCommands' rule.
const MenuItem kSystemMenu[] = {
    {"N_new", "新建[&N]...", "Ctrl+N"},
    {"N_open", "打开[&O]...", "Ctrl+O"},
    {"N_save", "保存[&S]", "Ctrl+S"},
    {"n_saveas", "另存为...", ""},
    {"N_close", "关闭[&C]", ""},
    {"-N2", "", ""},
    {"N_passward", "修改密码[&P]...", ""},
    {"N_manage", "整理[&M]", ""},
    {"-N16", "", ""},
    {"N_bookmark", "书签管理", ""},
    {"N_find", "标题搜索", ""},
    {"N_near", "最近操作", ""},
    {"N_option", "选项设置", ""},
    {"-N4", "", ""},
    {"N_exit", "退出系统[&X]", "Ctrl+X"},
};

const MenuItem kFolderMenu[] = {
    {"N_new_direct", "新增文件夹[&N]", ""},
    {"N_del_direct", "删除文件夹[&D]", ""},
    {"N_rename_direct", "文件夹更名[&C]", ""},
    {"-N5", "", ""},
    {"N_cut_direct", "文件夹剪切", ""},
    {"N_copy_direct", "文件夹复制", ""},
    {"N_paste_direct", "文件夹粘贴", ""},
    {"-N12", "", ""},
    {"N_input_direct", "文件夹导入", ""},
    {"N_output_direct", "文件夹导出", ""},
    {"-N7", "", ""},
    {"N_propery_direct", "文件夹属性[&P]...", ""},
    {"-N1", "", ""},
    {"N_bookmark_direct", "设置书签", ""},
    {"N_memo_direct", "设置注释", ""},
    {"-N14", "", ""},
    {"N_expend", "文件夹展开", ""},
    {"N_collapse", "文件夹折叠", ""},
};

const MenuItem kPageMenu[] = {
    {"N_open_files", "浏览网页", "F9"},
    {"N_edit_files", "编辑网页", ""},
    {"-N3", "", ""},
    {"N_input_file", "导入网页", "F2"},
    {"N_output_file", "导出网页", "F3"},
    {"N_del_file", "删除网页", ""},
    {"N_rename_file", "网页更名", ""},
    {"-N6", "", ""},
    {"N_cut_file", "网页剪切", "Ctrl+X"},
    {"N_copy_file", "网页复制", "Ctrl+C"},
    {"N_paste_file", "网页粘贴", "Ctrl+V"},
    {"-N8", "", ""},
    {"n_bookmark_file", "设置书签", ""},
    {"n_memo_file", "设置注释", ""},
    {"-N9", "", ""},
    {"N_propery_file", "网页属性...", ""},
};

const MenuItem kHelpMenu[] = {
    {"N_help", "帮助目录[&H]...", "F1"},
    {"N_quickhelp", "快速开始", ""},
    {"N_mail", "写信给作者[&M]", "Ctrl+F5"},
    {"N_http", "访问作者主页[&W]", ""},
    {"-N11", "", ""},
    {"N_about", "关于[&A]...", ""},
};

// The tray items have no design caption and stay blank until setcaption gives them their texts.
const MenuItem kTrayMenu[] = {
    {"traymenu1", "", ""},
    {"traymenu2", "", ""},
    {"-N13", "", ""},
    {"traymenu3", "", ""},
};

// Tool buttons: name, picture number (-1 for the separators) and the command whose
// handler and state they share.
struct ToolItem {
    const char* name;
    int picture;
    // Empty for a separator. createToolButtons and refreshTB both test this before they look for
    // an action.
    std::optional<pv::Command> command;
};

// The entry "tb_save", for instance, shows picture 2, triggers the action of N_save and is enabled
// whenever that action is.
const ToolItem kToolButtons[] = {
    {"tb_new", 0, pv::Command::N_new},
    {"tb_open", 1, pv::Command::N_open},
    {"tb_save", 2, pv::Command::N_save},
    {"tb_close", 3, pv::Command::N_close},
    {"ToolButton5", -1, std::nullopt},
    {"tb_new_direct", 4, pv::Command::N_new_direct},
    {"tb_del_direct", 5, pv::Command::N_del_direct},
    {"ToolButton8", -1, std::nullopt},
    {"tb_open_files", 6, pv::Command::N_open_files},
    {"tb_input_file", 7, pv::Command::N_input_file},
    {"tb_del_file", 8, pv::Command::N_del_file},
    {"tb_output_file", 9, pv::Command::N_output_file},
    {"ToolButton14", -1, std::nullopt},
    {"tb_help", 10, pv::Command::N_help},
};

// A missing normal picture gives an empty icon. A missing disabled picture is no loss, since Qt
// then derives a greyed one from the normal picture.
QIcon toolPicture(int number) {
    QIcon icon;
    const QString stem = QStringLiteral(":/skins/0/toolbar_%1").arg(number);
    QPixmap normal(stem + QStringLiteral(".png"));
    if (normal.isNull()) return icon;
    icon.addPixmap(normal, QIcon::Normal);
    QPixmap disabled(stem + QStringLiteral("_disabled.png"));
    if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
    return icon;
}

QIcon picture(const char* name, QStyle::StandardPixmap fallback) {
    QPixmap pixmap(QStringLiteral(":/skins/0/%1.png").arg(QLatin1String(name)));
    if (!pixmap.isNull()) return QIcon(pixmap);
    return QApplication::style()->standardIcon(fallback);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TForm1>()),
      session_(std::make_unique<pv::ContainerSession>(this)) {
    // FormCreate: the program-wide values first, every later step reads them.
    pv::gAppName = QStringLiteral("Pagevault");
    pv::gAppKind = QStringLiteral("wp");
    pv::gAppDir = QCoreApplication::applicationDirPath();
    // applicationDirPath gives no closing slash except for a root folder. Code such as N_helpClick
    // appends a file name directly, so the slash is added exactly when it is absent.
    if (!pv::gAppDir.endsWith(QLatin1Char('/'))) pv::gAppDir += QLatin1Char('/');
    pv::gExeName = QCoreApplication::applicationFilePath();

    ui->setupUi(this);
    pv::setNoteDialog(&pv::editMarkOrMemo);
    itemImport_ = std::make_unique<pv::ItemImport>(itemHost());
    itemExport_ = std::make_unique<pv::ItemExport>(itemHost());
    pageEditor_ = std::make_unique<pv::PageEditor>(itemHost());
    pageViewer_ = std::make_unique<pv::PageViewer>(itemHost());
    itemClipboard_ = std::make_unique<pv::ItemClipboard>(itemHost());
    titleBar = new TTitlebar(this);
    titleBar->SetVisible(false);
    setWindowIcon(picture("app_64", QStyle::SP_DriveHDIcon));

    // The timers only get their intervals here and do not run yet. FormShow starts
    // Timer_quickhelp, which is single-shot and so fires once for each start.
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer2->setInterval(100);
    Timer_quickhelp = new QTimer(this);
    Timer_quickhelp->setInterval(200);
    Timer_quickhelp->setSingleShot(true);

    treePictures_.root = picture("tree_root", QStyle::SP_DriveHDIcon);
    treePictures_.folder = picture("tree_folder", QStyle::SP_DirClosedIcon);
    const QPixmap open(QStringLiteral(":/skins/0/tree_folder_open.png"));
    // The Selected mode makes the tree show the open folder for a selected node by itself, so no
    // code has to swap icons when the selection moves.
    treePictures_.folder.addPixmap(
        open.isNull() ? QApplication::style()->standardPixmap(QStyle::SP_DirOpenIcon) : open,
        QIcon::Selected);

    // Calls to the desktop go through these replaceable functions. Code in this class should use
    // them and not QCursor, QDesktopServices or QMenu::exec directly, or a replacement would be
    // bypassed.
    seams.popupMenu = [](QMenu* menu, QPoint at) { menu->exec(at); };
    seams.cursorPos = [] { return QCursor::pos(); };
    seams.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    seams.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // The menus must come first: createToolButtons looks up the action of each button, and these
    // exist only after createMenus.
    createMenus();
    createToolButtons();
    connectControls();
    setupEditWatch();
    setupWindowButtons();

    // Built-in frame pictures; a skin other than 0 replaces them in loadSkin.
    const struct {
        QLabel* label;
        const char* name;
    } frame[] = {{ui->Image1, "main_1"}, {ui->Image2, "main_2"}, {ui->Image3, "main_3"},
                 {ui->Image4, "main_4"}, {ui->Image5, "main_5"}, {ui->Image6, "main_6"}};
    for (const auto& f : frame) {
        // The cast is not checked at run time, so Image1 to Image6 must stay of the class
        // BandPicture in the form. A plain QLabel there would be undefined behaviour.
        static_cast<pv::BandPicture*>(f.label)->setPicture(
            pv::builtInPicture(QLatin1String(f.name), QSize(1, 1)));
    }
    ui->Image_min->setPixmap(pv::builtInPicture(QStringLiteral("min"), ui->Image_min->size()));
    ui->Image_exit->setPixmap(pv::builtInPicture(QStringLiteral("exit"), ui->Image_exit->size()));
    ui->Image_normal->setPixmap(
        pv::builtInPicture(QStringLiteral("normal"), ui->Image_normal->size()));
    ui->Image_max->setPixmap(pv::builtInPicture(QStringLiteral("max"), ui->Image_max->size()));
    for (QLabel* highlight : {ui->Image_menu1, ui->Image_menu2, ui->Image_menu3, ui->Image_menu4}) {
        highlight->setPixmap(pv::builtInPicture(QStringLiteral("menu"), highlight->size()));
    }
    // A frameless window has no border to drag: the corner grip resizes it.
    auto* grip = new QSizeGrip(ui->Image6);
    grip->setObjectName(QStringLiteral("SizeGrip"));
    // The grip is 16 wide and starts at x = 200, so that it ends at 216.
    grip->setGeometry(216 - 16, 0, 16, 16);

    // The folder panel starts 166 wide; the list takes what the window gains.
    ui->Splitter1->setStretchFactor(0, 0);
    ui->Splitter1->setStretchFactor(1, 1);
    ui->Splitter1->setSizes({166, 800});
    ui->ToolBar1->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    pv::setOptionTarget(this);
    ListViewDVChange();
    new pv::DialogPlacer(this);
}

pv::TDV* TForm1::dv() const {
    return session_->dv();
}

// FormClose does nothing when closeEvent has already run it, so this covers a window destroyed
// without being closed. The option target is cleared afterwards, because it would otherwise point
// to a destroyed window.
TForm1::~TForm1() {
    FormClose();
    pv::setOptionTarget(nullptr);
}

void TForm1::resolveCommand(QAction* item) {
    // A menu item that is no command, or a command with two items, is a slip in
    // the menu tables: it must not reach a user as a dead or doubled item.
    const std::optional<pv::Command> command = pv::commandNamed(item->objectName().toStdString());
    if (!command) qFatal("menu item %s is no command", qPrintable(item->objectName()));
    // A reference to the table entry, so that the assignment below fills the table itself. The
    // numeric value of the command is the index that action() uses later.
    QAction*& slot = commandActions_[static_cast<int>(*command)];
    if (slot) qFatal("two menu items for %s", pv::commandName(*command));
    slot = item;
}

// Works in four steps: build the menus, check that no command lacks an item, take the doubled keys
// away from their actions, and connect each action to its handler. The later steps look actions up
// by command and so need the table that resolveCommand fills.
void TForm1::createMenus() {
    auto build = [this](const char* name, const auto& items) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        menu->setToolTipsVisible(true);
        for (const MenuItem& item : items) {
            QAction* action = nullptr;
            if (item.name[0] == '-') {
                action = menu->addSeparator();
                // The leading "-" only marks the separator and is cut off: "-N2" becomes a
                // separator with the object name "N2".
                action->setObjectName(QLatin1String(item.name + 1));
            } else {
                action = menu->addAction(QString::fromUtf8(item.caption));
                action->setObjectName(QLatin1String(item.name));
                resolveCommand(action);
                if (item.shortcut[0] != '\0') {
                    action->setShortcut(QKeySequence(QLatin1String(item.shortcut)));
                    action->setShortcutContext(Qt::WindowShortcut);
                    addAction(action);  // shortcuts work wherever the window has focus
                }
            }
            // Separators are kept here too, so code that walks actions_ must expect them, as
            // setcaption does.
            actions_.push_back(action);
        }
        return menu;
    };
    pm_system = build("pm_system", kSystemMenu);
    pm_direct = build("pm_direct", kFolderMenu);
    PM_file = build("PM_file", kPageMenu);
    pm_help = build("pm_help", kHelpMenu);
    TrayPopMenu = build("TrayPopMenu", kTrayMenu);
    for (pv::Command command : pv::allCommands()) {
        // The counterpart of the checks in resolveCommand: that one refuses doubled items, this
        // one missing ones. Together they ensure one action for each command, so callers of
        // action(command) need no null test.
        if (!action(command)) qFatal("the menus have no item %s", pv::commandName(command));
    }

    // Ctrl+X is both Exit and Cut page, F2 both Add pages and the tree's rename:
    // one shortcut each decides by the focus, the menus only show the keys.
    for (pv::Command command :
         {pv::Command::N_exit, pv::Command::N_cut_file, pv::Command::N_input_file}) {
        QAction* a = action(command);
        // build() added the action to the window for its shortcut, and this takes it back. With
        // the key still active on both the action and the QShortcut below, Qt would report it as
        // ambiguous and not emit activated.
        removeAction(a);
        a->setShortcutContext(Qt::WidgetShortcut);
    }
    auto* ctrlX = new QShortcut(QKeySequence(QStringLiteral("Ctrl+X")), this);
    connect(ctrlX, &QShortcut::activated, this, [this] { dispatchCtrlX(); });
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] { dispatchF2(); });

    using enum pv::Command;
    // Several commands may share a handler, as N_exit and traymenu3 share checkexit. A new command
    // needs an entry here, or its item does no more than end the menu tracking.
    const struct {
        pv::Command command;
        void (TForm1::*handler)();
    } handlers[] = {
        {N_new, &TForm1::N_newClick},
        {N_open, &TForm1::N_openClick},
        {N_save, &TForm1::N_saveClick},
        {n_saveas, &TForm1::n_saveasClick},
        {N_close, &TForm1::N_closeClick},
        {N_passward, &TForm1::N_passwardClick},
        {N_manage, &TForm1::N_manageClick},
        {N_option, &TForm1::N_optionClick},
        {N_exit, &TForm1::checkexit},
        {N_new_direct, &TForm1::N_new_directClick},
        {N_del_direct, &TForm1::N_del_directClick},
        {N_rename_direct, &TForm1::N_rename_directClick},
        {N_propery_direct, &TForm1::N_propery_directClick},
        {N_input_direct, &TForm1::N_input_directClick},
        {N_input_file, &TForm1::N_input_fileClick},
        {N_propery_file, &TForm1::N_propery_fileClick},
        {N_open_files, &TForm1::N_open_filesClick},
        {N_bookmark_direct, &TForm1::N_bookmark_directClick},
        {N_memo_direct, &TForm1::N_memo_directClick},
        {n_bookmark_file, &TForm1::n_bookmark_fileClick},
        {n_memo_file, &TForm1::n_memo_fileClick},
        {N_bookmark, &TForm1::N_bookmarkClick},
        {N_find, &TForm1::N_findClick},
        {N_near, &TForm1::N_nearClick},
        {N_expend, &TForm1::N_expendClick},
        {N_collapse, &TForm1::N_collapseClick},
        {N_output_direct, &TForm1::N_output_directClick},
        {N_output_file, &TForm1::N_output_fileClick},
        {N_del_file, &TForm1::N_del_fileClick},
        {N_rename_file, &TForm1::N_rename_fileClick},
        {N_edit_files, &TForm1::N_edit_filesClick},
        {N_cut_file, &TForm1::N_cut_fileClick},
        {N_copy_file, &TForm1::N_copy_fileClick},
        {N_paste_file, &TForm1::N_paste_fileClick},
        {N_cut_direct, &TForm1::N_cut_directClick},
        {N_copy_direct, &TForm1::N_copy_directClick},
        {N_paste_direct, &TForm1::N_paste_directClick},
        {N_help, &TForm1::N_helpClick},
        {N_quickhelp, &TForm1::N_quickhelpClick},
        {N_mail, &TForm1::N_mailClick},
        {N_http, &TForm1::N_httpClick},
        {N_about, &TForm1::N_aboutClick},
        {traymenu1, &TForm1::traymenu1Click},
        {traymenu2, &TForm1::traymenu2Click},
        {traymenu3, &TForm1::checkexit},
    };
    for (pv::Command command : pv::allCommands()) {
        void (TForm1::*handler)() = nullptr;
        for (const auto& h : handlers) {
            if (h.command == command) handler = h.handler;
        }
        // The item and page commands not built yet still end the menu tracking.
        if (!handler) handler = &TForm1::clearmenu;
        // The handler is captured by value, because the local variable is gone by the time the
        // action is triggered. The call goes through runCommand, so the handlers need no guard of
        // their own.
        connect(action(command), &QAction::triggered, this,
                [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    }
}

void TForm1::createToolButtons() {
    for (const ToolItem& item : kToolButtons) {
        if (!item.command) {
            ui->ToolBar1->addSeparator()->setObjectName(QLatin1String(item.name));
            continue;
        }
        auto* button = new QToolButton(ui->ToolBar1);
        button->setObjectName(QLatin1String(item.name));
        button->setAutoRaise(true);
        button->setFixedSize(42, 41);
        button->setIconSize(QSize(35, 35));
        button->setIcon(toolPicture(item.picture));
        // A click on a tool button must not take the keyboard focus from the tree or the list,
        // since dispatchCtrlX and dispatchF2 decide by the focus.
        button->setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
        ui->ToolBar1->addWidget(button);
        QAction* a = action(*item.command);
        // The button triggers the menu action and does not call the handler itself, so both ways
        // run the same guarded code.
        connect(button, &QToolButton::clicked, this, [a] { a->trigger(); });
    }
    // The help button works even while the menu item would not.
    toolButton(QStringLiteral("tb_help"))->setEnabled(true);
}

void TForm1::connectControls() {
    for (int n = 1; n <= 4; ++n) {
        // The four buttons are found by object name, sbmenu1 to sbmenu4, which must therefore stay
        // as they are in the form. The number is passed on to tell sbmenuClick which menu is
        // meant.
        auto* button = findChild<QToolButton*>(QStringLiteral("sbmenu%1").arg(n));
        connect(button, &QToolButton::clicked, this, [this, n] { sbmenuClick(n); });
    }
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(Timer_quickhelp, &QTimer::timeout, this, [this] { Timer_quickhelpTimer(); });

    // For the tree the filter goes on the viewport, because a scroll area receives its mouse
    // events there and not on the tree widget itself.
    for (QWidget* w :
         {static_cast<QWidget*>(ui->Image1), static_cast<QWidget*>(ui->Image2),
          static_cast<QWidget*>(ui->Image_min), static_cast<QWidget*>(ui->Image_normal),
          static_cast<QWidget*>(ui->Image_max), static_cast<QWidget*>(ui->Image_exit),
          static_cast<QWidget*>(ui->Image5), static_cast<QWidget*>(ui->Image6),
          static_cast<QWidget*>(ui->P_bar), static_cast<QWidget*>(ui->Panel10),
          static_cast<QWidget*>(ui->TreeDV->viewport())}) {
        w->installEventFilter(this);
    }
    // A press anywhere in the list, empty space included, ends the menu tracking.
    for (QAbstractItemView* view : ui->ListViewDV->findChildren<QAbstractItemView*>()) {
        view->viewport()->installEventFilter(this);
        listViewports_.push_back(view->viewport());
    }
    // The highlight pictures and the title label let mouse events through to the widgets beneath
    // them. Otherwise they would swallow the clicks meant for what they cover.
    ui->Image_menu1->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->Image_menu2->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->Image_menu3->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->Image_menu4->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->Label1->setAttribute(Qt::WA_TransparentForMouseEvents);

    // clicked, unlike toggled, is emitted only for the user's action, so code that sets the box
    // does not run the handler.
    connect(ui->CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(ui->CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    connect(ui->Splitter1, &QSplitter::splitterMoved, this, [this] { Panel10Resize(); });

    connect(ui->TreeDV, &QTreeWidget::currentItemChanged, this,
            [this] { runCommand([this] { treeDVChange(); }); });
    connect(ui->TreeDV, &QTreeWidget::itemClicked, this, [this] { TreeDVClick(); });
    // Qt emits itemChanged for changes made by code as well as for the user's own edit, so
    // treeItemChanged is also reached while nodes are being filled or updated.
    connect(ui->TreeDV, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* node) { treeItemChanged(node); });
    connect(ui->TreeDV, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        runCommand([this, pos] {
            // Runs before the menu opens, so the press is dealt with by the time the user picks a
            // folder command.
            TreeDVMouseDown(pos);
            // The position of this signal is relative to the viewport of a scroll area, so the
            // viewport has to convert it. The tree's own mapToGlobal would be off by the frame and
            // the header.
            seams.popupMenu(pm_direct, ui->TreeDV->viewport()->mapToGlobal(pos));
        });
    });
    connect(ui->ListViewDV, &pv::ItemListView::selectionChanged, this,
            [this] { runCommand([this] { ListViewDVChange(); }); });
    connect(ui->ListViewDV, &pv::ItemListView::clicked, this, [this] { ListViewDVClick(); });
    connect(ui->ListViewDV, &pv::ItemListView::rowActivated, this,
            [this] { runCommand([this] { ListViewDVDblClick(); }); });
    connect(ui->ListViewDV, &pv::ItemListView::columnClicked, this,
            [this](int column) { runCommand([this, column] { ListViewDVColumnClick(column); }); });
    connect(ui->ListViewDV, &pv::ItemListView::captionEdited, this,
            [this](int row, const QString& edited) {
                runCommand([this, row, edited] {
                    // A copy, because the signal's text is const. Whatever text holds after
                    // ListViewDVEdited is written to the row, so a correction made there replaces
                    // what the user typed.
                    QString text = edited;
                    ListViewDVEdited(row, text);
                    ui->ListViewDV->setCaption(row, text);
                });
            });
    // This signal brings an entry and the caption before and after the edit, not a row. The rename
    // goes straight to itemExport_, and no caption in the list is set here.
    connect(ui->ListViewDV, &pv::ItemListView::captionEditedAway, this,
            [this](int entry, const QString& before, const QString& edited) {
                runCommand([this, entry, before, edited] {
                    itemExport_->renameUnlisted(entry, before, edited);
                });
            });
    connect(ui->ListViewDV, &pv::ItemListView::contextMenuAt, this,
            [this](const QPoint& at) { runCommand([this, at] { seams.popupMenu(PM_file, at); }); });
}

// The order counts: the options are read before the skin and texts that depend on them, and the
// arguments are handled once the window looks complete. refreshTB comes near the end, so that the
// buttons copy the state the actions have by then.
void TForm1::FormShow(const QStringList& arguments) {
    // Copies of pages that a crashed run left in the clear; those of running
    // instances are locked and stay.
    pv::reportError(pv::platform::removeStaleTempDirs({"view-", "edit-"}));
    pv::gRecentFiles.clear();
    pv::gRecentItems.clear();
    pv::reportError(pv::readOption());
    pv::reportError(pv::applyStartupOptions());
    loadSkin();
    setcaption();
    getpara(arguments);
    // A maximized window keeps its place; any other starts at the top left corner.
    if (!isMaximized()) move(0, 0);
    menuOpen = 0;
    sortAscending = false;
    itemClipboard_->clear();
    closing = 0;
    refreshTB();
    // The quick help is modal, so it is left to a timer: FormShow returns first, and the window
    // opens from the event loop some 200 ms later.
    Timer_quickhelp->start();
}

void TForm1::Timer_quickhelpTimer() {
    Timer_quickhelp->stop();
    // The timer does not pass through runCommand, so the guard is applied here.
    pv::guarded([] { pv::showQuickHelp(1); });  // automatic: only when "showhelp" is 1
}

QString TForm1::textOf(const char* key) const {
    return QString::fromStdString(pv::getText(key));
}

// An empty text counts as no text, and the literal is used instead. The literal is read as UTF-8,
// so it may hold Chinese characters.
QString TForm1::textOr(const char* key, const char* literal) const {
    const QString text = textOf(key);
    return text.isEmpty() ? QString::fromUtf8(literal) : text;
}

// Runs at the start and again after each successful Apply of the options, so each step must bear
// repeating and must replace texts rather than add to them.
void TForm1::setcaption() {
    for (QAction* a : actions_) {
        if (a->isSeparator() || a->text().trimmed() == QLatin1String("-")) continue;
        // The key is "form1_" plus the object name, so N_open takes its caption from
        // "form1_N_open". Renaming an item in the menu tables also changes the key it needs.
        a->setText(textOf(("form1_" + a->objectName()).toUtf8().constData()));
    }
    for (QToolButton* button : ui->ToolBar1->findChildren<QToolButton*>()) {
        if (!button->objectName().startsWith(QLatin1String("tb_"))) continue;
        // The text is kept as a property and not set as the tool tip, because the user can switch
        // the hints off. applyViewOptions copies it to the tool tip or clears that, and so has to
        // run after this loop.
        button->setProperty("hint", textOf(("form1_" + button->objectName()).toUtf8().constData()));
    }
    nameButtons();
    applyViewOptions(pv::gOptions);  // the hints follow option_view_buttonhint
    ui->Label1->setText(textOf("form1_Label1"));
    ui->L_date->setText(textOf("form1_L_date"));
    ui->L_path->setText(textOf("form1_L_path"));
    ui->Panel14->setText(textOf("form1_panel14"));
    ui->ListViewDV->setColumnCaptions({textOf("form1_listviewDV_0"), textOf("form1_listviewDV_1"),
                                       textOf("form1_listviewDV_2"), textOf("form1_listviewDV_3")});
    // The menu-bar buttons and check boxes keep their built-in captions unless the
    // settings file carries a text for them.
    for (const char* name : {"sbmenu1", "sbmenu2", "sbmenu3", "sbmenu4"}) {
        auto* button = findChild<QToolButton*>(QLatin1String(name));
        const QString text = textOf((std::string("form1_") + name).c_str());
        if (!text.isEmpty()) button->setText(text);
    }
    for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2}) {
        const QString text = textOf(("form1_" + box->objectName()).toUtf8().constData());
        if (!text.isEmpty()) box->setText(text);
    }
    if (session_->isOpen()) showLabels();
    if (trayIcon) trayIcon->setToolTip(trayTip());
    // Must follow the setting of Label1 above, whose text it repeats.
    setWindowTitle(ui->Label1->text());
}

void TForm1::refreshTB() {
    for (const ToolItem& item : kToolButtons) {
        // The help button is left out, or it would lose the permanently enabled state that
        // createToolButtons gave it.
        if (!item.command || *item.command == pv::Command::N_help) continue;
        toolButton(QLatin1String(item.name))->setEnabled(action(*item.command)->isEnabled());
    }
}

// Gathers everything the enabling rule depends on from the session, the tree, the list and the
// clipboard. It changes nothing, so it can be called at any time.
pv::CommandState TForm1::commandState() const {
    pv::CommandState state;
    state.containerOpen = session_->isOpen();
    if (QTreeWidgetItem* node = selectedNode()) {
        // A negative entry index marks the root, which is no folder of the container. Without a
        // selected node, selected keeps its default.
        state.selected =
            pv::entryIndexOf(node) < 0 ? pv::TreeSelection::root : pv::TreeSelection::folder;
    }
    state.rowsSelected = ui->ListViewDV->hasSelection();
    state.itemClipState = itemClipboard_->itemClipState();
    state.directClipState = itemClipboard_->directClipState();
    return state;
}

// Needed after a change to anything commandState reads. The actions are set first, because
// refreshTB copies their state to the tool buttons.
void TForm1::refreshCommands() {
    const pv::CommandSet enabled = pv::enabledCommands(commandState());
    for (pv::Command command : pv::allCommands()) {
        action(command)->setEnabled(enabled.contains(command));
    }
    refreshTB();
}

void TForm1::checkexit() {
    // Only No keeps the program open; any other result goes on to close(). closeEvent can still
    // refuse the close after that.
    if (pv::messbox(this, textOf("form1_mess_checkexit"), textOf("mess_check"),
                    pv::kMessQuestion) != Tform_messbox::kNo) {
        close();
    }
}

QAction* TForm1::action(pv::Command command) const {
    return commandActions_[static_cast<int>(command)];
}

// Searches all items, separators included, by object name and gives null for an unknown name,
// unlike the lookup by command.
QAction* TForm1::action(const QString& name) const {
    for (QAction* a : actions_) {
        if (a->objectName() == name) return a;
    }
    return nullptr;
}

QMenu* TForm1::menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

QToolButton* TForm1::toolButton(const QString& name) const {
    return ui->ToolBar1->findChild<QToolButton*>(name);
}

QWidget* TForm1::control(const QString& name) const {
    // findChild looks only at children, so the window's own name needs a case of its own. The cast
    // is needed because this method is const but hands out a changeable widget.
    return name == objectName() ? const_cast<TForm1*>(this) : findChild<QWidget*>(name);
}

// The common entrance for what the user starts from menus, keys, tree and list. New connections
// should go through it too, so that they get the same guard.
void TForm1::runCommand(const std::function<void()>& command) {
    pv::guarded(command);
}

void TForm1::dispatchCtrlX() {
    runCommand([this] {
        QAction* cut = action(pv::Command::N_cut_file);
        const bool inList = ui->ListViewDV->isAncestorOf(QApplication::focusWidget());
        // Cut applies only while the focus is inside the list and the command is enabled. In any
        // other case, a disabled Cut included, the key means Exit, which asks first.
        if (inList && cut->isEnabled()) {
            cut->trigger();
        } else {
            checkexit();
        }
    });
}

void TForm1::dispatchF2() {
    runCommand([this] {
        if (ui->TreeDV->hasFocus()) {
            // The tree's own convention: rename the selected folder (never the root).
            QTreeWidgetItem* node = selectedNode();
            // Entry indexes start at 0, so the test lets the first folder through and stops the
            // root, whose index is negative.
            if (node && pv::entryIndexOf(node) >= 0 &&
                action(pv::Command::N_rename_direct)->isEnabled()) {
                N_rename_directClick();
            }
            // Leaves even when nothing was renamed: with the focus in the tree, F2 must never
            // start the import of pages.
            return;
        }
        QAction* add = action(pv::Command::N_input_file);
        if (add->isEnabled()) add->trigger();
    });
}

// --- view ---

void TForm1::CheckBox1Click() {
    if (ui->CheckBox1->isChecked()) {
        ui->Splitter1->setHandleWidth(1);
        // Ticking the box folds the folder panel down to one pixel: a splitter 800 wide is split
        // into 1 and 799, and unticking gives 166 and 634. The lower limit of 1 keeps the list's
        // size positive in a very narrow window.
        ui->Splitter1->setSizes({1, std::max(1, ui->Splitter1->width() - 1)});
        ui->Panel14->setText(QString());
    } else {
        ui->Splitter1->setHandleWidth(4);
        ui->Splitter1->setSizes({166, std::max(1, ui->Splitter1->width() - 166)});
        ui->Panel14->setText(textOf("form1_panel14"));
    }
}

void TForm1::Panel10Resize() {
    // While the folder panel is folded away, dragging the splitter must not open it again. Any
    // width other than 1 is put back.
    if (ui->CheckBox1->isChecked() && ui->Splitter1->sizes().value(0) != 1) {
        ui->Splitter1->setSizes({1, std::max(1, ui->Splitter1->width() - 1)});
    }
}

void TForm1::applyViewOptions(const pv::Options& options) {
    ui->P_bar->setVisible(options.viewButton == "1");
    ui->Panel_status->setVisible(options.viewStatus == "1");
    const bool hints = options.viewButtonHint == "1";
    for (QToolButton* button : ui->ToolBar1->findChildren<QToolButton*>()) {
        // Only the command buttons have names starting with "tb_". Other tool buttons in the bar,
        // such as Qt's own extension button, are left alone.
        if (!button->objectName().startsWith(QLatin1String("tb_"), Qt::CaseInsensitive)) continue;
        button->setToolTip(hints ? button->property("hint").toString() : QString());
    }
    // Panel14 belongs to style 1 only and is hidden for 2 and 3. Any other value leaves both the
    // panel and the present style as they are.
    if (options.viewListView == "1") {
        ui->Panel14->setVisible(true);
        ui->ListViewDV->setViewStyle(1);
    } else if (options.viewListView == "2" || options.viewListView == "3") {
        ui->Panel14->setVisible(false);
        ui->ListViewDV->setViewStyle(options.viewListView == "2" ? 2 : 3);
    }
}

void TForm1::optionsApplied() {
    // The same order as at the start, skin before texts. The texts then take effect on the
    // pictures already in place.
    loadSkin();
    setcaption();  // a new interface language shows at once
}

void TForm1::N_optionClick() {
    clearmenu();
    // The window is passed twice, first as the listener that optionsApplied reaches and then as
    // the parent of the dialog.
    Tform_option::execute(this, this);
}

void TForm1::N_helpClick() {
    clearmenu();
    // gAppDir already ends in a slash, so the name follows directly. A missing file and a failure
    // to open it lead to the same message.
    const QString file = pv::gAppDir + pv::gAppName + QStringLiteral(".chm");
    if (QFileInfo::exists(file)) {
        if (!seams.openUrl(QUrl::fromLocalFile(file))) {
            pv::messbox(this, textOf("form1_mess_helperr"), textOf("mess_err"), pv::kMessError);
        }
    } else {
        pv::messbox(this, textOf("form1_mess_helperr"), textOf("mess_err"), pv::kMessError);
    }
}

void TForm1::N_quickhelpClick() {
    clearmenu();
    pv::showQuickHelp(0);  // on request: always
}

void TForm1::N_mailClick() {
    clearmenu();
    // Without a mail program the desktop cannot hand the address on: say where
    // to write instead of doing nothing.
    if (!seams.openUrl(QUrl(QLatin1String(kFeedbackAddress)))) {
        pv::messbox(this,
                    textOf("form1_mess_mailerr") + QLatin1Char('\n') +
                        QString::fromLatin1(kFeedbackAddress).mid(7),
                    textOf("mess_err"), pv::kMessError);
    }
}

void TForm1::N_httpClick() {
    clearmenu();
    if (!seams.openUrl(QUrl(QLatin1String(kHomePage)))) {
        pv::messbox(this,
                    textOf("form1_mess_httperr") + QLatin1Char('\n') + QLatin1String(kHomePage),
                    textOf("mess_err"), pv::kMessError);
    }
}

void TForm1::N_aboutClick() {
    clearmenu();
    pv::showAbout();
}

void TForm1::traymenu2Click() {
    pv::showAbout();
}

// --- shut-down ---

void TForm1::closeEvent(QCloseEvent* event) {
    // A long command lets the windows repaint under its wait note; a close asked
    // for meanwhile would take the container from under it.
    if (pv::currentMessageWindow()) {
        event->ignore();
        return;
    }
    // The shutdown is finished before the event is accepted and closed() is emitted, so receivers
    // of the signal find the container closed and the settings written.
    FormClose();
    event->accept();
    emit closed();
}

void TForm1::FormClose() {
    if (shutDown_) return;
    // Set before the work starts and not after it. Closing the container or reporting an error can
    // let events run, and a second call meanwhile must return at once.
    shutDown_ = true;
    pv::guarded([this] {
        // A pending edit is stored before the container goes.
        finishPendingEdit();
        closeContainer();
        // Settings already known not to be kept were reported once at the start.
        const pv::Status written = pv::writeOption();
        if (pv::settingsKept()) pv::reportError(written);
    });
    // Stands outside the guarded block, so that closing the session and removing the tray icon do
    // not hang on the steps inside having run to their end.
    session_->close();
    removeTrayIcon();
}
