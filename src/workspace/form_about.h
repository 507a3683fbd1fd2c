#pragma once
// The about window: the program's picture, name and version lines and one OK
// button, shown modally by showAbout.

#include "workspace/skinned_dialog.h"

#include <memory>

class QWidget;

namespace Ui {
class Tform_about;
}

class Tform_about : public pv::SkinnedDialog {
    Q_OBJECT
public:
    explicit Tform_about(QWidget* parent = nullptr);
    ~Tform_about() override;

    // Every text label takes the text of "form_about_" + its name, then Label_b
    // takes "button_ok". Texts come only from the interface texts.
    void FormShow();

    // The control named name, for the windows' tests.
    QWidget* control(const char* name) const;

private:
    void SpeedButton1Click();  // OK, the close box and the button caption

    std::unique_ptr<Ui::Tform_about> ui;
};

namespace pv {

// Creates the about window, shows it modally and releases it.
void showAbout();

}  // namespace pv
