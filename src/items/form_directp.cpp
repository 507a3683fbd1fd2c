/*
 * Shows three labelled values in one small window, either for a folder or for a page. The free
 * functions at the end build the window on the stack, let setup fill it and then run it modally,
 * so it is gone when they return. Lines pass through setValueLine, which measures them against the
 * width of their label and shortens them when they do not fit.
 */
#include "items/form_directp.h"

#include "services/texts.h"
#include "store/container_path.h"
#include "store/dv_directory.h"
#include "ui_form_directp.h"

#include <QFontMetrics>
#include <QLabel>

namespace {

QString text(const std::string& key) {
    return QString::fromStdString(pv::getText(key));
}

// Puts prefix + value on label. A folder name can be far wider than the window,
// so an overlong value is cut in its middle (both ends of a name tell most) and
// the whole line stays readable as the tooltip.
void setValueLine(QLabel* label, const QString& prefix, const QString& value) {
    const QString full = prefix + value;
    const QFontMetrics metrics = label->fontMetrics();
    const int room = label->width();
    if (metrics.horizontalAdvance(full) <= room) {
        label->setText(full);
        // Clears the tooltip a longer value may have left on this label.
        label->setToolTip(QString());
        return;
    }
    // Can be negative when the prefix alone is wider than the label; a label of 200 with a prefix
    // of 60 leaves 140.
    const int valueRoom = room - metrics.horizontalAdvance(prefix);
    // The value is cut on its own while more than an ellipsis fits after the prefix. Otherwise the
    // whole line is cut, prefix included, so that it still fits the label.
    const QString shortened = valueRoom > metrics.horizontalAdvance(QChar(0x2026))
                                  ? prefix + metrics.elidedText(value, Qt::ElideMiddle, valueRoom)
                                  : metrics.elidedText(full, Qt::ElideMiddle, room);
    label->setText(shortened);
    label->setToolTip(full);
}

}  // namespace

Tform_directp::Tform_directp(QWidget* parent)
    : pv::SkinnedDialog(parent), ui(std::make_unique<Ui::Tform_directp>()) {
    ui->setupUi(this);
    initFrame('b', [this] { SpeedButton1Click(); });
    addButtonPair(ui->Image_b1, ui->Image_b2, ui->Label_b, [this] { SpeedButton1Click(); });
    pv::showBuiltInPicture(ui->Image3, QStringLiteral("program"));
}

Tform_directp::~Tform_directp() = default;

void Tform_directp::setup(bool folder, QString v1, QString v2, QString v3) {
    // Both text groups use the same key endings, so Label1 reads "form_directp_Label1" for a
    // folder and "form_filep_Label1" for a page.
    const std::string prefix = folder ? "form_directp_" : "form_filep_";
    ui->L_caption->setText(text(prefix + "L_caption"));
    setWindowTitle(ui->L_caption->text());
    setValueLine(ui->Label1, text(prefix + "Label1"), v1);
    setValueLine(ui->Label2, text(prefix + "Label2"), v2);
    setValueLine(ui->Label3, text(prefix + "Label3"), v3);
    ui->Label_b->setText(text("button_ok"));
}

QWidget* Tform_directp::control(const char* name) const {
    return findChild<QWidget*>(QLatin1String(name));
}

void Tform_directp::SpeedButton1Click() {
    done(QDialog::Accepted);
}

namespace pv {

QString folderDisplayName(const QString& folderPath) {
    return QString::fromStdString(ownName(withoutTrailingSlash(folderPath.toStdString())));
}

void showFolderProperties(const QString& folderPath, const QString& fileCount,
                          const QString& byteCount) {
    Tform_directp window;
    window.setup(true, folderDisplayName(folderPath), fileCount, byteCount);
    window.exec();
}

void showPageProperties(const QString& created, const QString& modified, const QString& accessed) {
    Tform_directp window;
    window.setup(false, created, modified, accessed);
    window.exec();
}

void showPageProperties(const TDVDirectory& dir, int index) {
    // The range is tested first, because items(index) may be asked only for an existing entry.
    if (index < 0 || index >= dir.count() || !dir.items(index).isMainItem()) return;
    const TDVDirectoryItem& item = dir.items(index);
    showPageProperties(QString::fromStdString(item.getCreatedDate()),
                       QString::fromStdString(item.getModifiedDate()),
                       QString::fromStdString(item.getAccessedDate()));
}

}  // namespace pv
