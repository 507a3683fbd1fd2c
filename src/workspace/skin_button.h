#pragma once
// A pressable control drawn with the skin's pictures. It is a real button, so it
// takes the keyboard focus, is pressed by Space or Enter and appears to assistive
// technology as a named button with a press action. It draws either its own
// picture (setPixmap) or nothing, leaving the look to the picture and caption
// labels it holds (wrap).

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <initializer_list>

namespace pv {

class SkinButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SkinButton(QWidget* parent = nullptr);

    // Puts a button over the labels' common area in their parent and moves the
    // labels into it, keeping their object names and places on screen. The labels
    // let the mouse through to the button. The first label is its place in the
    // parent's stacking order.
    static SkinButton* wrap(std::initializer_list<QLabel*> labels);

    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return pixmap_; }

    // The label whose text names the button; without one the accessible name,
    // then the button's own text.
    void setNameLabel(QLabel* label) { nameLabel_ = label; }
    QString spokenName() const;

    QSize sizeHint() const override;

signals:
    // The button went down (pressed) or came up, whichever way: a release away
    // from it included.
    void downChanged(bool down);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPixmap pixmap_;
    QPointer<QLabel> nameLabel_;
    QWidget* focusFrame_ = nullptr;  // drawn above the labels of a wrapped button
};

}  // namespace pv
