/*
 * Runs a modal window whose OK button and frame handler end in the same accepting close. showAbout
 * builds it on the stack and calls FormShow before exec, since the constructor looks up no texts.
 */
#include "form_about.h"

#include "ui_form_about.h"

Tform_about::Tform_about(QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_about>()) {
    ui->setupUi(this);
    initFrame('a', [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton1Click(); });
    pv::showBuiltInPicture(ui->Image3, QStringLiteral("program"));
}

Tform_about::~Tform_about() = default;

void Tform_about::FormShow() {
    pv::setCaptions(this, "form_about_", {}, {{ui->Label_b, "button_ok"}});
    // Read after setCaptions, so the title repeats the text just looked up.
    setWindowTitle(ui->Label7->text());
}

QWidget* Tform_about::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name));
}

void Tform_about::SpeedButton1Click() {
    done(QDialog::Accepted);
}

namespace pv {

void showAbout() {
    Tform_about about;
    about.FormShow();
    about.exec();
}

}  // namespace pv
