#include "error_report.h"

#include "services/texts.h"
#include "workspace/form_messbox.h"

namespace pv {

void reportError(const QString& text) {
    messbox(nullptr, text, QString::fromStdString(getText("mess_err")), pv::kMessError);
}

void reportError(const Status& status) {
    if (status.ok()) return;
    reportError(QString::fromStdString(status.message()));
}

}  // namespace pv
