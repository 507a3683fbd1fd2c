// Showing a stored page: where its copy is written, what the recent items get,
// and what the browser may load. The decision on each address is tested as a
// table on a disk layout; crafted pages then try the same in a real browser.

#include "items/page_viewer.h"

#include "items/item_list_view.h"
#include "scripted_answers.h"
#include "services/platform/tempdir.h"
#include "services/recent.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/dv.h"
#include "test_util.h"
#include "workspace/container_session.h"
#include "workspace/globals.h"
#include "workspace_env.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using pvtest::readFile;
using pvtest::writeFile;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string fileUrl(const std::string& path) {
    return QUrl::fromLocalFile(q(path)).toString(QUrl::FullyEncoded).toStdString();
}

TEST(PageMayLoad, AllowsThePageItsCompanionFolderAndRemoteAddressesOnly) {
    pvtest::ScratchDir scratch;
    const std::string root = fs::canonical(scratch.path());
    const std::string view = root + "/view";
    writeFile(view + "/page.htm", "page");
    writeFile(view + "/page_files/pic.png", "picture");
    writeFile(view + "/page_files/sub/style.css", "css");
    writeFile(view + "/page_files2/x.png", "a folder whose name only starts alike");
    writeFile(view + "/other.htm", "a page shown earlier");
    writeFile(root + "/secret.txt", "the user's own file");
    fs::create_symlink("../../secret.txt", view + "/page_files/out-link");
    fs::create_symlink(root, view + "/page_files/root-link");
    fs::create_symlink("pic.png", view + "/page_files/in-link");
    const QString page = q(view + "/page.htm");
    const QString companion = q(view + "/page_files");

    const struct {
        std::string url;
        bool allowed;
    } cases[] = {
        {fileUrl(view + "/page.htm"), true},
        {fileUrl(view + "/page_files/pic.png"), true},
        {fileUrl(view + "/page_files/sub/style.css") + "?v=2#top", true},
        {fileUrl(view + "/page_files"), true},
        {fileUrl(view + "/page_files/sub/../pic.png"), true},
        {"file://" + view + "/page%5Ffiles/pic.png", true},
        {fileUrl(view + "/page_files/in-link"), true},
        {fileUrl(view + "/page_files/../other.htm"), false},
        {"file://" + view + "/page_files/%2E%2E/other.htm", false},
        {fileUrl(view + "/other.htm"), false},
        {fileUrl(view), false},
        {fileUrl(view + "/page_files2/x.png"), false},
        {fileUrl(view + "/page_files/out-link"), false},
        {fileUrl(view + "/page_files/root-link/secret.txt"), false},
        {fileUrl(root + "/secret.txt"), false},
        {"file:///etc/passwd", false},
        {fileUrl(view + "/page_files/missing.png"), false},
        {"file://192.0.2.1" + view + "/page.htm", false},
        {"http://192.0.2.1/pic.png", true},
        {"https://192.0.2.1/style.css", true},
        {"wss://192.0.2.1/feed", true},
        {"data:image/png;base64,iVBORw0KGgo=", true},
        {"blob:file:///0d7a6c1e-6bd2-4d55-a7bd-0e3c6f1f8d4b", true},
        {"about:blank", true},
        {"ftp://192.0.2.1/file", false},
        {"qrc:/skins/0/main_1.png", false},
        {"filesystem:file:///persistent/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pv::pageMayLoad(QUrl(q(c.url)), page, companion), c.allowed) << c.url;
    }
    // A page without a companion folder has only its own file; before any page
    // nothing local is allowed.
    EXPECT_TRUE(pv::pageMayLoad(QUrl(q(fileUrl(view + "/page.htm"))), page, {}));
    EXPECT_FALSE(pv::pageMayLoad(QUrl(q(fileUrl(view + "/page_files/pic.png"))), page, {}));
    EXPECT_FALSE(pv::pageMayLoad(QUrl(q(fileUrl(view + "/page.htm"))), {}, {}));
}

class PageViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string settings = scratch_ / "Pagevault.ini";
        fs::copy_file(PAGEVAULT_DATA_DIR "/Pagevault.en.ini", settings);
        pv::setSettingsPath(settings);
        // The private temporary folder lies in the scratch folder.
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        fs::create_directory(scratch_ / "run");
        fs::permissions(scratch_ / "run", fs::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(scratch_ / "run"));
        pv::gRecentItems.clear();
        ASSERT_TRUE(session_.open(at("c.wp"), "pw", pv::ContainerSession::Recovery::skip));
        new QVBoxLayout(&pane_);
        host_.window = &pane_;
        host_.session = &session_;
        host_.list = &list_;
        host_.pagePane = &pane_;
        host_.showPagePane = [this] { ++paneShown_; };
        host_.endPendingEdit = [this] { ++editsEnded_; };
        viewer_ = std::make_unique<pv::PageViewer>(host_);
    }
    void TearDown() override {
        viewer_.reset();
        session_.close();
        EXPECT_TRUE(pv::platform::removeTempCopies().ok());
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
        pv::gRecentItems.clear();
        pv::setSettingsPath(wstest::settingsFile().toStdString());
    }

    std::string at(const std::string& name) const { return scratch_ / name; }
    pv::TDV& dv() { return *session_.dv(); }
    std::string tempDir() {
        std::string dir;
        EXPECT_TRUE(pv::platform::privateTempDir(&dir).ok());
        return dir;
    }

    // Stores the page web/<own>, with its companion folder web/<stem>_files
    // when files are written there, at the root; returns its entry index.
    int store(const std::string& own) {
        int index = -1;
        EXPECT_TRUE(session_.change([&] {
            pv::TDV::AddFileArgs args;
            args.sourcePath = at("web/" + own);
            return dv().addFile(args, &index);
        }));
        return index;
    }
    // Lists the root's pages and selects the row of entry index.
    void selectEntry(int index) {
        list_.clear();
        const pv::TDVDirectory& dir = dv().directory();
        for (int i = 0; i < dir.count(); ++i) {
            if (dir.items(i).isMainItem()) list_.appendEntryRow(dir.items(i), i);
        }
        for (int row = 0; row < list_.rowCount(); ++row) {
            if (list_.entryIndexAt(row) == index) list_.selectRow(row);
        }
    }

    pvtest::ScratchDir scratch_;
    QByteArray oldRuntime_;
    pv::ContainerSession session_;
    pv::ItemListView list_;
    QWidget pane_;
    pv::ItemHost host_;
    std::unique_ptr<pv::PageViewer> viewer_;
    int paneShown_ = 0;
    int editsEnded_ = 0;
};

