#pragma once
// The transient message window: a short text shown while a long operation
// blocks the program (kWaitShow, then kWaitClose) or for one second (kWaitOneSecond).

#include "workspace/dialog_codes.h"
#include "workspace/skinned_dialog.h"

#include <QString>

#include <cstddef>
#include <memory>

class QProgressBar;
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
    // Shows the bar under the text at done of total, with label as its text;
    // the text moves up to make room.
    void setProgress(int done, int total, const QString& label);
    // The bar, for the windows' tests and pictures.
    QProgressBar* progressBar() const;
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

// Puts done of total on the bar of the note shown by kWaitShow (nothing when
// none is shown), its text the text of labelKey (an import's by default) with
// %1 the done and %2 the rest to do, and lets the program's windows repaint:
// paint and other queued events run, user input waits. Meant to be called after
// every step: the bar and the windows are brought up to date at most every
// 200 ms, and when done reaches total.
void showWaitProgress(std::size_t done, std::size_t total,
                      const char* labelKey = "form1_wait_inputprogress");

// The window of the last kWaitShow call while it is shown, else null.
Tform_message* currentMessageWindow();

}  // namespace pv
