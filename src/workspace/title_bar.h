#pragma once
// The caption-bar component: whether the owner window shows the system's caption.
// Every window creates one, owned by itself, and hides the caption at once.

#include <QObject>

class QWidget;

class TTitlebar : public QObject {
    Q_OBJECT
public:
    // The owner's caption counts as shown until SetVisible(false).
    explicit TTitlebar(QWidget* owner);

    bool Visible() const { return visible_; }

    // Shows or hides the system caption of the owner's window by toggling
    // Qt::FramelessWindowHint; the client area keeps its place and size, and a
    // shown window stays shown. Setting the current state again changes nothing.
    void SetVisible(bool value);

private:
    QWidget* owner_;
    bool visible_ = true;
};
