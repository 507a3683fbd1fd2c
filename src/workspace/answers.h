#pragma once
// The one seam through which the program asks the user: every modal question
// (message box, password, file and folder choice, note text) goes through
// answers(), so tests can answer without showing a window.

#include "workspace/dialog_codes.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pv {

class Answers {
public:
    virtual ~Answers() = default;

    // The message box in a style of dialog_codes.h (kMessError ...); returns 6 Yes,
    // 7 No or 1 OK.
    virtual int messageBox(QWidget* owner, const QString& text, const QString& caption,
                           int style) = 0;
    // The password dialog in kPasswordTwice or kPasswordOnce; the trimmed password,
    // or nullopt when the user cancelled.
    virtual std::optional<QString> password(int mode, const QString& caption) = 0;
    // Paths chosen in an open dialog; empty when cancelled.
    virtual QStringList openFiles(const QString& title, const QString& filter) = 0;
    // A file name for a file to create, or an existing file to use as it is (no
    // question about replacing it); empty when cancelled.
    virtual QString newFile(const QString& title, const QString& filter) = 0;
    // The path chosen in a save dialog that starts at preset; empty when cancelled.
    // The dialog does not ask about replacing a file: the caller asks.
    virtual QString saveFile(const QString& title, const QString& filter,
                             const QString& preset) = 0;
    // The folder chosen in a folder browser; empty when cancelled.
    virtual QString chooseFolder(const QString& title) = 0;
    // The edited note text; which is 0 for a bookmark, 1 for a memo. Returns text
    // unchanged when cancelled.
    virtual QString editNote(const QString& text, int which) = 0;
};

// The answers in use: the real windows unless replaced.
Answers& answers();

// Replaces the answers (not owned; the caller keeps it alive while set); null
// puts the real windows back.
void setAnswers(Answers* replacement);

// The dialog that edits a note for the real windows. It lives with the item
// dialogs, above this layer, so the main window installs it; until then a note
// is left as it is.
using NoteDialog = QString (*)(const QString& text, int which);
void setNoteDialog(NoteDialog dialog);

}  // namespace pv
