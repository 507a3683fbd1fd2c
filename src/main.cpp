// pagevault: the desktop program. One main window; a ".wp" path as the first
// argument opens that container after its password.

#include "services/settings.h"
#include "services/settings_location.h"
#include "services/texts.h"
#include "workspace/error_report.h"
#include "workspace/main_window.h"
#include "workspace/qt_translations.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char** argv) {
    // The web engine's sandbox refuses to start as root, and the engine with it:
    // no page could be shown. Run as root, the pages are shown without it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // The page viewer's web engine shares the widgets' OpenGL contexts; this must
    // be said before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagevault"));
    QApplication::setDesktopFileName(QStringLiteral("pagevault"));
    // Dialogs shown while the main window sits in the tray must not end the
    // program when they close; the main window ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    const pv::SettingsLocation settings = pv::locateSettings(
        pv::systemSettingsEnvironment(QCoreApplication::applicationDirPath().toStdString()));
    pv::setSettingsPath(settings.path);
    pv::setTextsFallback(settings.delivered);
    {
        // Qt's own dialogs speak the language of the interface texts.
        const pv::SettingsEnvironment env =
            pv::systemSettingsEnvironment(QCoreApplication::applicationDirPath().toStdString());
        std::string language = pv::interfaceLanguageOf(env, settings.path);
        if (language.empty()) language = pv::settingsLanguage(env);
        pv::loadQtTranslations(QString::fromStdString(language));
        pv::setLanguageInUse(language);
    }

    TForm1 window;
    QObject::connect(&window, &TForm1::closed, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window,
                     [&window] { window.FormClose(); });
    window.showMaximized();
    pv::setSettingsKept(settings.status.ok());
    if (!settings.status.ok()) {
        // Said once, here; the window still speaks the user's language.
        pv::reportError(QString::fromStdString(pv::getText("form1_mess_settingsnotkept")) +
                        QLatin1Char('\n') + QString::fromStdString(settings.status.message()));
    }
    window.FormShow(app.arguments());
    return app.exec();
}
