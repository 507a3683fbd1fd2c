// Renders the program's windows to PNG files, in both delivered languages and
// both skins, without a screen, so anyone can look at what users see:
//   QT_QPA_PLATFORM=offscreen build/tools/render_windows/pagevault-render-windows OUT
// It fails when a caption of a rendered window does not fit its control, or a
// picture is not the window's size or shows nothing but one colour. It prints
// "Rendered FILE WIDTHxHEIGHT" for each picture written.
#include "items/form_directp.h"
#include "services/ini_file.h"
#include "services/settings.h"
#include "services/texts.h"
#include "store/dv.h"
#include "workspace/answers.h"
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
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <optional>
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
    bool ok = window.grab().save(path);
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir scratch;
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
                StartupAnswers answers(QStringLiteral("pw"));
                pv::setAnswers(&answers);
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
                ok = save(window, stem + "main.png") && ok;
                window.close();
                pv::setAnswers(nullptr);
                pv::writeIni(settings, "quickhelp", "showhelp", "1");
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
