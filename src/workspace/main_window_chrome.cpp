// The main window's own chrome: the menu bar whose menus follow the mouse, the
// window buttons, moving the window by its caption pictures, the tray icon with
// its password lock, and the skin pictures.

#include "services/settings.h"
#include "services/skins.h"
#include "ui_main_window.h"
#include "workspace/band_picture.h"
#include "workspace/container_session.h"
#include "workspace/form_editpass.h"
#include "workspace/form_messbox.h"
#include "workspace/globals.h"
#include "workspace/main_window.h"
#include "workspace/skin_button.h"
#include "workspace/skinned_dialog.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Where each menu drops, from the window's left edge.
const int kDropX[] = {80, 143, 207, 271};
constexpr int kDropY = 45;

QPixmap skinPicture(const QString& name) {
    return QPixmap(QStringLiteral(":/skins/1/%1.png").arg(name));
}

}  // namespace

void TForm1::clearmenu() {
    Timer1->stop();
    for (QLabel* highlight : {ui->Image_menu1, ui->Image_menu2, ui->Image_menu3, ui->Image_menu4}) {
        highlight->hide();
    }
}

void TForm1::sbmenuClick(int n) {
    menuOpen = n;
    Timer1->start();
    dropmenu(n);
}

void TForm1::dropmenu(int n) {
    QLabel* highlights[] = {ui->Image_menu1, ui->Image_menu2, ui->Image_menu3, ui->Image_menu4};
    QMenu* menus[] = {pm_system, pm_direct, PM_file, pm_help};
    for (int k = 1; k <= 4; ++k) highlights[k - 1]->setVisible(k == n);
    openMenu_ = menus[n - 1];
    seams.popupMenu(menus[n - 1], mapToGlobal(QPoint(kDropX[n - 1], kDropY)));
}

void TForm1::Timer1Timer() {
    const QPoint at = mapFromGlobal(seams.cursorPos());
    menuHover = menuOpen;
    for (int k = 1; k <= 4; ++k) {
        const auto* button = findChild<QToolButton*>(QStringLiteral("sbmenu%1").arg(k));
        const QPoint p = button->mapFrom(this, at);
        // Strictly inside: the edge itself does not count.
        if (p.x() > 0 && p.x() < button->width() && p.y() > 0 && p.y() < button->height()) {
            menuHover = k;
        }
    }
    if (menuHover != menuOpen) {
        Timer1->stop();
        if (openMenu_) openMenu_->close();  // the open menu ends its own loop
        Timer2->start();
    }
}

void TForm1::Timer2Timer() {
    Timer2->stop();
    if (menuHover >= 1 && menuHover <= 4) sbmenuClick(menuHover);
}

void TForm1::Image1MouseDown(QWidget* band, QPoint globalPos) {
    // The window system moves the window where it can; elsewhere the drag is
    // followed by hand.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragBand_ = band;
    dragOrigin_ = globalPos;
    dragWindowOrigin_ = pos();
}

void TForm1::setupWindowButtons() {
    // The window buttons and the toolbar buttons are reached by Tab as well.
    connect(ui->Image_min, &QAbstractButton::clicked, this,
            [this] { runCommand([this] { Image_minClick(); }); });
    connect(ui->Image_normal, &QAbstractButton::clicked, this,
            [this] { runCommand([this] { Image_normalClick(); }); });
    connect(ui->Image_max, &QAbstractButton::clicked, this,
            [this] { runCommand([this] { Image_maxClick(); }); });
    connect(ui->Image_exit, &QAbstractButton::clicked, this,
            [this] { runCommand([this] { checkexit(); }); });
    // They come last in the Tab order, so the window still starts with the
    // focus in its folder tree and lists.
    std::vector<QWidget*> buttons;
    for (QToolButton* button : ui->ToolBar1->findChildren<QToolButton*>())
        buttons.push_back(button);
    for (pv::SkinButton* button :
         {ui->Image_min, ui->Image_normal, ui->Image_max, ui->Image_exit}) {
        buttons.push_back(button);
    }
    for (QWidget* button : buttons) {
        button->setFocusPolicy(Qt::TabFocus);
        QWidget* last = previousInFocusChain();
        if (last != button) setTabOrder(last, button);
    }
    ui->TreeDV->setFocus();
}

void TForm1::nameButtons() {
    // Assistive technology names a picture button by the text it stands for: the
    // window buttons by their own keys, the toolbar buttons by their hints, which
    // they keep when the option hides the tips.
    const struct {
        pv::SkinButton* button;
        const char* key;
        const char* literal;
    } windowButtons[] = {{ui->Image_min, "form1_Image_min", "最小化"},
                         {ui->Image_normal, "form1_Image_normal", "还原"},
                         {ui->Image_max, "form1_Image_max", "最大化"},
                         {ui->Image_exit, "form1_Image_exit", "退出"}};
    for (const auto& b : windowButtons) b.button->setAccessibleName(textOr(b.key, b.literal));
    for (QToolButton* button : ui->ToolBar1->findChildren<QToolButton*>()) {
        const QString hint = button->property("hint").toString();
        if (!hint.isEmpty()) button->setAccessibleName(hint);
    }
}

void TForm1::Image_minClick() {
    minimizeToTray();
}

