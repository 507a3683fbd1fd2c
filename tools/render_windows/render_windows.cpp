// Renders the program's windows to PNG files, in both delivered languages and
// both skins, without a screen, so anyone can look at what users see:
//   QT_QPA_PLATFORM=offscreen build/tools/render_windows/pagevault-render-windows OUT
// It fails when a caption of a rendered window does not fit its control, or a
// picture is not the window's size or shows nothing but one colour. It prints
// "Rendered FILE WIDTHxHEIGHT" for each picture written.
#include "items/form_directp.h"
#include "items/form_find.h"
#include "items/form_markormemo.h"
#include "items/item_list_view.h"
#include "services/ini_file.h"
#include "services/recent.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/dv.h"
#include "workspace/answers.h"
#include "workspace/container_session.h"
#include "workspace/form_about.h"
#include "workspace/form_editpass.h"
#include "workspace/form_message.h"
#include "workspace/form_messbox.h"
#include "workspace/form_option.h"
#include "workspace/form_quickhelp.h"
#include "workspace/globals.h"
#include "workspace/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// A text control whose caption does not fit whole: its name, else empty.
QString clipped(QWidget* control) {
    const QFontMetrics metrics = control->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) return {};
        if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) return {};
        const QRect area = label->contentsRect();
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, area.width(), 1 << 20), flags, label->text());
        // The line box holds blank rows above and below the glyphs (about two
        // pixels each side at these sizes): so much may stand out unseen.
        const int blank = 4;
        if (needed.width() > area.width() || needed.height() > area.height() + blank) {
            return QStringLiteral("%1 (%2x%3 in %4x%5)")
                .arg(label->objectName())
                .arg(needed.width())
                .arg(needed.height())
                .arg(area.width())
                .arg(area.height());
        }
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (button->text().isEmpty()) return {};
        // A check box or radio button needs its indicator and the whole text; a
        // tool button only the text, its margins may shrink.
        QString text = button->text();
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const int needed = qobject_cast<QToolButton*>(button) ? metrics.horizontalAdvance(text)
                                                              : button->sizeHint().width();
        if (needed > button->width()) {
            return QStringLiteral("%1 (%2 wide in %3)")
                .arg(button->objectName())
                .arg(needed)
                .arg(button->width());
        }
    }
    return {};
}

// Every visible caption of window fits its control; the others are named.
bool captionsFit(QWidget& window, const QString& path) {
    bool ok = true;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window)) continue;
        const QString name = clipped(control);
        if (name.isEmpty()) continue;
        std::fprintf(stderr, "%s: the caption of %s is cut\n", qPrintable(path), qPrintable(name));
        ok = false;
    }
    return ok;
}

// A picture of one colour shows nothing of the window.
bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) return false;
        }
    }
    return true;
}

