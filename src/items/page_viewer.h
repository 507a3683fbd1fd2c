#pragma once
// Showing a stored page: the page and its companion folder are written into the
// program's private temporary folder and shown in the browser of the main
// window's page pane (WebBrowser1 in Panel15). Saved pages carry scripts, so the
// browser may load the page's own file and what lies in its companion folder,
// remote addresses, and no other local file.

#include "items/item_host.h"
#include "store/status.h"

#include <QPointer>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>
#include <string>

class QUrl;
class QWebEngineProfile;
class QWebEngineView;

namespace pv {

// Whether a page shown from pageFile may load url. pageFile and companionFolder
// are resolved paths (companionFolder empty when the page has none). A local
// file is resolved at the time of the call, "..", and links included, and is
// allowed only when it is pageFile or lies in companionFolder; a file that is not
// there is refused. http, https, ws, wss, data, blob and about pass; every other
// scheme is refused.
bool pageMayLoad(const QUrl& url, const QString& pageFile, const QString& companionFolder);

// The request interceptor of the viewer's profile: every request of a shown page
// passes pageMayLoad for the page last allowed. Nothing is allowed before that.
class PageRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // The page about to be shown: its file and companion folder (empty for none),
    // resolved here. An empty pageFile allows no local file.
    void allow(const QString& pageFile, const QString& companionFolder);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QString pageFile_;
    QString companionFolder_;
};

class PageViewer {
public:
    // host: the window's side, with pagePane set; it must outlive this object.
    // No browser is made until the first page is shown, so a window that never
    // shows one never starts the web engine.
    explicit PageViewer(const ItemHost& host);
    ~PageViewer();
    PageViewer(const PageViewer&) = delete;
    PageViewer& operator=(const PageViewer&) = delete;

    // openFile: shows the page of the selected row (the first one selected); a
    // failure is told in the error box.
    void openFile();
    // Adds the entry at index to the recent items, ends a pending edit without
    // storing, writes the page with its companion folder into the viewer's
    // temporary folder under its own name (replacing earlier copies), points the
    // browser at it and shows the pane. *shown, when given, gets the written path.
    Status showEntry(int index, std::string* shown = nullptr);
    // The pane forgets the shown page: the browser shows an empty page and no
    // local file is allowed. Run before the temporary copies are removed.
    void clear();

    // WebBrowser1; null until the first page is shown.
    QWebEngineView* browser() const;

private:
    void makeBrowser();
    Status viewFolder(std::string* folder);

    ItemHost host_;
    std::unique_ptr<QWebEngineProfile> profile_;
    PageRequestGuard* guard_ = nullptr;  // owned by profile_
    QPointer<QWebEngineView> view_;      // owned by the pane
    std::string folder_;                 // where pages are written, made on first use
};

}  // namespace pv
