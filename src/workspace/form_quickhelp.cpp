/*
 * Shows numbered help pages from the settings file in a modal window and remembers whether it
 * should open by itself. showQuickHelp first calls loadQuickHelp, which fills the three global
 * values; the window then reads them in FormShow and showPage, so they must be loaded before it is
 * shown. Previous and Next change gQuickHelpPage and redraw, and Close writes the state of the
 * check box back.
 */
#include "form_quickhelp.h"

#include "services/texts.h"
#include "ui_form_quickhelp.h"
#include "workspace/error_report.h"
#include "workspace/skin_button.h"

#include <charconv>
#include <string>

namespace pv {

QString gQuickHelpShow;
int gQuickHelpCount = 0;
int gQuickHelpPage = 1;

namespace {

const char* const kSection = "quickhelp";

std::string quickHelpValue(const std::string& key) {
    return readIni(settingsPath(), kSection, key);
}

// A decimal integer with blanks around it allowed; anything else, and a
// negative number, gives 0.
int pageCount(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    const auto last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The number must fill the whole trimmed text: " 12 " gives 12, while "12a" stops early and
    // gives 0. A number too large for int sets error and gives 0 too.
    if (error != std::errc() || stop != end || value < 0) return 0;
    return value;
}

}  // namespace

void loadQuickHelp() {
    gQuickHelpShow = QString::fromStdString(quickHelpValue("showhelp"));
    gQuickHelpCount = pageCount(quickHelpValue("helpcount"));
    gQuickHelpPage = 1;
}

void showQuickHelp(int mode) {
    loadQuickHelp();
    // Tested after loading, so that the decision rests on the value now in the settings file.
    if (mode == 1 && gQuickHelpShow != QLatin1String("1")) return;
    Tform_quickhelp window;
    window.FormShow();
    window.exec();
}

}  // namespace pv

namespace {

QString text(const char* key) {
    return QString::fromStdString(pv::getText(key));
}

}  // namespace

Tform_quickhelp::Tform_quickhelp(QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_quickhelp>()) {
    ui->setupUi(this);
    initFrame('b', [this] { SpeedButton3Click(); });
    // The order of these calls counts: showPage addresses Previous as pairButton(0) and Next as
    // pairButton(1).
    addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b3, ui->Image_b4, ui->Label_b1, [this] { SpeedButton2Click(); });
    addButtonPair(ui->Image_b5, ui->Image_b6, ui->Label_b2, [this] { SpeedButton3Click(); });
}

Tform_quickhelp::~Tform_quickhelp() = default;

void Tform_quickhelp::FormShow() {
    ui->L_caption->setText(text("form_quickhelp_caption"));
    ui->Label_b->setText(text("form_quickhelp_speedbutton1"));
    ui->Label_b1->setText(text("form_quickhelp_speedbutton2"));
    ui->Label_b2->setText(text("form_quickhelp_speedbutton3"));
    // The check box carries its own caption, so it is named by it; the label
    // beside it stays empty.
    ui->CheckBox1->setText(text("form_quickhelp_checkbox1"));
    ui->L_checkbox->hide();
    setWindowTitle(ui->L_caption->text());
    ui->CheckBox1->setChecked(pv::gQuickHelpShow == QLatin1String("1"));
    showPage();
}

QWidget* Tform_quickhelp::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name));
}

// Shows the current page and sets both buttons to match. With 3 pages, page 2 enables both, page 1
// only Next and page 3 only Previous. With a count of 0 both are off, and "help_1" is still looked
// up.
void Tform_quickhelp::showPage() {
    ui->Memo1->setPlainText(
        QString::fromStdString(pv::quickHelpValue("help_" + std::to_string(pv::gQuickHelpPage))));
    const bool next = pv::gQuickHelpPage < pv::gQuickHelpCount;
    const bool previous = pv::gQuickHelpPage > 1;
    ui->Label_b1->setEnabled(next);
    ui->Image_b4->setEnabled(next);
    pairButton(1)->setEnabled(next);
    ui->Label_b->setEnabled(previous);
    ui->Image_b2->setEnabled(previous);
    pairButton(0)->setEnabled(previous);
}

void Tform_quickhelp::SpeedButton1Click() {
    // The enabled state set by showPage is the range check: on page 1 the picture is disabled, so
    // the page number cannot fall below 1.
    if (!ui->Image_b2->isEnabled()) return;
    --pv::gQuickHelpPage;
    showPage();
}

void Tform_quickhelp::SpeedButton2Click() {
    if (!ui->Image_b4->isEnabled()) return;
    ++pv::gQuickHelpPage;
    showPage();
}

void Tform_quickhelp::SpeedButton3Click() {
    const pv::Status written = pv::writeIni(pv::settingsPath(), "quickhelp", "showhelp",
                                            ui->CheckBox1->isChecked() ? "1" : "0");
    // A refused write keeps the window open with the user's choice still in the box.
    if (!written.ok()) {
        pv::reportError(written);
        return;
    }
    done(QDialog::Accepted);
}
