#pragma once
// The transient message window: a short text shown while a long operation
// blocks the program (kWaitShow, then kWaitClose) or for one second (kWaitOneSecond).

#include "workspace/dialog_codes.h"
#include "workspace/skinned_dialog.h"

#include <QString>

#include <memory>

class QTimer;

namespace Ui {
class Tform_message;
}

class Tform_message : public pv::SkinnedDialog {
    Q_OBJECT
public:
    explicit Tform_message(QWidget* parent = nullptr);
    ~Tform_message() override;

    // Puts gMessageText on the panel.
    void FormShow();

    QString text() const;
    QTimer* timer() const { return Timer1; }

private:
    void Timer1Timer();

    std::unique_ptr<Ui::Tform_message> ui;
    QTimer* Timer1;
};

namespace pv {

// kWaitShow: shows text without waiting, painted before the call returns, until
// the next kWaitClose call. kWaitClose: closes and releases that window (nothing
// when none is shown). kWaitOneSecond: shows text modally and returns after it
// closed itself, 1000 ms later. Any other mode acts as kWaitShow.
void showMessageWindow(const QString& text, int mode);

// The window of the last kWaitShow call while it is shown, else null.
Tform_message* currentMessageWindow();

}  // namespace pv
