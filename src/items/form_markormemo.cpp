/*
 * Edits one note in a modal dialog and keeps the outcome as an optional, so that an emptied note
 * differs from a cancelled edit. editMarkOrMemo runs the dialog on a text, while editEntryNote
 * works on an entry of a container and gets the new text through answers().
 */
#include "items/form_markormemo.h"

#include "services/texts.h"
#include "store/dv.h"
#include "ui_form_markormemo.h"
#include "workspace/answers.h"
#include "workspace/skin_button.h"

#include <QApplication>
#include <QPlainTextEdit>

namespace {

QString text(const char* key) {
    return QString::fromStdString(pv::getText(key));
}

bool blankOrControl(QChar c) {
    // Up to 0x20 are the ASCII controls and the space; isSpace adds wide blanks such as U+3000,
    // and the category adds controls such as U+007F.
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}

}  // namespace

Tform_markormemo::Tform_markormemo(QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_markormemo>()) {
    ui->setupUi(this);
    initFrame('b', [this] { SpeedButton2Click(); });
    addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b3, ui->Image_b4, ui->Label_b2, [this] { SpeedButton2Click(); });
    // Tab leaves the entry for the buttons: the dialog works from the keyboard.
    setTabOrder(ui->edit1, pairButton(0));
}

Tform_markormemo::~Tform_markormemo() = default;

void Tform_markormemo::setup(const QString& value, int which) {
    // Values other than 1 are treated as a bookmark.
    const bool memo = which == 1;
    ui->L_caption->setText(
        text(memo ? "form_bookmarkormemo_memo" : "form_bookmarkormemo_bookmark"));
    ui->L_hint->setText(
        text(memo ? "form_bookmarkormemo_memohint" : "form_bookmarkormemo_bookmarkhint"));
    setWindowTitle(ui->L_caption->text());
    ui->edit1->setAccessibleName(ui->L_caption->text());
    ui->Label_b->setText(text("button_ok"));
    ui->Label_b2->setText(text("button_cancel"));
    ui->edit1->setPlainText(value);
    ui->edit1->moveCursor(QTextCursor::End);
    ui->edit1->setFocus();
}

QWidget* Tform_markormemo::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name));
}

void Tform_markormemo::SpeedButton1Click() {
    // A text of blanks alone becomes an empty value, not nullopt, which lets OK clear a note.
    accepted_ = pv::trimNoteText(ui->edit1->toPlainText());
    done(QDialog::Accepted);
}

void Tform_markormemo::SpeedButton2Click() {
    accepted_.reset();
    done(QDialog::Rejected);
}

namespace pv {

QString trimNoteText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blankOrControl(text.at(begin))) ++begin;
    while (end > begin && blankOrControl(text.at(end - 1))) --end;
    // For two spaces, "a b" and a line break, begin is 2 and end is 5, so "a b" remains. With
    // blanks alone begin reaches end and the result is empty.
    return text.mid(begin, end - begin);
}

QString editMarkOrMemo(const QString& text, int which) {
    // Owned by the window it is asked from, so it opens centred over it.
    Tform_markormemo dialog(QApplication::activeWindow());
    dialog.setup(text, which);
    dialog.exec();
    // A cancelled edit returns the text exactly as given, untrimmed.
    return dialog.accepted().value_or(text);
}

Status editEntryNote(TDV* dv, int index, int which) {
    // Returns a default Status without asking for a text.
    if (!dv || index < 0 || index >= dv->directory().count()) return {};
    // The callback receives the stored note and returns its replacement, both as UTF-8.
    return dv->editNote(index, which, [](const std::string& stored, int kind) {
        return answers().editNote(QString::fromStdString(stored), kind).toStdString();
    });
}

}  // namespace pv
