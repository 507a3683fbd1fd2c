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
    // visibility back, so only the frame changes.
    const QRect client = window->geometry();
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::FramelessWindowHint, !value);
    window->setGeometry(client);
    if (shown) window->show();
    visible_ = value;
}
