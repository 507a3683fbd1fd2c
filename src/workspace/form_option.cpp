/*
 * Lets the user change the view, safety, skin and language settings in a modal dialog. FormShow
 * sizes the window to the skin's background, fills in the texts and copies pv::gOptions into the
 * controls. OK and Apply both go through apply(), which copies the controls back, writes the
 * settings file, switches the language, applies the options and then tells the listener.
 * skinBefore_ and languageBefore_ hold the values of the last showing or successful Apply, so that
 * a change can be told from an unchanged choice.
 */
#include "form_option.h"

#include "services/settings.h"
#include "services/settings_location.h"
#include "services/texts.h"
#include "ui_form_option.h"
#include "workspace/error_report.h"
#include "workspace/form_messbox.h"
#include "workspace/qt_translations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTabWidget>

#include <string>

namespace {

const char* const kPrefix = "form_option_";

QString text(const std::string& key) {
    return QString::fromStdString(pv::getText(key));
}

QString option(const std::string& value) {
    return QString::fromStdString(value);
}

// Options are kept as the texts "1" and "0". loadControls ticks a box only for exactly "1", so any
// other stored text reads as off and becomes "0" at the next Apply.
std::string flag(const QCheckBox* box) {
    return box->isChecked() ? "1" : "0";
}

}  // namespace

Tform_option::Tform_option(QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_option>()) {
    ui->setupUi(this);
    // The close box of the frame shares the handler of OK: closing the dialog that way applies the
    // settings, and only Cancel leaves without doing so.
    initFrame('a', [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b3, ui->Image_b4, ui->Label_b1, [this] { SpeedButton2Click(); });
    addButtonPair(ui->Image_b5, ui->Image_b6, ui->Label_b2, [this] { SpeedButton3Click(); });
    // The box is hidden but still takes part in loadControls and storeControls, so a stored "1"
    // survives an Apply although the user never sees it.
    ui->safe_emptypassword->hide();
    // Tree levels and rotation days are counts: the boxes take digits only.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // The pattern also matches an empty text, so the user can clear the box before typing a new
    // number.
    ui->ComboBox1->setValidator(digits);
    ui->ComboBox2->setValidator(digits);
    // The interface language, on the safety tab where the hidden empty-password
    // box would stand. Each language is named in itself, whatever the texts are.
    auto* languageCaption = new QLabel(ui->Tab2);
    languageCaption->setObjectName(QStringLiteral("language"));
    languageCaption->setGeometry(8, 82, 110, 16);
    auto* languages = new QComboBox(ui->Tab2);
    languages->setObjectName(QStringLiteral("ComboBox3"));
    languages->setGeometry(120, 79, 108, 20);
    // The second argument is the item's data, the language code. loadControls finds the entry by
    // it and applyLanguage passes it on, so the visible name can change freely while the code must
    // stay.
    languages->addItem(QStringLiteral("English"), QStringLiteral("en"));
    languages->addItem(QStringLiteral("中文"), QStringLiteral("zh"));
    languageCaption->setBuddy(languages);
    language_ = languages;
    programFolder_ = QCoreApplication::applicationDirPath();
    connect(ui->ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ui->skin_autoskin, &QCheckBox::toggled, this, [this] { skin_autoskinClick(); });
}

Tform_option::~Tform_option() = default;

void Tform_option::FormShow() {
    fitToBackground();
    setcaption();
    loadControls();
}

// The dialog lives on the stack for one showing. The listener must be set and the controls filled
// before exec(), which returns only when the dialog is closed.
void Tform_option::execute(OptionsListener* listener, QWidget* parent) {
    Tform_option dialog(parent);
    dialog.setListener(listener);
    dialog.FormShow();
    dialog.exec();
}

QWidget* Tform_option::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name));
}

// The picture decides the size of the window, with 5 pixels added each way, so it must be loaded
// before its width and height are read. apply() calls this again because another skin may bring a
// picture of another size.
void Tform_option::fitToBackground() {
    pv::loadSkinImage(ui->Image1, 'a');
    setFixedSize(ui->Image1->width() + 5, ui->Image1->height() + 5);
    update();
}

