// Editing a page in the user's HTML editor from the main window: the command,
// the watch on mouse moves that finds the editor's end, and the finish of a
// pending edit before the container goes. The work is pv::PageEditor's.

#include "items/item_list_view.h"
#include "items/page_editor.h"
#include "ui_main_window.h"
#include "workspace/main_window.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QToolButton>

namespace {

// Hands every mouse move over the watched controls to the window's watch.
class EditWatch : public QObject {
public:
    EditWatch(QObject* parent, std::function<void()> moved)
        : QObject(parent), moved_(std::move(moved)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) moved_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> moved_;
};

}  // namespace

void TForm1::setupEditWatch() {
    auto* watch = new EditWatch(this, [this] { ListViewDVMouseMove(); });
    std::vector<QWidget*> watched{ui->TreeDV->viewport(), ui->ToolBar1};
    for (QAbstractItemView* view : ui->ListViewDV->findChildren<QAbstractItemView*>())
        watched.push_back(view->viewport());
    // The buttons only: a move over a separator is not watched.
    for (QToolButton* button : ui->ToolBar1->findChildren<QToolButton*>())
        watched.push_back(button);
    for (QWidget* w : watched) {
        // Moves arrive without a pressed button only with tracking on.
        w->setMouseTracking(true);
        w->installEventFilter(watch);
    }
}

void TForm1::N_edit_filesClick() {
    clearmenu();
    pageEditor_->editFile();
}

void TForm1::ListViewDVMouseMove() {
    pageEditor_->ListViewDVMouseMove();
}

void TForm1::finishPendingEdit() {
    pageEditor_->finishPendingEdit();
}