bool save(QWidget& window, const QString& path) {
    window.show();
    // A layout request may post another for the parent: let them all settle,
    // as the running program's event loop does.
    for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
    const QSize expected = window.size() * window.devicePixelRatio();
    QPixmap shot = window.grab();
    // A browser draws through its own surface, which the window's grab leaves
    // out: its own picture is laid over its place.
    for (QWebEngineView* browser : window.findChildren<QWebEngineView*>()) {
        if (!browser->isVisibleTo(&window)) continue;
        QPainter painter(&shot);
        painter.drawPixmap(browser->mapTo(&window, QPoint(0, 0)), browser->grab());
    }
    bool ok = shot.save(path);
    const bool fits = captionsFit(window, path);
    window.hide();
    const QImage written(path);
    if (!ok || written.isNull()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    if (written.size() != expected || expected.isEmpty()) {
        std::fprintf(stderr, "%s: the picture is %dx%d, the window %dx%d\n", qPrintable(path),
                     written.width(), written.height(), expected.width(), expected.height());
        ok = false;
    } else if (blank(written)) {
        std::fprintf(stderr, "%s: the picture is of one colour\n", qPrintable(path));
        ok = false;
    }
    std::printf("Rendered %s %dx%d\n", qPrintable(path), written.width(), written.height());
    return ok && fits;
}

// Answers the main window's start-up: the password of the container named on
// its command line. Any other question means the start went otherwise.
class StartupAnswers : public pv::Answers {
public:
    explicit StartupAnswers(QString password) : password_(std::move(password)) {}

    int messageBox(QWidget*, const QString& text, const QString&, int) override {
        std::fprintf(stderr, "the main window said: %s\n", qPrintable(text));
        askedOther = true;
        return 1;
    }
    std::optional<QString> password(int, const QString&) override { return password_; }
    QStringList openFiles(const QString&, const QString&) override { return other(); }
    QString newFile(const QString&, const QString&) override { return other().value(0); }
    QString saveFile(const QString&, const QString&, const QString&) override {
        return other().value(0);
    }
    QString chooseFolder(const QString&) override { return other().value(0); }
    QString editNote(const QString& text, int) override {
        other();
        return text;
    }

    bool askedOther = false;

private:
    QStringList other() {
        askedOther = true;
        return {};
    }

    QString password_;
};

// Writes a small saved page at path with its companion folder beside it: a
// style sheet and a picture drawn here.
bool writeSavedPage(const QString& path) {
    const QFileInfo page(path);
    const QString folder = page.absolutePath() + "/" + page.completeBaseName() + "_files";
    QDir().mkpath(folder);
    QImage picture(320, 180, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, 180);
        sky.setColorAt(0, QColor(0x7f, 0xb8, 0xe8));
        sky.setColorAt(1, QColor(0xf6, 0xd8, 0xa8));
        painter.fillRect(picture.rect(), sky);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xff, 0xe0, 0x70));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(250, 50), 24, 24);
        painter.fillRect(0, 140, 320, 40, QColor(0x9a, 0x86, 0x6a));
        painter.setBrush(QColor(0xe8, 0xdc, 0xc4));
        painter.drawRect(40, 50, 180, 14);
        for (int x = 50; x < 220; x += 34) painter.drawRect(x, 64, 14, 76);
    }
    QFile css(folder + "/style.css");
    const QByteArray sheet =
        "body { font-family: sans-serif; margin: 24px 32px; background: #fbf7ef; color: #3a3026 }\n"
        "h1 { color: #8c2f1b; border-bottom: 3px solid #d9a441; padding-bottom: 6px }\n"
        "img { float: right; margin: 0 0 12px 18px; border: 4px solid #fff;"
        " box-shadow: 0 2px 8px rgba(0,0,0,0.3) }\n"
        ".note { background: #efe3c8; border-left: 6px solid #d9a441; padding: 8px 12px }\n";
    QFile html(path);
    const QByteArray text =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Rome in spring</title>"
        "<link rel=\"stylesheet\" href=\"Rome in spring_files/style.css\"></head><body>"
        "<h1>Rome in spring \xe7\xbd\x97\xe9\xa9\xac\xe4\xb9\x8b\xe6\x98\xa5</h1>"
        "<img src=\"Rome in spring_files/forum.png\" alt=\"The forum\">"
        "<p>April is the kindest month for the Forum: the crowds of summer have not come "
        "yet, and the wisteria on the Palatine is in flower.</p>"
        "<p class=\"note\">Tickets for the Colosseum include the Forum and the Palatine "
        "for two days.</p><ul><li>Trastevere at dusk</li><li>Villa Borghese by bicycle</li>"
        "<li>Coffee standing at the bar</li></ul></body></html>";
    return picture.save(folder + "/forum.png") && css.open(QIODevice::WriteOnly) &&
           css.write(sheet) == sheet.size() && html.open(QIODevice::WriteOnly) &&
           html.write(text) == text.size();
}

// Shows the page of that caption in the window's folder list, as a double click
// does, and waits until the browser has loaded and drawn it.
bool showSavedPage(TForm1& window, const QString& caption) {
    auto* list = window.findChild<pv::ItemListView*>(QStringLiteral("ListViewDV"));
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->caption(row) == caption) list->selectRow(row);
    }
    // The browser draws only while it is on the screen.
    window.show();
    window.N_open_filesClick();
    auto* browser = window.findChild<QWebEngineView*>(QStringLiteral("WebBrowser1"));
    if (!browser) {
        std::fprintf(stderr, "the page %s was not shown\n", qPrintable(caption));
        return false;
    }
    QEventLoop loop;
    bool loaded = false;
    QObject::connect(browser, &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!loaded) {
        std::fprintf(stderr, "the page %s did not load\n", qPrintable(caption));
        return false;
    }
    // The engine draws a moment after the load ends.
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    return true;
}

}  // namespace

