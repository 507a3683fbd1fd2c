/*
 * Collects a password in one entry or two and checks it before closing. ask builds the dialog on
 * the stack, setup picks the mode, and OK either refuses and leaves the dialog open or stores the
 * trimmed text in accepted_. Each way of closing here sets gPassCancelled together with accepted_.
 * editPassword gets its result through answers() and sets the flag again from it, so the two agree
 * whichever implementation answers.
 */
#include "form_editpass.h"

#include "services/settings.h"
#include "services/texts.h"
#include "store/dv_header.h"
#include "ui_form_editpass.h"
#include "workspace/answers.h"
#include "workspace/form_messbox.h"
#include "workspace/globals.h"

#include <QLineEdit>

namespace {

// The refusals' texts, with the program's first wording as fallback when the
// settings file lacks the key.
struct Fixed {
    const char* key;
    const char* literal;
};
const Fixed kNoticeCaption{"form_editpass_mess_caption", "请注意"};
const Fixed kEmptyRefused{"form_editpass_mess_empty", "密码不能为空！"};
const Fixed kMismatch{"form_editpass_mess_mismatch", "两次输入的密码不一致！"};

QString fixedText(const Fixed& fixed) {
    const std::string text = pv::getText(fixed.key);
    return text.empty() ? QString::fromUtf8(fixed.literal) : QString::fromStdString(text);
}

}  // namespace

Tform_editpass::Tform_editpass(QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_editpass>()) {
    ui->setupUi(this);
    initFrame('b', [this] { SpeedButton2Click(); });
    addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b3, ui->Image_b4, ui->Label_b1, [this] { SpeedButton2Click(); });
    ui->Image7->setPixmap(pv::builtInPicture(QStringLiteral("key"), ui->Image7->size()));
    // 42 is the code of "*", drawn in place of each typed character while an entry's echo mode
    // hides its text.
    for (QLineEdit* edit : {ui->Edit1, ui->Edit2}) {
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    connect(ui->Edit1, &QLineEdit::returnPressed, this, [this] { Edit1KeyPress(); });
    connect(ui->Edit2, &QLineEdit::returnPressed, this, [this] { Edit2KeyPress(); });
    move(259, 144);
}

Tform_editpass::~Tform_editpass() = default;

void Tform_editpass::setup(int mode, const QString& caption) {
    mode_ = mode;
    ui->L_caption->setText(caption.trimmed());
    setWindowTitle(caption.trimmed());
    // Any mode other than kPasswordOnce asks twice, here and in the checks on OK.
    const bool twice = mode != pv::kPasswordOnce;
    ui->Edit2->setVisible(twice);
    ui->Label2->setVisible(twice);
    setcaption();
    ui->Edit1->setFocus();
}

void Tform_editpass::setcaption() {
    pv::setCaptions(this, "form_editpass_", {QStringLiteral("L_caption")},
                    {{ui->Label_b, "button_ok"}, {ui->Label_b1, "button_cancel"}});
}

std::optional<QString> Tform_editpass::ask(int mode, const QString& caption) {
    Tform_editpass dialog;
    dialog.setup(mode, caption);
    dialog.exec();
    return dialog.accepted();
}

QWidget* Tform_editpass::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name));
}

void Tform_editpass::refuse(const QString& message) {
    pv::messbox(nullptr, message, fixedText(kNoticeCaption), pv::kMessError);
}

// Every refusal returns before accepted_ is set, so the user can correct the entry. Both texts are
// trimmed first: " ab" and "ab" match. With option_safe_emptypassword on, two empty entries also
// match and go on to the storable check.
void Tform_editpass::SpeedButton1Click() {
    const QString first = ui->Edit1->text().trimmed();
    const QString second = ui->Edit2->text().trimmed();
    const bool emptyAllowed = pv::optionOn("option_safe_emptypassword");
    if (mode_ != pv::kPasswordOnce) {
        if (!emptyAllowed && (first.isEmpty() || second.isEmpty())) {
            refuse(fixedText(kEmptyRefused));
            ui->Edit1->setFocus();
            return;
        }
        if (first != second) {
            refuse(fixedText(kMismatch));
            ui->Edit1->selectAll();
            ui->Edit1->setFocus();
            return;
        }
    } else if (!emptyAllowed && first.isEmpty()) {
        refuse(fixedText(kEmptyRefused));
        ui->Edit1->setFocus();
        return;
    }
    // In the two-entry mode both texts are equal by now, so testing the first covers both. The
    // check gets the UTF-8 bytes, not the QString.
    if (!pv::TDVHeader::passwordStorable(first.toStdString())) {
        refuse(QString::fromStdString(pv::getText("form_editpass_mess_unstorable")));
        ui->Edit1->selectAll();
        ui->Edit1->setFocus();
        return;
    }
    accepted_ = first;
    pv::gPassCancelled = 0;
    done(QDialog::Accepted);
}

// QDialog::done does not call reject(), so the cancelled state has to be set here as well.
void Tform_editpass::SpeedButton2Click() {
    accepted_.reset();
    pv::gPassCancelled = 1;
    done(QDialog::Rejected);
}

void Tform_editpass::reject() {
    // Escape or a close by the system counts as Cancel.
    accepted_.reset();
    pv::gPassCancelled = 1;
    pv::SkinnedDialog::reject();
}

// A blank entry makes Enter do nothing here, even when the option would let OK accept an empty
// password.
void Tform_editpass::Edit1KeyPress() {
    if (ui->Edit1->text().trimmed().isEmpty()) return;
    if (mode_ != pv::kPasswordOnce) {
        ui->Edit2->selectAll();
        ui->Edit2->setFocus();
    } else {
        SpeedButton1Click();
    }
}

void Tform_editpass::Edit2KeyPress() {
    if (!ui->Edit1->text().trimmed().isEmpty()) SpeedButton1Click();
}

namespace pv {

std::optional<std::string> editPassword(int mode, const QString& caption) {
    const std::optional<QString> password = answers().password(mode, caption);
    // Tests whether there is a password, not whether it has text: an accepted empty one gives 0
    // and is returned as an empty string.
    gPassCancelled = password ? 0 : 1;
    if (!password) return std::nullopt;
    return password->toStdString();
}

}  // namespace pv
