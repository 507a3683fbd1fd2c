#pragma once
// The transient message window: a short text shown while a long operation
// blocks the program (modes 1 and 2) or for one second (mode 0).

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

// Mode 1: shows text without waiting, painted before the call returns, until the
// next mode 2 call. Mode 2: closes and releases that window (nothing when none
// is shown). Mode 0: shows text modally and returns after it closed itself,
// 1000 ms later. Any other mode acts as 1.
void showMessageWindow(const QString& text, int mode);

// The window of the last mode 1 call while it is shown, else null.
Tform_message* currentMessageWindow();

}  // namespace pv
