#include "title_bar.h"

#include <QWidget>

TTitlebar::TTitlebar(QWidget* owner) : QObject(owner), owner_(owner) {}

void TTitlebar::SetVisible(bool value) {
    QWidget* window = owner_ ? owner_->window() : nullptr;
    if (window == nullptr) {
        visible_ = value;
        return;
    }
    const bool frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (frameless == !value) {
        visible_ = value;
        return;
    }
    // Changing the flags hides the window and may move it: put geometry and
    // visibility back, so only the frame changes. A window not yet placed keeps
    // only its size, so that a dialog is still centred over its owner when shown.
    const QRect client = window->geometry();
    const bool shown = window->isVisible();
    const bool placed = shown || window->testAttribute(Qt::WA_Moved);
    window->setWindowFlag(Qt::FramelessWindowHint, !value);
    if (placed) {
        window->setGeometry(client);
    } else {
        window->resize(client.size());
    }
    if (shown) window->show();
    visible_ = value;
}
