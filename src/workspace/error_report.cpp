/*
 * Turns a Status into words and shows them in the error box. statusText calls itself for the
 * cause, so a chain of failures becomes one text, outermost first.
 */
#include "error_report.h"

#include "services/text_keys.h"
#include "services/texts.h"
#include "workspace/form_messbox.h"

namespace pv {

void reportError(const QString& text) {
    messbox(nullptr, text, QString::fromStdString(getText("mess_err")), pv::kMessError);
}

QString statusText(const Status& status) {
    const char* key = reasonTextKey(status.reason());
    // Without a text key the message stands alone; subject and cause are not added.
    if (key == nullptr) return QString::fromStdString(status.message());
    QString text = QString::fromStdString(getText(key));
    if (!status.subject().empty())
        text += QLatin1Char('\n') + QString::fromStdString(status.subject());
    if (const Status* cause = status.cause()) text += QLatin1Char('\n') + statusText(*cause);
    return text;
}

QString statusShortText(const Status& status) {
    if (reasonTextKey(status.reason()) == nullptr) return QString::fromStdString(status.message());
    // Built from code and reason only, so statusText has no subject to add; the cause keeps its
    // own.
    Status bare(status.code(), status.reason());
    QString text = statusText(bare);
    if (const Status* cause = status.cause()) text += QLatin1Char(' ') + statusText(*cause);
    return text;
}

void reportError(const Status& status) {
    if (status.ok()) return;
    reportError(statusText(status));
}

}  // namespace pv