void Tform_option::setcaption() {
    // One full pass per class: tab sheets, labels, check boxes, radio buttons;
    // then the fixed keys, which overwrite generated texts of the same labels.
    for (QTabWidget* tabs : findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            // The key is built from the object name of the page, not of the tab: the page Tab2
            // takes its title from "form_option_Tab2". Renaming a page in the form therefore needs
            // a renamed text.
            tabs->setTabText(i, text(kPrefix + tabs->widget(i)->objectName().toStdString()));
        }
    }
    pv::setCaptions(this, kPrefix, {}, {});
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        box->setText(text(kPrefix + box->objectName().toStdString()));
    }
    for (QRadioButton* radio : findChildren<QRadioButton*>()) {
        radio->setText(text(kPrefix + radio->objectName().toStdString()));
    }
    ui->Label7->setText(text("form_option_caption"));
    ui->Label_b->setText(text("button_ok"));
    ui->Label_b1->setText(text("button_cancel"));
    ui->Label_b2->setText(text("form_option_speedbutton3"));
    setWindowTitle(ui->Label7->text());
}

void Tform_option::loadControls() {
    const pv::Options& o = pv::gOptions;
    ui->view_button->setChecked(o.viewButton == "1");
    ui->view_status->setChecked(o.viewStatus == "1");
    ui->view_buttonhint->setChecked(o.viewButtonHint == "1");
    ui->ComboBox1->setCurrentIndex(pv::optionNumber("option_view_treeexpand"));
    // A value other than 1-3 leaves every style button unticked, which the
    // exclusive group would refuse.
    QRadioButton* const styles[] = {ui->view_listview1, ui->view_listview2, ui->view_listview3};
    for (int i = 0; i < 3; ++i) {
        styles[i]->setAutoExclusive(false);
        // The buttons stand for the values 1 to 3: a stored "2" equals i + 1 only for i = 1, so
        // just the second button is ticked.
        styles[i]->setChecked(o.viewListView == std::to_string(i + 1));
    }
    // Exclusiveness comes back only after all three states are set, so that from here on a click
    // on one button unticks the others.
    for (QRadioButton* radio : styles) radio->setAutoExclusive(true);
    ui->safe_emptypassword->setChecked(o.safeEmptyPassword == "1");
    ui->safe_regeditfile->setChecked(o.safeRegeditFile == "1");
    ui->safe_history->setChecked(o.safeHistory == "1");
    ui->safe_hidelock->setChecked(o.safeHideLock == "1");
    ui->skin_autoskin->setChecked(o.skinAutoSkin == "1");
    // Called directly because toggled is emitted only when the state changes: a box that already
    // had the right state would leave the period box as it was.
    skin_autoskinClick();
    // findText gives -1 for a period that is not in the list. The index is then left alone, and
    // setEditText still shows the stored text.
    const int period = ui->ComboBox2->findText(option(o.skinDate));
    if (period >= 0) ui->ComboBox2->setCurrentIndex(period);
    ui->ComboBox2->setEditText(option(o.skinDate));

    {
        // Clearing and refilling the list would emit currentRowChanged on the way. The signals
        // stay blocked for this block, and ListBox1Click runs once afterwards for the final row.
        const QSignalBlocker quiet(ui->ListBox1);
        ui->ListBox1->clear();
        const int count = pv::optionNumber("option_skin_count");
        for (int i = 0; i < count; ++i) {
            ui->ListBox1->addItem(text("form_option_skin_" + std::to_string(i)));
        }
        const int selected = pv::optionNumber("option_skin_default");
        // A default outside the list selects nothing: with 3 skins, 0 to 2 are rows, and 3 or a
        // negative number gives -1.
        ui->ListBox1->setCurrentRow(selected >= 0 && selected < count ? selected : -1);
    }
    ListBox1Click();
    skinBefore_ = option(o.skinDefault);

    // Texts in no delivered language (or none delivered) show the user's own:
    // only a choice the user makes switches anything.
    std::string language = pv::interfaceLanguageOf(environment(), pv::settingsPath());
    if (language.empty()) language = pv::settingsLanguage(environment());
    languageBefore_ = QString::fromStdString(language);
    // A language without an entry in the box gives index -1 and so no selection. applyLanguage
    // then sees empty data and leaves the language alone.
    language_->setCurrentIndex(language_->findData(languageBefore_));
}