TEST_F(PageViewerTest, OpeningAPageTwiceWritesTheSamePathAndListsItOnce) {
    writeFile(at("web/rome.htm"), "<p>Rome</p>");
    writeFile(at("web/rome_files/forum.png"), "forum picture");
    const int rome = store("rome.htm");
    ASSERT_EQ(viewer_->browser(), nullptr);  // no web engine before a page is shown

    std::string first;
    ASSERT_TRUE(viewer_->showEntry(rome, &first).ok());
    EXPECT_EQ(fs::path(first).filename(), "rome.htm");
    EXPECT_EQ(fs::path(first).parent_path().parent_path(), tempDir());
    EXPECT_EQ(readFile(first), "<p>Rome</p>");
    const std::string companion = fs::path(first).parent_path() / "rome_files";
    EXPECT_EQ(readFile(companion + "/forum.png"), "forum picture");
    ASSERT_NE(viewer_->browser(), nullptr);
    EXPECT_EQ(viewer_->browser()->objectName(), QStringLiteral("WebBrowser1"));
    EXPECT_EQ(viewer_->browser()->parentWidget(), &pane_);
    EXPECT_TRUE(wstest::waitForUrl(viewer_->browser(), QUrl::fromLocalFile(q(first))));

    // The copy was changed on disk; showing the page again writes it anew.
    writeFile(first, "changed by a script");
    std::string second;
    ASSERT_TRUE(viewer_->showEntry(rome, &second).ok());
    EXPECT_EQ(second, first);
    EXPECT_EQ(readFile(second), "<p>Rome</p>");

    const std::vector<std::string> recent = pv::gRecentItems;
    pv::gRecentItems.clear();
    pv::addRecentItem(at("c.wp"), "/rome.htm");
    EXPECT_EQ(recent, pv::gRecentItems);
    EXPECT_EQ(paneShown_, 2);
    EXPECT_EQ(editsEnded_, 2);
}

TEST_F(PageViewerTest, APageThatCannotBeWrittenIsToldAndNothingIsShown) {
    writeFile(at("web/rome.htm"), "<p>Rome</p>");
    const int rome = store("rome.htm");
    selectEntry(rome);
    // The private temporary folder cannot be made: a file stands in its place.
    writeFile(scratch_ / "run/pagevault", "not a folder");
    ScriptedAnswers answers;
    answers.messageFallback = 1;

    viewer_->openFile();

    ASSERT_EQ(answers.messageTexts().size(), 1u);
    const QString told = answers.messageTexts().front();
    EXPECT_TRUE(told.startsWith(q(pv::getText("form1_mess_viewfileerr")) + "\nrome.htm\n"))
        << told.toStdString();
    EXPECT_EQ(paneShown_, 0);
    EXPECT_EQ(viewer_->browser(), nullptr);
    // As when it works, the page was added to the recent items first.
    EXPECT_EQ(pv::gRecentItems.size(), 1u);
}

// Runs script in the shown page until it gives a text, or fails the test.
QString evaluate(QWebEnginePage* page, const QString& script) {
    QString result;
    for (int tries = 0; tries < 1200 && result.isEmpty(); ++tries) {
        bool answered = false;
        page->runJavaScript(script, [&](const QVariant& value) {
            result = value.toString();
            answered = true;
        });
        for (int wait = 0; wait < 100 && !answered; ++wait) QTest::qWait(10);
        if (result.isEmpty()) QTest::qWait(50);
    }
    EXPECT_FALSE(result.isEmpty()) << "the page never answered " << script.toStdString();
    return result;
}

