#pragma once
// The options dialog: the view, safety and skin options of section "option" on
// three tabs, with OK (apply and close), Cancel (close) and Apply (apply and
// stay open).

#include "services/settings_location.h"
#include "workspace/skinned_dialog.h"

#include <QString>

#include <memory>

class QComboBox;

namespace Ui {
class Tform_option;
}

// The main window's side of Apply: told after the options have been written and
// applied, so that it takes the pictures of the skin now in use.
class OptionsListener {
public:
    virtual ~OptionsListener() = default;
    virtual void optionsApplied() = 0;
};

class Tform_option : public pv::SkinnedDialog {
    Q_OBJECT
public:
    explicit Tform_option(QWidget* parent = nullptr);
    ~Tform_option() override;

    // Not owned; null (the default) tells nobody.
    void setListener(OptionsListener* listener) { listener_ = listener; }

    // Background, texts, then every control from the options in memory, the skin
    // list and skinBefore.
    void FormShow();

    // Shows the dialog modally, filled from the options in memory.
    static void execute(OptionsListener* listener, QWidget* parent = nullptr);

    // The option_skin_default of the last showing or Apply.
    const QString& skinBefore() const { return skinBefore_; }

    // The control named name, for the windows' tests.
    QWidget* control(const char* name) const;

    // Where the delivered settings files of the languages are looked for (as
    // beside the executable); the executable's folder unless set.
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }

private:
    void setcaption();
    void loadControls();
    void storeControls();
    void fitToBackground();
    bool apply();               // false when the settings file refused the write
    void SpeedButton1Click();   // OK, and the close box
    void SpeedButton2Click();   // Cancel
    void SpeedButton3Click();   // Apply
    void ListBox1Click();       // the description of the selected skin
    void skin_autoskinClick();  // the period box follows the rotation box

    // Replaces the texts by the chosen language's when it changed; false when
    // the settings file refused it.
    bool applyLanguage();
    pv::SettingsEnvironment environment() const;

    std::unique_ptr<Ui::Tform_option> ui;
    QComboBox* language_ = nullptr;
    QString languageBefore_;
    QString programFolder_;
    OptionsListener* listener_ = nullptr;
    QString skinBefore_;
};