// Built anew on each call, so a folder given through setProgramFolder counts from the next call
// on.
pv::SettingsEnvironment Tform_option::environment() const {
    return pv::systemSettingsEnvironment(programFolder_.toStdString());
}

bool Tform_option::applyLanguage() {
    const QString chosen = language_->currentData().toString();
    // No selection and an unchanged choice both count as success, so that apply() carries on
    // without touching the language.
    if (chosen.isEmpty() || chosen == languageBefore_) return true;
    const pv::Status switched =
        pv::setInterfaceLanguage(environment(), pv::settingsPath(), chosen.toStdString());
    if (!switched.ok()) {
        pv::reportError(switched);
        return false;
    }
    // Remembered only after the switch has succeeded. After a refusal the choice still differs
    // from languageBefore_, and the next Apply tries again.
    languageBefore_ = chosen;
    pv::loadQtTranslations(chosen);
    pv::setLanguageInUse(chosen.toStdString());
    // Comes last, so that the texts are read again after the new language is in place. The dialog
    // may stay open after Apply and has to show them.
    setcaption();
    return true;
}

void Tform_option::storeControls() {
    pv::Options& o = pv::gOptions;
    o.viewButton = flag(ui->view_button);
    o.viewStatus = flag(ui->view_status);
    o.viewButtonHint = flag(ui->view_buttonhint);
    o.viewTreeExpand = ui->ComboBox1->currentText().toStdString();
    // With no style button ticked none of the three lines applies, and viewListView keeps the
    // value it had, even one outside 1 to 3.
    if (ui->view_listview1->isChecked()) o.viewListView = "1";
    if (ui->view_listview2->isChecked()) o.viewListView = "2";
    if (ui->view_listview3->isChecked()) o.viewListView = "3";
    o.safeEmptyPassword = flag(ui->safe_emptypassword);
    o.safeRegeditFile = flag(ui->safe_regeditfile);
    o.safeHistory = flag(ui->safe_history);
    o.safeHideLock = flag(ui->safe_hidelock);
    o.skinAutoSkin = flag(ui->skin_autoskin);
    o.skinDate = ui->ComboBox2->currentText().toStdString();
    o.skinDefault = std::to_string(ui->ListBox1->currentRow());
    // Each Apply with rotation on starts a new rotation period.
    if (ui->skin_autoskin->isChecked()) o.skinBegin = pv::todayText();
}

// The order matters: controls to memory, memory to file, then language, then the effect on the
// program. A refused write or language switch returns before applyOption and the listener, and
// false keeps the dialog open after OK.
bool Tform_option::apply() {
    storeControls();
    if (const pv::Status written = pv::writeOption(); !written.ok()) {
        pv::reportError(written);
        return false;
    }
    if (!applyLanguage()) return false;
    pv::reportError(pv::applyOption());
    // Shown only on the change to skin "0": going from "2" to "0" brings the message once, and
    // since skinBefore_ is "0" afterwards, the next Apply is silent.
    if (skinBefore_ != QLatin1String("0") && pv::gOptions.skinDefault == "0") {
        pv::messbox(this, text("formoption_mess_changetodefaultskin"), text("mess_information"),
                    pv::kMessInformation);
    }
    fitToBackground();
    skinBefore_ = option(pv::gOptions.skinDefault);
    // Told last, when the file, the language and the options in use are all up to date, because
    // the listener reads them to redraw itself.
    if (listener_) listener_->optionsApplied();
    return true;
}

void Tform_option::SpeedButton1Click() {
    if (apply()) done(QDialog::Accepted);
}

void Tform_option::SpeedButton2Click() {
    done(QDialog::Rejected);
}

void Tform_option::SpeedButton3Click() {
    // The result is not needed here: apply() has already reported a failed write or language
    // switch, and the dialog stays open either way.
    apply();
}

void Tform_option::ListBox1Click() {
    ui->Memo1->clear();
    ui->Memo1->setPlainText(
        text("form_option_skinmemo_" + std::to_string(ui->ListBox1->currentRow())));
}

void Tform_option::skin_autoskinClick() {
    ui->ComboBox2->setEnabled(ui->skin_autoskin->isChecked());
}
