#include "items/page_viewer.h"

#include "items/item_list_view.h"
#include "services/platform/tempdir.h"
#include "services/recent.h"
#include "services/texts.h"
#include "store/container_path.h"
#include "store/dv.h"
#include "store/dv_pub.h"
#include "workspace/container_session.h"
#include "workspace/dialog_codes.h"
#include "workspace/error_report.h"
#include "workspace/form_messbox.h"
#include "workspace/globals.h"

#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

#include <sys/stat.h>

namespace pv {
namespace {

// Schemes that reach nothing on this computer's disk.
bool isRemoteOrInline(const QString& scheme) {
    static const char* const kSchemes[] = {"http", "https", "ws", "wss", "data", "blob", "about"};
    for (const char* s : kSchemes) {
        if (scheme == QLatin1String(s)) return true;
    }
    return false;
}

QString diskPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString resolved(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool isRealFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool pageMayLoad(const QUrl& url, const QString& pageFile, const QString& companionFolder) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("file")) return isRemoteOrInline(scheme);
    // A file on another host is a network share: not the page's own.
    if (!url.host().isEmpty()) return false;
    // Resolved now, as the request arrives: a link in the companion folder that
    // leads out of it, or a path through "..", ends where it really ends.
    const QString target = resolved(url.toLocalFile());
    if (target.isEmpty()) return false;
    if (!pageFile.isEmpty() && target == pageFile) return true;
    return !companionFolder.isEmpty() &&
           (target == companionFolder || target.startsWith(companionFolder + QLatin1Char('/')));
}

void PageRequestGuard::allow(const QString& pageFile, const QString& companionFolder) {
    pageFile_ = resolved(pageFile);
    companionFolder_ = pageFile_.isEmpty() ? QString() : resolved(companionFolder);
}

void PageRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!pageMayLoad(info.requestUrl(), pageFile_, companionFolder_)) info.block(true);
}

PageViewer::PageViewer(const ItemHost& host) : host_(host) {}

PageViewer::~PageViewer() {
    // The page must go before its profile.
    delete view_.data();
    profile_.reset();
}

QWebEngineView* PageViewer::browser() const {
    return view_;
}

void PageViewer::makeBrowser() {
    if (view_) return;
    // A profile without a storage name is off the record: the pages' cookies,
    // caches and storage stay in memory and go with the program, and nothing is
    // shared with any other use of the web engine.
    profile_ = std::make_unique<QWebEngineProfile>();
    guard_ = new PageRequestGuard(profile_.get());
    profile_->setUrlRequestInterceptor(guard_);
    view_ = new QWebEngineView(host_.pagePane);
    view_->setObjectName(QStringLiteral("WebBrowser1"));
    auto* page = new QWebEnginePage(profile_.get(), view_);
    // A page reads its companion folder through file: addresses; the guard
    // decides which of them it gets.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    view_->setPage(page);
    if (host_.pagePane && host_.pagePane->layout()) host_.pagePane->layout()->addWidget(view_);
}

Status PageViewer::viewFolder(std::string* folder) {
    // One folder per running program, so that two programs showing pages of
    // the same name do not write over each other. It goes with the other
    // temporary copies when the container is closed; then a new one is made.
    if (!isRealFolder(folder_)) {
        folder_.clear();
        PV_RETURN_IF_ERROR(platform::makeTempDir("view-", &folder_));
    }
    *folder = folder_;
    return {};
}

Status PageViewer::showEntry(int index, std::string* shown) {
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv) return Status::error(Code::notFound, Reason::notOpen);
    const TDVDirectory& dir = dv->directory();
    if (index < 0 || index >= dir.count() || dir.items(index).isFolder()) {
        return Status::error(Code::notFound, Reason::noSuchItem, {}, std::to_string(index));
    }
    const std::string name = dir.nameAt(index);
    const std::string companion = dir.items(index).getCompanionFolder();
    addRecentItem(gDVPath, name);
    if (host_.endPendingEdit) host_.endPendingEdit();

    const std::string own = ownName(name);
    if (!isSafeComponent(own)) {
        return Status::error(Code::refused, Reason::unsafeFileName, name, own);
    }
    std::string folder;
    PV_RETURN_IF_ERROR(viewFolder(&folder));
    const std::string target = folder + "/" + own;
    PV_RETURN_IF_ERROR(dv->extractItem(index, target, TDV::Existing::replace));

    makeBrowser();
    guard_->allow(diskPath(target),
                  isBlank(companion) ? QString() : diskPath(folder + "/" + companion));
    view_->load(QUrl::fromLocalFile(diskPath(target)));
    if (host_.showPagePane) host_.showPagePane();
    if (shown) *shown = target;
    return {};
}

void PageViewer::openFile() {
    if (!host_.session || !host_.session->dv() || !host_.list) return;
    const QList<int> rows = host_.list->selectedRows();
    if (rows.isEmpty()) return;
    const int index = host_.list->entryIndexAt(rows.first());
    const Status status = showEntry(index);
    if (status.ok()) return;
    const QString caption = host_.list->caption(rows.first());
    messbox(host_.window,
            QString::fromStdString(getText("form1_mess_viewfileerr")) + QLatin1Char('\n') +
                caption + QLatin1Char('\n') + statusText(status),
            QString::fromStdString(getText("mess_err")), kMessError);
}

void PageViewer::clear() {
    if (!view_) return;
    guard_->allow({}, {});
    view_->setUrl(QUrl(QStringLiteral("about:blank")));
}

}  // namespace pv
