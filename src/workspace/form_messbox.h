#pragma once
// The program's own message box and the shared routine messbox that asks
// through the answers seam.

#include "workspace/dialog_codes.h"
#include "workspace/skinned_dialog.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace Ui {
class Tform_messbox;
}

// Styles (dialog_codes.h) and results follow the Windows message box:
// kMessError (OK), kMessInformation (OK), kMessQuestion and kMessQuestionYesFirst
// (Yes and No), any other style as information; results 6 Yes, 7 No, 1 OK.
class Tform_messbox : public pv::SkinnedDialog {
    Q_OBJECT
public:
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;
    static constexpr int kOk = 1;

    explicit Tform_messbox(QWidget* parent = nullptr);
    ~Tform_messbox() override;

    // Puts texts, buttons and the one icon of style on the box.
    void setup(const QString& text, const QString& caption, int style);

    // The answer once the box has closed: 6, 7 or 1. A close by the system
    // answers 7 for a question box, 1 otherwise.
    int answer() const { return answer_; }
    bool isQuestion() const { return question_; }

    // Shows the box modally and returns its answer; sets gMessResult.
    static int ask(const QString& text, const QString& caption, int style);

    // The control named name, for the windows' tests.
    QWidget* control(const char* name) const;

    void reject() override;

    // The widest the text area grows to before the text wraps onto more lines.
    static constexpr int kMaxTextWidth = 420;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitText(const QString& message);

    void SpeedButton1Click();  // Yes
    void SpeedButton2Click();  // No, and the close mark
    void Image6Click();        // OK, and the error icon
    void finish(int answer);

    std::unique_ptr<Ui::Tform_messbox> ui;
    bool question_ = false;
    int answer_ = kOk;
    int firstFocus_ = 2;  // the pair that has the focus when the box shows
    QRect textArea0_;     // the text area as designed
    std::vector<QPoint> buttonPos0_;
    int lastGrowth_ = 0;  // how much wider the box is than designed
};

namespace pv {

// The shared routine of every message: asks answers() and records the button in
// gMessResult (1 Yes, 2 No, 3 OK). The owner is not used by the real box.
int messbox(QWidget* owner, const QString& text, const QString& caption, int style);

}  // namespace pv
