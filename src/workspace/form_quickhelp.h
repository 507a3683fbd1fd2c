#pragma once
// The quick-help window: the pages of section "quickhelp" of the settings file,
// page by page, with Previous, Next and Close and a box that decides whether the
// window opens by itself after the next start.

#include "workspace/skinned_dialog.h"

#include <QString>

#include <memory>

class QWidget;

namespace Ui {
class Tform_quickhelp;
}

namespace pv {

// The values of the last opening: the text of "showhelp", the number of pages
// and the page shown (from 1).
extern QString gQuickHelpShow;
extern int gQuickHelpCount;
extern int gQuickHelpPage;

// Reads "showhelp" and "helpcount" of the settings file into the values above
// and starts at page 1. A missing or non-numeric "helpcount" counts as 0 pages.
void loadQuickHelp();

// Mode 1 (after start) shows the window only when "showhelp" is "1"; mode 0 (on
// request) always shows it. Modal; the window is released when it closes.
void showQuickHelp(int mode);

}  // namespace pv

class Tform_quickhelp : public pv::SkinnedDialog {
    Q_OBJECT
public:
    explicit Tform_quickhelp(QWidget* parent = nullptr);
    ~Tform_quickhelp() override;

    // Texts from keys, the box ticked exactly when gQuickHelpShow is "1", then
    // the page gQuickHelpPage.
    void FormShow();

    // The control named name, for the windows' tests.
    QWidget* control(const char* name) const;

private:
    void showPage();
    void SpeedButton1Click();  // Previous
    void SpeedButton2Click();  // Next
    void SpeedButton3Click();  // Close, and the close box

    std::unique_ptr<Ui::Tform_quickhelp> ui;
};
