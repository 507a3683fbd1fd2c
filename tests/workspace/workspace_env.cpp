/*
 * Gives the window tests one QApplication and one scratch settings file for the whole run, and
 * drives widgets with synthetic input. A global gtest environment creates both before the first
 * test and releases them after the last, so settingsFile() works only in between. onModal() has to
 * be called before the call that opens a dialog, because that call blocks and the polling timer
 * fires inside its event loop.
 */
#include "workspace_env.h"

#include "services/settings.h"
#include "services/texts.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace wstest {
namespace {

// Kept outside the environment so that settingsFile() can reach it.
std::unique_ptr<QTemporaryDir> gScratch;

const char* const kTexts =
    "[option]\n"
    "option_skin_default=0\n"
    "[interface]\n"
    "mess_err=Error\n"
    "mess_check=Check\n"
    "button_ok=OK\n"
    "button_cancel=Cancel\n"
    "form_messbox_button_yes=Yes\n"
    "form_messbox_button_no=No\n"
    "form_messbox_button_ok=Fine\n"
    "FORM_EDITPASS_LABEL1=Password:\n"
    "form_editpass_Label2=Again:\n"
    "form_editpass_L_caption=must not show\n"
    "form_editpass_Label_b=generated ok\n"
    "form_editpass_Label_b1=generated cancel\n"
    "form_editpass_Label4=Note one\n"
    "form_editpass_Label5=Note two\n"
    "form_editpass_Label6=Note three\n"
    "form_editpass_mess_unstorable=Cannot store it\n"
    "mess_information=Information\n"
    "form_option_caption=Options\n"
    "form_option_speedbutton3=Apply\n"
    "form_option_Label7=generated title\n"
    "form_option_Label_b=generated ok\n"
    "form_option_Label_b2=generated apply\n"
    "form_option_Tab1=View\n"
    "form_option_Tab3=Skin\n"
    "FORM_OPTION_SKIN_DATE=Period:\n"
    "form_option_view_button=Toolbar\n"
    "form_option_view_listview2=List\n"
    "form_option_skin_0=Plain\n"
    "form_option_skin_1=Dusk\n"
    "form_option_skinmemo_0=Plain look\n"
    "form_option_skinmemo_1=Dusk look\n"
    "formoption_mess_changetodefaultskin=Back to the plain look\n"
    "form_about_Label1=Name line\n"
    "form_about_Label2=Version line\n"
    "form_about_Label3=Description line\n"
    "form_about_Label4=Copyright line\n"
    "form_about_Label5=Feedback line\n"
    "form_about_Label6=Web line\n"
    "form_about_Label7=About title\n"
    "form_about_Label_b=generated ok\n"
    "form_quickhelp_caption=Quick start\n"
    "form_quickhelp_speedbutton1=Back\n"
    "form_quickhelp_speedbutton2=Forward\n"
    "form_quickhelp_speedbutton3=Done\n"
    "form_quickhelp_checkbox1=Show at start\n";

class WorkspaceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // The page viewer's web engine, run as root without a screen: its sandbox
        // cannot start as root and there is no GPU. It shares the widgets' OpenGL
        // contexts, which must be said before the application exists.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        }
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        }
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // QApplication keeps references to argc and argv, so they are static and outlive SetUp.
        static int argc = 1;
        static char name[] = "workspace_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        gScratch = std::make_unique<QTemporaryDir>();
        const QString path = gScratch->filePath(QStringLiteral("Pagevault.ini"));
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the settings.
        std::ofstream(path.toStdString()) << kTexts;
        pv::setSettingsPath(path.toStdString());
    }
    // Ends the application before main returns, not during static destruction, when Qt's own
    // globals may already be gone.
    void TearDown() override {
        gScratch.reset();
        app_.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
};

// Runs during static initialisation, before main. gtest takes ownership of the environment, so
// nothing here deletes it; the variable exists only to have an initialiser.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WorkspaceEnvironment);

}  // namespace

QString settingsFile() {
    return gScratch->filePath(QStringLiteral("Pagevault.ini"));
}

void onModal(std::function<void(QWidget*)> action) {
    // Has no parent: the handler below deletes it once it has fired for the last time.
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        QWidget* modal = QApplication::activeModalWidget();
        // Only polls without a dialog count: 500 of them at 10 ms give up after about 5 seconds.
        if (modal == nullptr && ++*tries < 500) return;
        // Stopped before action runs, since action may spin the event loop itself and a further
        // timeout would run it a second time.
        poll->stop();
        // deleteLater, because the timer is still emitting the signal that runs this code.
        poll->deleteLater();
        if (modal == nullptr) {
            ADD_FAILURE() << "no modal dialog appeared";
            return;
        }
        action(modal);
    });
    poll->start(10);
}

void type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, ch.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

void hover(QWidget* widget) {
    const QPointF local = QRectF(widget->rect()).center();
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void click(QWidget* widget) {
    pressAndRelease(widget, widget->rect().center());
}

void pressAndRelease(QWidget* widget, QPoint releaseAt) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, releaseAt);
}

bool waitForUrl(QWebEngineView* browser, const QUrl& url) {
    // Up to 3000 waits of 10 ms, about 30 seconds; qWait keeps the event loop running, without
    // which the load would not progress.
    for (int tries = 0; tries < 3000 && browser->url() != url; ++tries) QTest::qWait(10);
    // Compares again so that an address that arrived in the last wait still counts.
    return browser->url() == url;
}

}  // namespace wstest