void TForm1::Image_normalClick() {
    showNormal();
    ui->Image_normal->hide();
    ui->Image_max->show();
}

void TForm1::Image_maxClick() {
    showMaximized();
    ui->Image_max->hide();
    ui->Image_normal->show();
}

QString TForm1::trayTip() const {
    return ui->Label1->text().left(63);
}

void TForm1::minimizeToTray() {
    if (!seams.trayAvailable()) {
        // Without a tray a hidden window could not be brought back.
        showMinimized();
        return;
    }
    if (!trayIcon) {
        trayIcon = new QSystemTrayIcon(windowIcon(), this);
        trayIcon->setObjectName(QStringLiteral("trayIcon"));
        trayIcon->setContextMenu(TrayPopMenu);
    }
    trayIcon->setToolTip(trayTip());
    stateBeforeTray_ = windowState();
    hide();
    trayIcon->show();
}

void TForm1::traymenu1Click() {
    if (pv::optionOn("option_safe_hidelock") && !action(pv::Command::N_open)->isEnabled()) {
        const std::optional<std::string> typed =
            pv::editPassword(pv::kPasswordOnce, textOr("form1_caption_checkpassword", "密码确认"));
        if (!typed) return;
        if (*typed != session_->password()) {
            pv::messbox(this, textOf("form1_mess_passwarderr"), textOf("mess_err"), pv::kMessError);
            return;
        }
    }
    setWindowState(stateBeforeTray_ & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::removeTrayIcon() {
    if (trayIcon) trayIcon->hide();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
    if (type == QEvent::Resize && watched == ui->Panel10) Panel10Resize();
    if (!mouse) return QWidget::eventFilter(watched, event);
    const auto* m = static_cast<QMouseEvent*>(event);
    if (watched == ui->Image1 || watched == ui->Image2) {
        // A press on one of the window buttons inside the band reaches the band
        // too when the button leaves it: that is a click, not a drag. Taken for a
        // drag, it started a window-manager move in the middle of a maximise or
        // restore, and the window landed off the screen at the screen's size.
        auto* band = static_cast<QWidget*>(watched);
        const bool onButton = band->childAt(m->position().toPoint()) != nullptr;
        if (onButton && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
            return false;
        }
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            Image1MouseDown(static_cast<QWidget*>(watched), m->globalPosition().toPoint());
            return true;
        }
        if (type == QEvent::MouseMove && dragBand_ == watched && (m->buttons() & Qt::LeftButton)) {
            move(dragWindowOrigin_ + m->globalPosition().toPoint() - dragOrigin_);
            return true;
        }
        if (type == QEvent::MouseButtonRelease) dragBand_ = nullptr;
        if (type == QEvent::MouseButtonDblClick) {
            // A double click on the caption toggles maximised, as on any window.
            runCommand([this] { isMaximized() ? Image_normalClick() : Image_maxClick(); });
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        // The tree and the list end the tracking on any press, on empty space too.
        const bool inList = std::find(listViewports_.begin(), listViewports_.end(), watched) !=
                            listViewports_.end();
        if (watched == ui->Image5) Image5Click();
        if (watched == ui->Image6) Image6Click();
        if (watched == ui->P_bar) P_barClick();
        if (watched == ui->TreeDV->viewport() || inList) clearmenu();
        if (watched == ui->TreeDV->viewport() && m->button() == Qt::RightButton) {
            TreeDVMouseDown(m->position().toPoint());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::loadSkin() {
    const std::string skin = pv::currentSkin();
    if (skin == "0") return;  // the window keeps the pictures it shows
    pv::BandPicture* frame[] = {ui->Image1, ui->Image2, ui->Image3,
                                ui->Image4, ui->Image5, ui->Image6};
    for (int i = 0; i < 6; ++i) {
        const QPixmap picture = skinPicture(QStringLiteral("Image_1_%1").arg(i + 1));
        if (!picture.isNull()) frame[i]->setPicture(picture);
    }
    if (skin == "1") {
        // Image2 fills the fixed-width right panel; its width is known before layout.
        const int left = ui->Panel3->minimumWidth() - 47;
        ui->Image_max->move(left, ui->Image_max->y());
        ui->Image_normal->move(left, ui->Image_normal->y());
    }
    const struct {
        QLabel* label;
        QString name;
    } pictures[] = {
        {ui->Image_menu1, QStringLiteral("menu_1_1")},
        {ui->Image_menu2, QStringLiteral("menu_1_2")},
        {ui->Image_menu3, pv::gAppKind.toLower() == QLatin1String("cnt")
                              ? QStringLiteral("menu_1_3_cn")
                              : QStringLiteral("menu_1_3_") + pv::gAppKind.toLower()},
        {ui->Image_menu4, QStringLiteral("menu_1_4")},
    };
    for (const auto& p : pictures) {
        const QPixmap picture = skinPicture(p.name);
        if (picture.isNull()) continue;
        p.label->setPixmap(picture);
        p.label->resize(picture.size());
    }
    for (const auto& [button, name] :
         {std::pair{ui->Image_normal, "Image_1_normal"}, std::pair{ui->Image_max, "Image_1_max"}}) {
        const QPixmap picture = skinPicture(QLatin1String(name));
        if (picture.isNull()) continue;
        button->setPixmap(picture);
        button->resize(picture.size());
    }
    update();
}
