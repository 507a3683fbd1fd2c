#pragma once
// Answers the program's questions from queues and records every question, so a
// test drives a routine that asks without any window being shown.

#include "workspace/answers.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

class ScriptedAnswers : public pv::Answers {
public:
    struct Question {
        std::string kind;  // "message", "password", "open", "new", "save", "folder", "note"
        QString text;      // message text, title or note
        QString caption;   // message caption, password caption, filter
        int number = 0;    // message style, password mode, note kind
        QString preset;    // the file name a save dialog starts with
    };

    // Installs itself as the answers in use for its lifetime.
    ScriptedAnswers() { pv::setAnswers(this); }
    ~ScriptedAnswers() override { pv::setAnswers(nullptr); }

    std::deque<int> messages;
    std::deque<std::optional<QString>> passwords;
    std::deque<QStringList> files;
    std::deque<QString> paths;  // new, save and folder answers, in order
    std::deque<QString> notes;
    // The answer to a message when none is queued; unset makes it a test failure.
    std::optional<int> messageFallback;

    std::vector<Question> questions;

    int messageBox(QWidget*, const QString& text, const QString& caption, int style) override {
        questions.push_back({"message", text, caption, style, {}});
        if (messages.empty()) {
            if (!messageFallback) ADD_FAILURE() << "unexpected message: " << text.toStdString();
            return messageFallback.value_or(7);
        }
        return pop(messages);
    }
    std::optional<QString> password(int mode, const QString& caption) override {
        questions.push_back({"password", QString(), caption, mode, {}});
        if (passwords.empty()) {
            ADD_FAILURE() << "unexpected password question";
            return std::nullopt;
        }
        return pop(passwords);
    }
    QStringList openFiles(const QString& title, const QString& filter) override {
        questions.push_back({"open", title, filter, 0, {}});
        return files.empty() ? QStringList() : pop(files);
    }
    QString newFile(const QString& title, const QString& filter) override {
        questions.push_back({"new", title, filter, 0, {}});
        return paths.empty() ? QString() : pop(paths);
    }
    QString saveFile(const QString& title, const QString& filter, const QString& preset) override {
        questions.push_back({"save", title, filter, 0, preset});
        return paths.empty() ? QString() : pop(paths);
    }
    QString chooseFolder(const QString& title) override {
        questions.push_back({"folder", title, QString(), 0, {}});
        return paths.empty() ? QString() : pop(paths);
    }
    QString editNote(const QString& text, int which) override {
        questions.push_back({"note", text, QString(), which, {}});
        return notes.empty() ? text : pop(notes);
    }

    // The texts of the messages asked so far, in order.
    std::vector<QString> messageTexts() const {
        std::vector<QString> out;
        for (const Question& q : questions) {
            if (q.kind == "message") out.push_back(q.text);
        }
        return out;
    }

private:
    template <class T>
    static T pop(std::deque<T>& queue) {
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};
