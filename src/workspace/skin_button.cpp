/*
 * Makes one button out of a picture of its own or of several labels placed inside it. wrap moves
 * the labels into a new button, lets the mouse pass through them and lays a focus frame on top, so
 * pressing, focus and keys are handled by the button alone. event compares the down state before
 * and after the base class handling and reports a change through downChanged. The accessibility
 * factory, registered with the first button, describes the result as a single named control.
 */
#include "skin_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace pv {
namespace {

// Dotted frame over a wrapped button while it has the focus: the labels on top
// would hide one drawn by the button itself.
class FocusFrame : public QWidget {
public:
    explicit FocusFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen pen(Qt::black, 1, Qt::DotLine);
        painter.setPen(pen);
        // drawRect with a one pixel pen covers one pixel more than the width, hence -3 against 2:
        // in a width of 100 the frame runs from 2 to 97, two pixels free on both sides.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
};

// A doubled ampersand is parked as \x01 while the single ones are removed, then comes back as one:
// "&Save && Exit" becomes "Save & Exit".
QString stripMnemonic(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// What assistive technology sees: a button named by its caption, with a press
// action, and no children (its pictures and caption are its look, not controls).
class SkinButtonAccessible : public QAccessibleWidget {
public:
    explicit SkinButtonAccessible(SkinButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return button()->spokenName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        return s;
    }
    // The four child queries must agree, otherwise a client could still reach a label by position
    // or index.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (button()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled()) {
            // click() emits the same clicked signal as the mouse or a key, so the connected action
            // runs in the same way.
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    SkinButton* button() const { return static_cast<SkinButton*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // The name comes from the meta object and includes the namespace; renaming or moving the class
    // without changing this string would silently lose the interface.
    if (className == QLatin1String("pv::SkinButton") && object && object->isWidgetType()) {
        return new SkinButtonAccessible(static_cast<SkinButton*>(object));
    }
    return nullptr;
}

}  // namespace

SkinButton::SkinButton(QWidget* parent) : QAbstractButton(parent) {
    // A static initializer runs once per process, so further buttons do not register the factory
    // again.
    static const bool installed = (QAccessible::installFactory(accessibleFactory), true);
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// Needs at least one label, and all of them in the same parent, because their geometries are
// united in that parent's coordinates.
SkinButton* SkinButton::wrap(std::initializer_list<QLabel*> labels) {
    QLabel* first = *labels.begin();
    QWidget* parent = first->parentWidget();
    QRect area;
    for (QLabel* label : labels) area |= label->geometry();
    auto* button = new SkinButton(parent);
    button->setGeometry(area);
    // Must come before the labels are moved: stackUnder works between siblings, and the first
    // label is one only until then.
    button->stackUnder(first);
    for (QLabel* label : labels) {
        // setParent hides a widget, so the earlier state is read first and restored at the end of
        // the loop.
        const bool hidden = label->isHidden();
        label->setParent(button);
        // From parent to button coordinates: a label at (110, 25) in an area starting at (100, 20)
        // lands at (10, 5).
        label->move(label->pos() - area.topLeft());
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setMouseTracking(true);  // a move sent to a label reaches the button
        label->setVisible(!hidden);
    }
    // Created after the labels have moved in, so it is stacked above them.
    button->focusFrame_ = new FocusFrame(button);
    button->focusFrame_->setGeometry(button->rect());
    button->show();
    return button;
}

void SkinButton::setPixmap(const QPixmap& pixmap) {
    pixmap_ = pixmap;
    updateGeometry();
    update();
}

QString SkinButton::spokenName() const {
    if (nameLabel_ && !nameLabel_->text().trimmed().isEmpty()) {
        return stripMnemonic(nameLabel_->text()).trimmed();
    }
    if (!accessibleName().isEmpty()) return accessibleName();
    return stripMnemonic(text());
}

QSize SkinButton::sizeHint() const {
    return pixmap_.isNull() ? QSize(16, 16) : pixmap_.size();
}

bool SkinButton::event(QEvent* event) {
    const bool wasDown = isDown();
    const QPointer<SkinButton> alive(this);  // a click may end the window
    const bool handled = QAbstractButton::event(event);
    if (alive && isDown() != wasDown) emit downChanged(isDown());
    return handled;
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!pixmap_.isNull()) {
        // Centred as a picture label shows it; a pressed button sinks a pixel.
        const QPoint at((width() - pixmap_.width()) / 2 + (isDown() ? 1 : 0),
                        (height() - pixmap_.height()) / 2 + (isDown() ? 1 : 0));
        painter.drawPixmap(at, pixmap_);
    }
    if (hasFocus() && focusFrame_ == nullptr) {
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Enter on the number pad carries KeypadModifier, which is masked out; with Shift, Ctrl or the
// like the key goes to the base class.
void SkinButton::keyPressEvent(QKeyEvent* event) {
    // Enter presses a focused button as Space does; dialogs answer with it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Repeats from a held key are swallowed, so one press gives one click.
        if (!event->isAutoRepeat()) click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SkinButton::focusInEvent(QFocusEvent* event) {
    if (focusFrame_) {
        // The button may have been resized since wrap, so the frame is fitted again at each focus.
        focusFrame_->setGeometry(rect());
        focusFrame_->raise();
        focusFrame_->show();
    }
    QAbstractButton::focusInEvent(event);
}

void SkinButton::focusOutEvent(QFocusEvent* event) {
    if (focusFrame_) focusFrame_->hide();
    QAbstractButton::focusOutEvent(event);
}

}  // namespace pv