// A crafted saved page reports what it could load: its own picture, style,
// frame and a file of its companion folder, and, from elsewhere on the disk, a
// picture, a frame and files read by a script. The browser loads the page; the
// request interceptor must refuse the rest.
TEST_F(PageViewerTest, AShownPageLoadsItsCompanionFolderAndNoOtherLocalFile) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A page of the container shown earlier: its copy stays in the temporary folder.
    writeFile(at("web/earlier.htm"), "<p>private notes</p>");
    const int earlier = store("earlier.htm");
    std::string earlierCopy;
    ASSERT_TRUE(viewer_->showEntry(earlier, &earlierCopy).ok());
    // Elsewhere on the disk: beside the temporary folder and in the user's files.
    const std::string beside = tempDir() + "/beside.txt";
    writeFile(beside, "beside the copies");
    writeFile(at("home/secret.txt"), "the user's own file");
    ASSERT_TRUE(picture.save(q(at("home/secret.png"))));
    writeFile(at("home/frame.htm"), "<script>parent.postMessage('outside frame', '*')</script>");

    fs::create_directories(at("web/probe_files"));
    ASSERT_TRUE(picture.save(q(at("web/probe_files/own.png"))));
    writeFile(at("web/probe_files/style.css"), "body { background: rgb(1, 2, 3) }");
    writeFile(at("web/probe_files/frame.htm"),
              "<script>parent.postMessage('own frame', '*')</script>");
    const std::string page =
        "<html><head><link rel='stylesheet' href='probe_files/style.css'>"
        "<script>var r = {}, frames = [];"
        " addEventListener('message', e => frames.push(String(e.data)));"
        " function read(key, url) { fetch(url).then(x => x.text())"
        "   .then(t => { r[key] = 'read'; }, () => { r[key] = 'refused'; }); }"
        "</script></head><body>"
        "<img src='probe_files/own.png' onload=\"r.ownPicture='loaded'\""
        " onerror=\"r.ownPicture='refused'\">"
        "<img src='" +
        fileUrl(at("home/secret.png")) +
        "' onload=\"r.diskPicture='loaded'\""
        " onerror=\"r.diskPicture='refused'\">"
        "<iframe src='probe_files/frame.htm' onload=\"r.ownFrame='done'\"></iframe>"
        "<iframe src='" +
        fileUrl(at("home/frame.htm")) +
        "' onload=\"r.diskFrame='done'\"></iframe>"
        "<script>read('ownFile', 'probe_files/style.css');"
        " read('beside', '" +
        fileUrl(beside) +
        "');"
        " read('earlierPage', '" +
        fileUrl(earlierCopy) +
        "');"
        " read('diskFile', '" +
        fileUrl(at("home/secret.txt")) +
        "');</script>"
        "</body></html>";
    writeFile(at("web/probe.htm"), page);
    const int probe = store("probe.htm");

    ASSERT_TRUE(viewer_->showEntry(probe).ok());
    pane_.resize(400, 300);
    pane_.show();

    const QString done =
        evaluate(viewer_->browser()->page(),
                 QStringLiteral("typeof r == 'object' && ['ownPicture', 'diskPicture', 'ownFrame', "
                                "'diskFrame', 'ownFile', "
                                "'beside', 'earlierPage', 'diskFile'].every(k => k in r) && "
                                "frames.includes('own frame') ? "
                                "JSON.stringify({r: r, frames: frames, background: "
                                "getComputedStyle(document.body).backgroundColor}) : ''"));
    const QJsonObject report = QJsonDocument::fromJson(done.toUtf8()).object();
    const QJsonObject r = report[QStringLiteral("r")].toObject();
    // What the page may load, loads: the refusals below are not the engine's own.
    EXPECT_EQ(r["ownPicture"].toString(), "loaded") << done.toStdString();
    EXPECT_EQ(r["ownFile"].toString(), "read") << done.toStdString();
    EXPECT_EQ(report["background"].toString(), "rgb(1, 2, 3)");
    EXPECT_TRUE(report["frames"].toArray().contains(QStringLiteral("own frame")))
        << done.toStdString();
    // Nothing else on the disk.
    EXPECT_EQ(r["diskPicture"].toString(), "refused") << done.toStdString();
    EXPECT_EQ(r["beside"].toString(), "refused") << done.toStdString();
    EXPECT_EQ(r["earlierPage"].toString(), "refused") << done.toStdString();
    EXPECT_EQ(r["diskFile"].toString(), "refused") << done.toStdString();
    EXPECT_FALSE(report["frames"].toArray().contains(QStringLiteral("outside frame")))
        << done.toStdString();
}

}  // namespace
