#include "form_messbox.h"

#include "services/texts.h"
#include "ui_form_messbox.h"
#include "workspace/answers.h"
#include "workspace/globals.h"

namespace {

QString text(const char* key) {
    return QString::fromStdString(pv::getText(key));
}

}  // namespace

Tform_messbox::Tform_messbox(QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_messbox>()) {
    ui->setupUi(this);
    initFrame('b', [this] { SpeedButton2Click(); });
    addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b3, ui->Image_b4, ui->Label_b1, [this] { SpeedButton2Click(); });
    addButtonPair(ui->Image_b5, ui->Image_b6, ui->Label_b2, [this] { Image6Click(); });
    ui->Image3->setPixmap(
        pv::builtInPicture(QStringLiteral("icon_information"), ui->Image3->size()));
    ui->Image5->setPixmap(pv::builtInPicture(QStringLiteral("icon_question"), ui->Image5->size()));
    ui->Image6->setPixmap(pv::builtInPicture(QStringLiteral("icon_error"), ui->Image6->size()));
    addClickTarget(ui->Image6, [this] { Image6Click(); });
    move(259, 144);
}

Tform_messbox::~Tform_messbox() = default;

void Tform_messbox::setup(const QString& message, const QString& caption, int style) {
    ui->Label_b->setText(text("form_messbox_button_yes"));
    ui->Label_b1->setText(text("form_messbox_button_no"));
    ui->Label_b2->setText(text("form_messbox_button_ok"));
    ui->L_caption->setText(caption.trimmed());
    ui->Label1->setText(message.trimmed());
    setWindowTitle(caption.trimmed());

    question_ = style == 292 || style == 36;
    setPairShown(0, question_);
    setPairShown(1, question_);
    setPairShown(2, !question_);
    ui->Image5->setVisible(question_);
    ui->Image6->setVisible(style == 16);
    ui->Image3->setVisible(!question_ && style != 16);
    answer_ = question_ ? kNo : kOk;
}

int Tform_messbox::ask(const QString& message, const QString& caption, int style) {
    Tform_messbox box;
    box.setup(message, caption, style);
    box.repaint();
    box.exec();
    return box.answer();
}

QWidget* Tform_messbox::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name));
}

void Tform_messbox::reject() {
    // Escape or a close by the system: No for a question, OK otherwise.
    answer_ = question_ ? kNo : kOk;
    pv::SkinnedDialog::reject();
}

void Tform_messbox::SpeedButton1Click() {
    finish(kYes);
}

void Tform_messbox::SpeedButton2Click() {
    finish(kNo);
}

void Tform_messbox::Image6Click() {
    finish(kOk);
}

void Tform_messbox::finish(int answer) {
    answer_ = answer;
    done(answer);
}

namespace pv {

int messbox(QWidget* owner, const QString& text, const QString& caption, int style) {
    const int result = answers().messageBox(owner, text, caption, style);
    gMessResult = result == Tform_messbox::kYes ? 1 : result == Tform_messbox::kNo ? 2 : 3;
    return result;
}

}  // namespace pv
