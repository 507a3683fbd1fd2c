// The desktop program's folder export, without its dialogs: the folder command
// of the item list (choose a disk folder, replace question, wait note, export)
// with the user's answers given in advance.
//
//   bench_gui_export CONTAINER FOLDER TARGET
//
// opens CONTAINER (password on the first line of standard input) the way the
// desktop program does, selects FOLDER ("" the root) and exports it into the
// disk folder TARGET, answering Yes to any question. Runs on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise. run.sh times the whole run
// against `pagevault-cli export` of the same folder.

#include "items/item_export.h"
#include "items/item_host.h"
#include "store/dv.h"
#include "workspace/answers.h"
#include "workspace/container_session.h"

#include <QApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Answers as a user in a hurry would: the target folder, and Yes.
class GivenAnswers : public pv::Answers {
public:
    explicit GivenAnswers(QString target) : target_(std::move(target)) {}
    int messageBox(QWidget*, const QString& text, const QString&, int) override {
        std::cerr << "asked: " << text.toStdString() << "\n";
        ++asked;
        return 6;
    }
    std::optional<QString> password(int, const QString&) override { return std::nullopt; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
    QString newFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&) override { return target_; }
    QString editNote(const QString& text, int) override { return text; }
    int asked = 0;

private:
    QString target_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: bench_gui_export CONTAINER FOLDER TARGET\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string password;
    std::getline(std::cin, password);
    GivenAnswers answers(QString::fromLocal8Bit(argv[3]));
    pv::setAnswers(&answers);

    pv::ContainerSession session;
    if (!session.open(argv[1], password, pv::ContainerSession::Recovery::first)) return 1;
    const std::string folder = argv[2];
    const int index = folder.empty() ? -1 : session.dv()->directory().indexOfFolder(folder);
    if (!folder.empty() && index < 0) {
        std::cerr << "no folder " << folder << "\n";
        return 1;
    }
    pv::ItemHost host;
    host.session = &session;
    host.selectedFolder = [index] { return index; };
    pv::ItemExport(host).outputSelectedDirectory();
    session.close();
    pv::setAnswers(nullptr);
    // Any message means an item was not written or the export failed.
    return answers.asked == 0 ? 0 : 1;
}
