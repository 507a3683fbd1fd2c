#include "form_about.h"

#include "ui_form_about.h"

#include <QPixmap>

Tform_about::Tform_about(QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_about>()) {
    ui->setupUi(this);
    initFrame('a', [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton1Click(); });
    const QSize pictureSize = ui->Image3->size();
    QPixmap picture = pv::builtInPicture(QStringLiteral("program"), pictureSize);
    if (picture.width() > pictureSize.width() || picture.height() > pictureSize.height()) {
        picture = picture.scaled(pictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    ui->Image3->setPixmap(picture);
}

Tform_about::~Tform_about() = default;

void Tform_about::FormShow() {
    pv::setCaptions(this, "form_about_", {}, {{ui->Label_b, "button_ok"}});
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
