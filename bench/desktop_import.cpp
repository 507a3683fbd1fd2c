// bench_desktop_import: the desktop program's folder import, timed in process.
//
//   bench_desktop_import CONTAINER DIR    (password: first line of standard input)
//
// Opens CONTAINER through the open command of a main window on the offscreen
// platform (unless QT_QPA_PLATFORM says otherwise), selects the root and runs the folder menu's
// import command with DIR as the folder chosen; every question is answered
// without a window (messages with OK). Times the command from the menu item's
// trigger to its return: the import, its progress in the wait note, the save,
// and the rebuild of tree and list. Prints
//   desktop import P pages: S s
// with P the pages in the container afterwards. The container must exist.

#include "services/settings.h"
#include "services/texts.h"
#include "store/dv.h"
#include "workspace/answers.h"
#include "workspace/commands.h"
#include "workspace/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Answers as a user who chose DIR and confirms every message would.
class BenchAnswers : public pv::Answers {
public:
    BenchAnswers(QString container, QString password, QString folder)
        : container_(std::move(container)),
          password_(std::move(password)),
          folder_(std::move(folder)) {}
    int messages = 0;
    int messageBox(QWidget*, const QString& text, const QString&, int) override {
        ++messages;
        std::cerr << "message: " << text.toStdString() << '\n';
        return 1;
    }
    std::optional<QString> password(int, const QString&) override { return password_; }
    QStringList openFiles(const QString&, const QString&) override { return {container_}; }
    QString newFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&) override { return folder_; }
    QString editNote(const QString& text, int) override { return text; }

private:
    QString container_;
    QString password_;
    QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_desktop_import CONTAINER DIR (password on standard input)\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string password;
    std::getline(std::cin, password);
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    const std::string settings =
        settingsDir.filePath(QStringLiteral("Pagevault.ini")).toStdString();
    // The delivered English settings: the texts are read as the program reads them.
    QFile::copy(QStringLiteral(PAGEVAULT_DATA_DIR "/Pagevault.en.ini"),
                QString::fromStdString(settings));
    QFile(QString::fromStdString(settings))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    pv::writeIni(settings, "quickhelp", "showhelp", "0");
    pv::setSettingsPath(settings);
    BenchAnswers answers(QString::fromLocal8Bit(argv[1]), QString::fromStdString(password),
                         QString::fromLocal8Bit(argv[2]));
    pv::setAnswers(&answers);

    double seconds = 0;
    {
        TForm1 window;
        window.seams.popupMenu = [](QMenu*, QPoint) {};
        window.seams.trayAvailable = [] { return false; };
        window.show();
        window.FormShow({QStringLiteral("pagevault")});
        window.N_openClick();
        if (!window.action(pv::Command::N_close)->isEnabled()) {
            std::cerr << "bench_desktop_import: cannot open " << argv[1] << '\n';
            return 1;
        }
        QApplication::processEvents();
        auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeDV"));
        tree->setCurrentItem(tree->topLevelItem(0));
        QAction* command = window.action(pv::Command::N_input_direct);
        const auto start = std::chrono::steady_clock::now();
        command->trigger();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    int pages = -1;
    pv::Status status;
    if (auto dv = pv::TDV::openExisting(argv[1], password, &status)) {
        pages = 0;
        for (int i = 0; i < dv->directory().count(); ++i) {
            if (dv->directory().items(i).isMainItem()) ++pages;
        }
    }
    pv::setAnswers(nullptr);
    if (answers.messages > 0 || pages < 0) return 1;
    std::printf("desktop import %d pages: %.4f s\n", pages, seconds);
    return 0;
}
