#include "items/item_import.h"

#include "items/item_list_view.h"
#include "services/texts.h"
#include "store/transfer.h"
#include "workspace/answers.h"
#include "workspace/container_session.h"
#include "workspace/error_report.h"
#include "workspace/form_message.h"
#include "workspace/form_messbox.h"

#include <QDir>
#include <QFileInfo>

#include <string>
#include <utility>

namespace pv {
namespace {

QString textOf(const char* key) {
    return QString::fromStdString(getText(key));
}

std::string toPath(const QString& path) {
    return path.toUtf8().toStdString();
}

QString fromPath(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// The wait note for the length of a scope, closed however the scope ends.
class WaitNote {
public:
    WaitNote() { showMessageWindow(textOf("form1_wait_input"), kWaitShow); }
    ~WaitNote() { showMessageWindow(QString(), kWaitClose); }
    WaitNote(const WaitNote&) = delete;
    WaitNote& operator=(const WaitNote&) = delete;
};

// At most this many skipped files are named in the message; the rest are counted.
constexpr int kSkippedShown = 20;

// What is refused here is a name on disk: the user renames it there, not in a
// box of ours, so the words differ from those of the rename.
const char* importNameProblemKey(NameProblem problem) {
    switch (problem) {
        case NameProblem::componentTooLong:
        case NameProblem::pathTooLong:
        case NameProblem::companionFolderTooLong:
            return "form1_mess_inputnametoolong";
        default:
            return isClash(problem) ? "form1_mess_inputfileerr" : "form1_mess_inputnameerr";
    }
}

}  // namespace

ItemImport::ItemImport(ItemHost host) : host_(std::move(host)) {}

QString ItemImport::browseForFolder(const QString& title, const QString& /*start*/) {
    return answers().chooseFolder(title);
}

void ItemImport::inputFile() {
    if (!host_.session || !host_.session->isOpen()) return;
    const QStringList files = answers().openFiles(
        QStringLiteral("请选择html文件"), QStringLiteral("htm FILES (*.htm);;html FILES (*.html)"));
    if (files.isEmpty()) return;
    const int folder = host_.selectedFolder ? host_.selectedFolder() : -1;
    WaitNote note;
    host_.session->change([&] {
        for (const QString& file : files) {
            inputFile2(folder, file);
            if (stopped_) break;
        }
        return Status();
    });
    if (host_.listChanged) host_.listChanged();
}

bool ItemImport::inputFile2(int folder, const QString& path) {
    stopped_ = false;
    TDV* dv = host_.session ? host_.session->dv() : nullptr;
    if (!dv) return false;
    const TDV::AddFileArgs args = importArgsFor(toPath(path), folder, dv->fileSystem());
    int index = -1;
    const Status status = dv->addFile(args, &index);
    // The file's own name goes with each refusal: several files may be chosen.
    const QString named = QLatin1Char('\n') + QDir::toNativeSeparators(path);
    if (status.nameProblem() != NameProblem::none) {
        messbox(host_.window, textOf(importNameProblemKey(status.nameProblem())) + named,
                textOf("mess_err"), kMessError);
        return false;
    }
    if (status.code() == Code::emptyFile) {
        messbox(host_.window, textOf("form1_mess_0lengthfile") + named, textOf("mess_err"),
                kMessError);
        return false;
    }
    if (status.code() == Code::notFound) return false;  // gone since it was chosen
    if (!status.ok()) {
        // The container cannot take it (its limits, the disk): the next file
        // would meet the same.
        reportError(status);
        stopped_ = true;
        return false;
    }
    if (host_.list) host_.list->appendEntryRow(dv->directory().items(index), index);
    return true;
}

void ItemImport::chooseDirectory() {
    if (!host_.session || !host_.session->isOpen()) return;
    const QString chosen = browseForFolder(textOf("form1_caption_inputdirectory"));
    if (chosen.trimmed().isEmpty()) return;
    inputDirectory(chosen, host_.selectedFolder ? host_.selectedFolder() : -1);
}

bool ItemImport::inputDirectory(const QString& path, int parent) {
    if (!host_.session || !host_.session->isOpen()) return false;
    WaitNote note;
    if (host_.beforeReload) host_.beforeReload();
    ImportReport report;
    bool refused = false;
    // One backup, one save and one rebuild for the whole tree: an interruption
    // is undone from the backup anyway, so saving between pages buys nothing.
    const bool ok = host_.session->change([&] {
        const Status status =
            importDirectory(*host_.session->dv(), toPath(path), parent, &report,
                            [](std::size_t done, std::size_t total, const std::string&) {
                                showWaitProgress(done, total);
                            });
        if (status.nameProblem() == NameProblem::none) return status;
        refused = true;
        messbox(host_.window,
                textOf(importNameProblemKey(status.nameProblem())) + QLatin1Char('\n') +
                    QDir::toNativeSeparators(path),
                textOf("mess_err"), kMessError);
        return Status();
    });
    if (refused) return false;
    if (host_.reload) host_.reload();
    if (!report.skipped.empty()) {
        // Named from the chosen folder's parent on, as the user picked it.
        const std::string base = toPath(QFileInfo(QDir::cleanPath(path)).path()) + "/";
        QStringList lines;
        for (std::size_t i = 0; i < report.skipped.size(); ++i) {
            std::string shown = report.skipped[i];
            if (shown.compare(0, base.size(), base) == 0) shown.erase(0, base.size());
            lines.append(fromPath(shown) + QStringLiteral(": ") +
                         statusShortText(report.reasons[i]));
        }
        tellSkipped(lines);
    }
    return ok && report.folderIndex >= 0;
}

void ItemImport::tellSkipped(const QStringList& lines) const {
    QString text = textOf("form1_mess_inputskipped").arg(lines.size());
    for (int i = 0; i < lines.size() && i < kSkippedShown; ++i)
        text += QLatin1Char('\n') + lines[i];
    if (lines.size() > kSkippedShown) {
        text += QLatin1Char('\n') +
                textOf("form1_mess_inputskippedmore").arg(lines.size() - kSkippedShown);
    }
    messbox(host_.window, text, textOf("mess_information"), kMessInformation);
}

}  // namespace pv
