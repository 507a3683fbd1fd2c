#pragma once
// Places the program's dialogs over the main window (see the .cpp).

#include <QObject>
#include <QPoint>
#include <QSize>

#include <optional>

class QWidget;

namespace pv {

// The designed place of one of the program's dialogs, relative to the main
// window's top left corner; nullopt for windows placed otherwise.
std::optional<QPoint> designedDialogPlace(const QWidget* dialog);

// The screen position for a window of size at offset from window's top left,
// moved back onto window's screen where it would stick out.
QPoint placeOver(const QWidget* window, const QPoint& offset, const QSize& size);

// While it lives, every dialog with a designed place is moved over mainWindow
// when first shown. Owned by mainWindow.
class DialogPlacer : public QObject {
public:
    explicit DialogPlacer(QWidget* mainWindow);
    ~DialogPlacer() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* mainWindow_;
};

}  // namespace pv
