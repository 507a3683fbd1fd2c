#pragma once
// The properties window of a folder (name, number of stored files, bytes) or of a
// page (created, modified and accessed dates), with one OK button.

#include "workspace/skinned_dialog.h"

#include <QString>

#include <memory>

class QLabel;
class QWidget;

namespace Ui {
class Tform_directp;
}

class Tform_directp : public pv::SkinnedDialog {
    Q_OBJECT
public:
    explicit Tform_directp(QWidget* parent = nullptr);
    ~Tform_directp() override;

    // Fills the window for a folder (texts "form_directp_*") or a page (texts
    // "form_filep_*"): L_caption and the window title take the text of prefix +
    // "L_caption"; Label1 to Label3 take the text of prefix + their name followed
    // directly by v1 to v3; Label_b takes "button_ok". A line too wide for its
    // label is shortened in the middle of the value and keeps the whole line as
    // its tooltip.
    void setup(bool folder, QString v1, QString v2, QString v3);

    // The control named name, for the windows' tests.
    QWidget* control(const char* name) const;

private:
    void SpeedButton1Click();  // OK, the close box and the button caption

    std::unique_ptr<Ui::Tform_directp> ui;
};

namespace pv {

class TDVDirectory;

// The name a folder shows in the tree: the last "/" component of its path, a
// single trailing "/" ignored ("Travel/Rome" and "Travel/Rome/" give "Rome").
QString folderDisplayName(const QString& folderPath);

// Fill the properties window, show it modally and release it. fileCount and
// byteCount are decimal texts; the dates are as stored ("yyyymmdd").
void showFolderProperties(const QString& folderPath, const QString& fileCount,
                          const QString& byteCount);
void showPageProperties(const QString& created, const QString& modified, const QString& accessed);

// The same for the main item at entry index of dir, its three dates as stored;
// nothing for an index that is no main item (a folder, a companion file, none).
void showPageProperties(const TDVDirectory& dir, int index);

}  // namespace pv
