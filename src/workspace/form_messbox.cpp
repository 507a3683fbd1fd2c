/*
 * Shows a message with the buttons and icon of its style, sized to the text, and reports the
 * button chosen. ask runs setup and then exec; the button handlers meet in finish, which stores
 * answer_ and closes. The constructor records the designed text area and button positions, and
 * fitText measures from these, so repeated setup calls do not add up their growth. messbox asks
 * through answers() and translates the result for gMessResult.
 */
#include "form_messbox.h"

#include "services/texts.h"
#include "ui_form_messbox.h"
#include "workspace/answers.h"
#include "workspace/globals.h"
#include "workspace/skin_button.h"

#include <QFontMetrics>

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
    textArea0_ = ui->Label1->geometry();
    for (int pair = 0; pair < 3; ++pair) buttonPos0_.push_back(pairButton(pair)->pos());
    move(259, 144);
}

Tform_messbox::~Tform_messbox() = default;

void Tform_messbox::setup(const QString& message, const QString& caption, int style) {
    ui->Label_b->setText(text("form_messbox_button_yes"));
    ui->Label_b1->setText(text("form_messbox_button_no"));
    ui->Label_b2->setText(text("form_messbox_button_ok"));
    ui->L_caption->setText(caption.trimmed());
    fitText(message.trimmed());
    setWindowTitle(caption.trimmed());

    question_ = style == pv::kMessQuestion || style == pv::kMessQuestionYesFirst;
    // Pairs are numbered in the order the constructor added them: 0 Yes, 1 No, 2 OK.
    setPairShown(0, question_);
    setPairShown(1, question_);
    setPairShown(2, !question_);
    ui->Image5->setVisible(question_);
    ui->Image6->setVisible(style == pv::kMessError);
    ui->Image3->setVisible(!question_ && style != pv::kMessError);
    answer_ = question_ ? kNo : kOk;
    // The first focus is the style's default button: the second one (No) for
    // kMessQuestion, whose style asks for it, the first (Yes) for the other questions.
    firstFocus_ = style == pv::kMessQuestion ? 1 : question_ ? 0 : 2;
    pairButton(firstFocus_)->setFocus();
}

namespace {

// Lets a long path wrap after its separators; without them it is one word.
QString breakablePaths(QString text) {
    static const QChar kBreak(0x200B);
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if ((c == QLatin1Char('/') || c == QLatin1Char('\\')) && i + 1 < text.size() &&
            !text[i + 1].isSpace()) {
            text.insert(i + 1, kBreak);
        }
    }
    return text;
}

}  // namespace

void Tform_messbox::fitText(const QString& message) {
    // The designed area holds short texts; a longer one first widens the box up
    // to kMaxTextWidth, then makes it taller, so every line shows whole.
    const QString shown = breakablePaths(message);
    const QFontMetrics metrics(ui->Label1->font());
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // The height of 1 << 20 is in effect unlimited, so only the width decides where the text
    // wraps.
    auto needed = [&](int width) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 20), flags, shown).size();
    };
    int width = textArea0_.width();
    QSize size = needed(width);
    // Widens in steps of 20 until the text fits the designed height, with the last step cut to the
    // limit: 410 goes to 420, not 430. Height still missing after that is added below.
    while (size.height() > textArea0_.height() && width < kMaxTextWidth) {
        width = std::min(kMaxTextWidth, width + 20);
        size = needed(width);
    }
    // A word longer than the line still shows whole: the area takes its width.
    width = std::max(width, size.width());
    const int height = std::max(textArea0_.height(), size.height());
    const int dw = width - textArea0_.width();
    const int dh = height - textArea0_.height();
    ui->Label1->setText(shown);
    ui->Label1->setGeometry(QRect(textArea0_.topLeft(), QSize(width, height)));
    for (int pair = 0; pair < 3; ++pair) {
        pairButton(pair)->move(buttonPos0_[static_cast<std::size_t>(pair)] + QPoint(dw, 0));
    }
    // The caption's designed width is not recorded, so the previous growth is taken off first:
    // after a growth of 40, a new one of 20 makes it 20 narrower.
    ui->L_caption->resize(ui->L_caption->width() - lastGrowth_ + dw, ui->L_caption->height());
    lastGrowth_ = dw;
    growFrame(dw, dh);
}

// Repeats the focus request of setup once the base class has handled the show, so the style's
// default button has the focus when the box appears.
void Tform_messbox::showEvent(QShowEvent* event) {
    pv::SkinnedDialog::showEvent(event);
    pairButton(firstFocus_)->setFocus(Qt::ActiveWindowFocusReason);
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

// The buttons close through done, which does not call reject(), so an answer stored by finish is
// not overwritten here.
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

// gMessResult uses its own numbers: 6 becomes 1, 7 becomes 2 and any other result 3. The caller
// still gets the untranslated value.
int messbox(QWidget* owner, const QString& text, const QString& caption, int style) {
    const int result = answers().messageBox(owner, text, caption, style);
    gMessResult = result == Tform_messbox::kYes ? 1 : result == Tform_messbox::kNo ? 2 : 3;
    return result;
}

}  // namespace pv
