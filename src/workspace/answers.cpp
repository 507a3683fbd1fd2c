/*
 * Answers modal questions with the program's own forms and Qt's file dialogs, unless a replacement
 * is set. answers() chooses at each call, so setAnswers takes effect from the next question, and a
 * reference kept from an earlier call still leads to the old object. setNoteDialog always writes
 * to gWindowAnswers, even while a replacement is in use, so the dialog is there when the real
 * windows come back.
 */
#include "answers.h"

#include "services/texts.h"
#include "workspace/form_editpass.h"
#include "workspace/form_messbox.h"

#include <QFileDialog>

namespace pv {
namespace {

// Shows the program's windows and the system's file dialogs.
class WindowAnswers : public Answers {
public:
    int messageBox(QWidget* /*owner*/, const QString& text, const QString& caption,
                   int style) override {
        return Tform_messbox::ask(text, caption, style);
    }
    std::optional<QString> password(int mode, const QString& caption) override {
        return Tform_editpass::ask(mode, caption);
    }
    QStringList openFiles(const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileNames(nullptr, title, QString(), filter);
    }
    QString newFile(const QString& title, const QString& filter) override {
        return QFileDialog::getSaveFileName(nullptr, title, QString(), filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    QString saveFile(const QString& title, const QString& filter, const QString& preset) override {
        return QFileDialog::getSaveFileName(nullptr, title, preset, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    QString chooseFolder(const QString& title) override {
        return QFileDialog::getExistingDirectory(nullptr, title);
    }
    QString editNote(const QString& text, int which) override {
        // With no dialog installed the caller gets its own text back, the same result as a
        // cancelled edit.
        return noteDialog ? noteDialog(text, which) : text;
    }

    NoteDialog noteDialog = nullptr;
};

WindowAnswers gWindowAnswers;
Answers* gAnswers = nullptr;

}  // namespace

Answers& answers() {
    return gAnswers ? *gAnswers : gWindowAnswers;
}

void setAnswers(Answers* replacement) {
    gAnswers = replacement;
}

void setNoteDialog(NoteDialog dialog) {
    gWindowAnswers.noteDialog = dialog;
}

}  // namespace pv
