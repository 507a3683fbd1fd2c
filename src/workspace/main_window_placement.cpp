// Where the program's dialogs appear: over the main window, wherever it is. The
// dialogs are laid out for a main window filling the screen from its top left
// corner; their designed places are taken as relative to the window instead.

#include "workspace/main_window_placement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace pv {
namespace {

constexpr const char* kPlacedProperty = "pvPlacedOverMainWindow";

}  // namespace

std::optional<QPoint> designedDialogPlace(const QWidget* dialog) {
    struct Place {
        const char* className;
        QPoint at;
    };
    static const Place places[] = {
        {"Tform_messbox", {259, 144}}, {"Tform_editpass", {259, 144}}, {"Tform_quickhelp", {0, 0}},
        {"Tform_option", {0, 0}},      {"Tform_about", {0, 0}},
    };
    for (const Place& p : places) {
        if (dialog->inherits(p.className)) return p.at;
    }
    return std::nullopt;
}

QPoint placeOver(const QWidget* window, const QPoint& offset, const QSize& size) {
    QPoint at = window->frameGeometry().topLeft() + offset;
    const QScreen* screen = window->screen();
    if (!screen) return at;
    // Kept whole on the screen the window is on, as far as it fits.
    const QRect area = screen->availableGeometry();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
    return at;
}

DialogPlacer::DialogPlacer(QWidget* mainWindow) : QObject(mainWindow), mainWindow_(mainWindow) {
    qApp->installEventFilter(this);
}

DialogPlacer::~DialogPlacer() {
    qApp->removeEventFilter(this);
}

bool DialogPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* dialog = static_cast<QWidget*>(watched);
    if (!dialog->isWindow() || dialog == mainWindow_ || dialog->property(kPlacedProperty).toBool())
        return false;
    const std::optional<QPoint> designed = designedDialogPlace(dialog);
    // A main window in the tray gives no place to follow: the designed one stays.
    if (!designed || !mainWindow_->isVisible()) return false;
    dialog->setProperty(kPlacedProperty, true);
    dialog->move(placeOver(mainWindow_, *designed, dialog->frameGeometry().size()));
    return false;
}

}  // namespace pv
