#pragma once
// The password dialog: one entry (kPasswordOnce, open) or two (kPasswordTwice,
// new container and new password), shown through the shared routine editPassword.

#include "workspace/dialog_codes.h"
#include "workspace/skinned_dialog.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace Ui {
class Tform_editpass;
}

class Tform_editpass : public pv::SkinnedDialog {
    Q_OBJECT
public:
    explicit Tform_editpass(QWidget* parent = nullptr);
    ~Tform_editpass() override;

    // kPasswordTwice asks twice, kPasswordOnce once; caption is the title line, trimmed.
    // Looks up the texts and focuses the first entry.
    void setup(int mode, const QString& caption);

    // The trimmed password once OK was accepted; nullopt after Cancel, the close
    // mark or a close by the system.
    const std::optional<QString>& accepted() const { return accepted_; }

    // Shows the dialog modally; sets gPassCancelled as it closes.
    static std::optional<QString> ask(int mode, const QString& caption);

    // The control named name, for the windows' tests.
    QWidget* control(const char* name) const;

    void reject() override;

private:
    void setcaption();
    void SpeedButton1Click();  // OK
    void SpeedButton2Click();  // Cancel, and the close mark
    void Edit1KeyPress();      // Enter in the first entry
    void Edit2KeyPress();      // Enter in the second entry
    void refuse(const QString& message);

    std::unique_ptr<Ui::Tform_editpass> ui;
    int mode_ = pv::kPasswordOnce;
    std::optional<QString> accepted_;
};

namespace pv {

// Asks for a password through answers(): the trimmed password typed, with
// gPassCancelled 0; nullopt after Cancel, with gPassCancelled 1.
std::optional<std::string> editPassword(int mode, const QString& caption);

}  // namespace pv
