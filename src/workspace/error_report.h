#pragma once
// The general error report: the one place where a failure that no caller
// handles reaches the user, as the program's own error box.

#include "store/status.h"

#include <QString>

#include <exception>

namespace pv {

// Shows text in the error box (kMessError, title "mess_err") through answers().
void reportError(const QString& text);

// The words for a failed status in the interface's language: the text of its
// reason with its subject on the next line; a status without a reason by the
// text it carries.
QString statusText(const Status& status);
// The same without the subject, for a line that already names it.
QString statusShortText(const Status& status);

// Reports a failed status by statusText; an ok status shows nothing.
void reportError(const Status& status);

// Runs handler so that no exception leaves it: one derived from std::exception is
// reported by its what(), any other as an unknown error. True when it ran through.
// Event handlers wrap their work in it, since an exception must not cross Qt's
// event loop.
template <class Handler>
bool guarded(Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace pv
