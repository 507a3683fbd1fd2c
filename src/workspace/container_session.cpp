#include "workspace/container_session.h"

#include "services/search/page_index.h"
#include "services/settings.h"
#include "services/text_keys.h"
#include "services/texts.h"
#include "store/change.h"
#include "workspace/error_report.h"
#include "workspace/form_messbox.h"
#include "workspace/globals.h"

namespace pv {
namespace {

QString textOf(const char* key) {
    return QString::fromStdString(getText(key));
}

// gOpenResult: 0 opened or created, 1 not a container of this kind, 2 wrong
// password; any other failure (damaged, in use, unreadable) is 3.
int openResultFor(const Status& status) {
    if (status.ok()) return 0;
    switch (status.reason()) {
        case Reason::notContainer:
            return 1;
        case Reason::wrongPassword:
            return 2;
        default:
            return 3;
    }
}

// What a failed open says. A file that is no container and a wrong password
// have texts of their own that stand alone; the user has just chosen the file.
QString openFailureText(const Status& status) {
    if (openResultFor(status) != 3) return textOf(reasonTextKey(status.reason()));
    return statusText(status);
}

}  // namespace

ContainerSession::ContainerSession(QWidget* owner) : owner_(owner) {}

ContainerSession::~ContainerSession() = default;

bool ContainerSession::open(const std::string& path, const std::string& password,
                            Recovery recovery) {
    dv_.reset();
    path_ = path;
    password_ = password;
    gDVPath = path_;
    gDVPassword = password_;
    OpenedContainer opened;
    if (recovery == Recovery::first) {
        opened = openWithRecovery(path_, password_, IfMissing::create, systemFileSystem(),
                                  {namesCodePage()});
    } else {
        opened.dv =
            TDV::Create(path_, password_, &opened.status, systemFileSystem(), {namesCodePage()});
    }
    if (opened.recoveryFailed) {
        // A backup that could not be put back must not be overwritten by the
        // next save: the container stays closed until it is dealt with.
        gOpenResult = openResultFor(opened.status);
        messbox(owner_, statusText(opened.status), textOf("mess_err"), pv::kMessError);
        return false;
    }
    if (opened.recovery.restored) {
        search::recheckAfterRecovery(search::defaultIndexRoot(), path_);
        messbox(owner_, textOf("form1_mess_recovered"), textOf("mess_information"),
                pv::kMessInformation);
    } else if (opened.recovery.outcome == RecoveryOutcome::staleKeptAside ||
               opened.recovery.outcome == RecoveryOutcome::keptAside) {
        const bool stale = opened.recovery.outcome == RecoveryOutcome::staleKeptAside;
        messbox(owner_,
                textOf(stale ? "form1_mess_backupstale" : "form1_mess_backupkeptaside")
                    .arg(QString::fromStdString(opened.recovery.backupPath),
                         QString::fromStdString(opened.recovery.keptAs)),
                textOf(stale ? "mess_err" : "mess_information"),
                stale ? pv::kMessError : pv::kMessInformation);
    } else if (opened.recovery.outcome == RecoveryOutcome::changeWasSaved) {
        messbox(owner_, textOf("form1_mess_changewassaved"), textOf("mess_information"),
                pv::kMessInformation);
    } else if (opened.recovery.discarded) {
        messbox(owner_, textOf("form1_mess_backupremoved"), textOf("mess_information"),
                pv::kMessInformation);
    }
    gOpenResult = opened.dv ? 0 : openResultFor(opened.status);
    if (!opened.dv) {
        messbox(owner_, openFailureText(opened.status), textOf("mess_err"), pv::kMessError);
        return false;
    }
    dv_ = std::move(opened.dv);
    return true;
}

bool ContainerSession::reopen() {
    close();
    return open(path_, password_, Recovery::skip);
}

void ContainerSession::close() {
    if (!dv_) return;
    // Releasing the engine writes what changed; a failure must reach the user.
    if (dv_->changed()) told(dv_->flush());
    dv_.reset();
}

bool ContainerSession::save() {
    return dv_ && told(commitChange(*dv_));
}

bool ContainerSession::change(const std::function<Status()>& work) {
    return dv_ && told(changeContainer(*dv_, work));
}

bool ContainerSession::saveAs(const std::string& target) {
    return dv_ && told(dv_->saveAs(target));
}

bool ContainerSession::compact() {
    return dv_ && told(dv_->compact());
}

bool ContainerSession::setPassword(const std::string& password) {
    if (!dv_ || !told(dv_->setPassword(password))) return false;
    password_ = password;
    gDVPassword = password_;
    return true;
}

bool ContainerSession::told(const Status& status) const {
    reportError(status);
    return status.ok();
}

}  // namespace pv