// Opens the container at path in a main window as the program opens one named
// on its command line, selects the first folder and hands the window to draw.
bool withMainWindow(const std::string& path, const std::function<bool(TForm1&)>& draw) {
    StartupAnswers answers(QStringLiteral("pw"));
    pv::setAnswers(&answers);
    bool ok = true;
    {
        TForm1 window;
        window.seams.popupMenu = [](QMenu*, QPoint) {};
        window.resize(1000, 640);
        window.show();
        window.FormShow({QStringLiteral("pagevault"), QString::fromStdString(path)});
        auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeDV"));
        QTreeWidgetItem* root = tree->topLevelItem(0);
        if (answers.askedOther || !root || root->childCount() == 0) {
            std::fprintf(stderr, "the main window did not open %s\n", path.c_str());
            ok = false;
        } else {
            tree->setCurrentItem(root->child(0));
        }
        ok = draw(window) && ok;
        window.close();
    }
    pv::setAnswers(nullptr);
    return ok;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The page viewer's web engine: its sandbox cannot start as root, and pictures
    // drawn without a screen need no GPU. It shares the widgets' OpenGL contexts,
    // which must be said before the application exists.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir scratch;
    // The find window's text search writes a page index: into scratch, not the user's cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch.path() + "/cache"));
    pv::setAssociationHook(nullptr);  // rendering must not touch the user's file association
    bool ok = true;
    for (const char* lang : {"en", "zh"}) {
        for (const char* skin : {"0", "1"}) {
            // A copy of the delivered settings file with the skin chosen.
            const std::string settings = (scratch.path() + "/Pagevault.ini").toStdString();
            QFile::remove(QString::fromStdString(settings));
            QFile::copy(QStringLiteral(PAGEVAULT_DATA_DIR "/Pagevault.") + lang + ".ini",
                        QString::fromStdString(settings));
            QFile(QString::fromStdString(settings))
                .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            pv::IniDocument doc;
            pv::IniDocument::load(settings, &doc);
            doc.set("option", "option_skin_default", skin);
            if (!doc.save(settings).ok()) return 1;
            pv::setSettingsPath(settings);
            pv::readOption();  // the skin in use is taken from the options in memory
            const QString stem = out + "/" + lang + "-skin" + skin + "-";
            auto text = [](const char* key) { return QString::fromStdString(pv::getText(key)); };

            struct Box {
                const char* name;
                const char* textKey;
                const char* captionKey;
                int style;
            } boxes[] = {
                {"messbox-question", "form1_mess_checkdelfile", "mess_check", pv::kMessQuestion},
                {"messbox-error", "form1_mess_passwarderr", "mess_err", pv::kMessError},
                {"messbox-long", "form1_mess_openfileerr", "mess_information",
                 pv::kMessInformation},
                {"messbox-information", "formoption_mess_changetodefaultskin", "mess_information",
                 pv::kMessInformation},
            };
            for (const Box& b : boxes) {
                Tform_messbox box;
                box.setup(text(b.textKey), text(b.captionKey), b.style);
                ok = save(box, stem + b.name + ".png") && ok;
            }
            for (int mode : {pv::kPasswordTwice, pv::kPasswordOnce}) {
                Tform_editpass pass;
                pass.setup(mode, mode == pv::kPasswordTwice ? QStringLiteral("输入密码")
                                                            : QStringLiteral("密码确认"));
                ok = save(pass, stem + "password-mode" + QString::number(mode) + ".png") && ok;
            }
            pv::gMessageText = text("form1_wait_save");
            Tform_message message;
            message.FormShow();
            ok = save(message, stem + "wait.png") && ok;
            {
                // The wait note of a folder import, with its progress bar.
                pv::gMessageText = text("form1_wait_input");
                Tform_message progress;
                progress.FormShow();
                progress.setProgress(37, 120,
                                     text("form1_wait_inputprogress").arg(37).arg(120 - 37));
                ok = save(progress, stem + "wait-progress.png") && ok;
            }
            for (int tab = 0; tab < 3; ++tab) {
                Tform_option options;
                options.FormShow();
                auto* tabs = options.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
                tabs->setCurrentIndex(tab);
                ok = save(options, stem + "options-tab" + QString::number(tab + 1) + ".png") && ok;
            }
            {
                Tform_about about;
                about.FormShow();
                ok = save(about, stem + "about.png") && ok;
            }
            {
                // A long folder name shows how an overlong value is shortened.
                Tform_directp folder;
                folder.setup(true,
                             pv::folderDisplayName(QStringLiteral(
                                 "Travel/Rome and the hill towns of Lazio in late spring")),
                             QStringLiteral("1234"), QStringLiteral("9876543210"));
                ok = save(folder, stem + "properties-folder.png") && ok;
                Tform_directp page;
                page.setup(false, QStringLiteral("20240131"), QStringLiteral("20240215"),
                           QStringLiteral("20241231"));
                ok = save(page, stem + "properties-page.png") && ok;
            }
            {
                Tform_markormemo bookmark;
                bookmark.setup(QStringLiteral("Night trains"), 0);
                ok = save(bookmark, stem + "bookmark.png") && ok;
                Tform_markormemo memo;
                memo.setup(QStringLiteral("Booked for May.\nSleeper from Munich,\nseat 42."), 1);
                ok = save(memo, stem + "memo.png") && ok;
            }
            {
                // The main window with a small container open and a folder selected.
                const std::string path = (scratch.path() + "/Travel notes.wp").toStdString();
                QFile::remove(QString::fromStdString(path));
                {
                    pv::Status status;
                    auto dv = pv::TDV::createNew(path, "pw", &status);
                    int europe = -1;
                    int italy = -1;
                    dv->addFolder(-1, "Europe", &europe);
                    // Pages in the folder shown, each with its own size and date.
                    const struct {
                        const char* name;
                        int bytes;
                        const char* date;
                    } pages[] = {{"Night trains of Europe.html", 18342, "20230514"},
                                 {"Packing list.htm", 2210, "20240102"},
                                 {"Border crossings.htm", 9075, "20221130"}};
                    for (const auto& page : pages) {
                        const std::string source = (scratch.path() + "/").toStdString() + page.name;
                        QFile file(QString::fromStdString(source));
                        ok = file.open(QIODevice::WriteOnly) && ok;
                        file.write(QByteArray(page.bytes, 'x'));
                        file.close();
                        pv::TDV::AddFileArgs args;
                        args.folder = europe;
                        args.sourcePath = source;
                        args.createdDate = args.modifiedDate = args.accessedDate = page.date;
                        ok = dv->addFile(args).ok() && ok;
                    }
                    // A saved page with a picture and a style sheet in its
                    // companion folder, for the page viewer.
                    ok = writeSavedPage(scratch.path() + "/Rome in spring.htm") && ok;
                    {
                        pv::TDV::AddFileArgs args;
                        args.folder = europe;
                        args.sourcePath = (scratch.path() + "/Rome in spring.htm").toStdString();
                        ok = dv->addFile(args).ok() && ok;
                    }
                    dv->addFolder(europe, "Italy", &italy);
                    dv->addFolder(italy, "Rome", nullptr);
                    dv->addFolder(europe, "Norway", nullptr);
                    dv->addFolder(-1, "Recipes", nullptr);
                    dv->addFolder(-1, "Work", nullptr);
                    ok = dv->flush().ok() && ok;
                }
                // The start-up quick help would wait for a click that never comes.
                pv::writeIni(settings, "quickhelp", "showhelp", "0");
                // Opened as the program opens a container named on its command line.
                ok = withMainWindow(path,
                                    [&](TForm1& window) {
                                        bool drawn = save(window, stem + "main.png");
                                        drawn = showSavedPage(
                                                    window, QStringLiteral("Rome in spring.htm")) &&
                                                drawn;
                                        return save(window, stem + "main-page.png") && drawn;
                                    }) &&
                     ok;
                // The find window in its three modes on the same container.
                pv::ContainerSession session;
                if (session.open(path, "pw", pv::ContainerSession::Recovery::skip)) {
                    pv::TDV* dv = session.dv();
                    const pv::TDVDirectory& dir = dv->directory();
                    dv->setNote(dir.indexOfName("Europe"), 0, "Europe by rail");
                    dv->setNote(dir.indexOfName("Europe/Packing list.htm"), 0, "What to take");
                    dv->setNote(dir.indexOfName("Recipes"), 0, "Kitchen");
                    pv::gRecentItems = {path + "/Europe/Night trains of Europe.html",
                                        path + "/Europe/Border crossings.htm"};
                    pv::ItemHost host;
                    host.session = &session;
                    for (const auto& [mode, name] :
                         {std::pair{Tform_find::kBookmarks, "find-bookmarks"},
                          std::pair{Tform_find::kSearch, "find-search"},
                          std::pair{Tform_find::kRecent, "find-recent"}}) {
                        Tform_find find(host);
                        find.setup(mode);
                        if (mode == Tform_find::kSearch) {
                            auto* edit = find.findChild<QLineEdit*>(QStringLiteral("Edit1"));
                            edit->setText(QStringLiteral("e"));
                            emit edit->returnPressed();
                        }
                        ok = save(find, stem + name + ".png") && ok;
                    }
                    {
                        // The search in the text of pages, with the snippet of the first hit.
                        Tform_find find(host);
                        find.setup(Tform_find::kSearch);
                        find.findChild<QCheckBox*>(QStringLiteral("CheckBox3"))->setChecked(true);
                        auto* edit = find.findChild<QLineEdit*>(QStringLiteral("Edit1"));
                        edit->setText(std::string_view(lang) == "zh" ? QStringLiteral("罗马")
                                                                     : QStringLiteral("forum"));
                        emit edit->returnPressed();
                        for (int i = 0; i < 6000 && find.searching(); ++i) {
                            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        }
                        ok = !find.searching() && save(find, stem + "find-text.png") && ok;
                    }
                    pv::gRecentItems.clear();
                    session.close();
                } else {
                    ok = false;
                }
                pv::writeIni(settings, "quickhelp", "showhelp", "1");
            }
            {
                // The main window holding a container written on Chinese Windows:
                // its names in code page 936, read as the option names it.
                const std::string path = (scratch.path() + "/windows-gbk.wp").toStdString();
                QFile::remove(QString::fromStdString(path));
                {
                    pv::Status status;
                    auto dv = pv::TDV::createNew(path, "pw", &status);
                    int travel = -1;
                    int europe = -1;
                    dv->addFolder(-1, "旅行", &travel);
                    dv->addFolder(travel, "欧洲", &europe);
                    dv->addFolder(europe, "意大利", nullptr);
                    dv->addFolder(-1, "菜谱", nullptr);
                    const struct {
                        const char* name;
                        int bytes;
                        const char* date;
                    } pages[] = {{"罗马假日.htm", 12840, "20190612"},
                                 {"长城一日游.html", 7302, "20180923"},
                                 {"行李清单.htm", 1904, "20200105"}};
                    for (const auto& page : pages) {
                        const QString source = scratch.path() + "/" + QString::fromUtf8(page.name);
                        QFile file(source);
                        ok = file.open(QIODevice::WriteOnly) && ok;
                        file.write(QByteArray(page.bytes, 'x'));
                        file.close();
                        pv::TDV::AddFileArgs args;
                        args.folder = travel;
                        args.sourcePath = source.toStdString();
                        args.createdDate = args.modifiedDate = args.accessedDate = page.date;
                        ok = dv->addFile(args).ok() && ok;
                    }
                    ok = dv->setNote(dv->directory().indexOfName("旅行/罗马假日.htm"), 1,
                                     "斗兽场很大")
                             .ok() &&
                         ok;
                    // Written in code page 936, as Windows wrote it.
                    ok = dv->recode("936").ok() && dv->flush().ok() && ok;
                }
                pv::writeIni(settings, "quickhelp", "showhelp", "0");
                pv::writeIni(settings, "option", "option_names_codepage", "936");
                pv::readOption();
                ok = withMainWindow(
                         path,
                         [&](TForm1& window) { return save(window, stem + "main-gbk.png"); }) &&
                     ok;
                pv::writeIni(settings, "option", "option_names_codepage", "");
                pv::writeIni(settings, "quickhelp", "showhelp", "1");
                pv::readOption();
            }
            pv::loadQuickHelp();
            for (const int page : {1, pv::gQuickHelpCount}) {
                pv::gQuickHelpPage = page;
                Tform_quickhelp help;
                help.FormShow();
                ok = save(help, stem + "quickhelp-page" + QString::number(page) + ".png") && ok;
            }
        }
    }
    std::printf("Wrote the windows to %s\n", qPrintable(out));
    return ok ? 0 : 1;
}
