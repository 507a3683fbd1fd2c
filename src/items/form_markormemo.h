#pragma once
// The small dialog that edits the bookmark or the memo of a folder or an item:
// one multi-line entry under a caption and a hint that say which of the two it
// is, with OK and Cancel.

#include "store/status.h"
#include "workspace/skinned_dialog.h"

#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class Tform_markormemo;
}

class Tform_markormemo : public pv::SkinnedDialog {
    Q_OBJECT
public:
    explicit Tform_markormemo(QWidget* parent = nullptr);
    ~Tform_markormemo() override;

    // which 0 edits a bookmark, 1 a memo; text is the stored text. Looks up the
    // texts and focuses edit1 with the text in it.
    void setup(const QString& text, int which);

    // The edited text once OK was pressed, trimmed of blanks and control
    // characters at both ends; nullopt after Cancel, the close box or Escape.
    const std::optional<QString>& accepted() const { return accepted_; }

    // The control named name, for the windows' tests.
    QWidget* control(const char* name) const;

private:
    void SpeedButton1Click();  // OK
    void SpeedButton2Click();  // Cancel and the close box

    std::unique_ptr<Ui::Tform_markormemo> ui;
    std::optional<QString> accepted_;
};

namespace pv {

class TDV;

// text without the blanks and control characters (line breaks, tabs, the
// ideographic space) at its two ends; those inside it stay.
QString trimNoteText(const QString& text);

// Shows the dialog modally for text (which 0 bookmark, 1 memo) and returns the
// accepted text, or text itself when the dialog was cancelled.
QString editMarkOrMemo(const QString& text, int which);

// Edits the bookmark (which 0) or memo (1) of the entry at index through
// answers().editNote. The change is made in memory; the next flush writes it.
// Nothing happens without a container or for an index that names no entry.
// A note the container's code page cannot represent is refused, the entry unchanged.
Status editEntryNote(TDV* dv, int index, int which);

}  // namespace pv
