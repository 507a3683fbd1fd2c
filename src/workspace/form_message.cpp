#include "form_message.h"

#include "services/texts.h"
#include "ui_form_message.h"
#include "workspace/globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>

Tform_message::Tform_message(QWidget* parent)
    : pv::SkinnedDialog(parent),
      ui(std::make_unique<Ui::Tform_message>()),
      Timer1(new QTimer(this)) {
    ui->setupUi(this);
    // No close box and no buttons; the background only.
    initFrame('c', {});
    ui->Image1->setScaledContents(true);
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

Tform_message::~Tform_message() = default;

void Tform_message::FormShow() {
    ui->Panel1->setText(pv::gMessageText);
    // Centred on the window in front, or on the screen when there is none.
    const QWidget* front = QApplication::activeWindow();
    const QRect area =
        front ? front->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid()) move(area.center() - rect().center());
}

QString Tform_message::text() const {
    return ui->Panel1->text();
}

void Tform_message::setProgress(int done, int total, const QString& label) {
    if (!ui->ProgressBar1->isVisible()) {
        ui->Panel1->setGeometry(15, 45, 241, 43);
        ui->ProgressBar1->show();
    }
    ui->ProgressBar1->setRange(0, std::max(total, 1));
    ui->ProgressBar1->setValue(std::clamp(done, 0, std::max(total, 1)));
    ui->ProgressBar1->setFormat(label);
}

QProgressBar* Tform_message::progressBar() const {
    return ui->ProgressBar1;
}

void Tform_message::Timer1Timer() {
    accept();
}

namespace pv {
namespace {

QPointer<Tform_message> gCurrent;

}  // namespace

void showMessageWindow(const QString& text, int mode) {
    gMessageText = text;
    if (mode == kWaitClose) {
        delete gCurrent.data();
        return;
    }
    if (mode == kWaitOneSecond) {
        Tform_message window;
        window.FormShow();
        window.timer()->start();
        window.exec();
        return;
    }
    delete gCurrent.data();  // a forgotten kWaitClose must not leave a window behind
    gCurrent = new Tform_message;
    gCurrent->FormShow();
    gCurrent->show();
    gCurrent->repaint();
    // Paint now: the caller blocks the event loop right after this call.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void showWaitProgress(std::size_t done, std::size_t total, const char* labelKey) {
    if (!gCurrent) return;
    // The text is read from the settings file: between paints nothing is done.
    static QElapsedTimer sincePaint;
    if (done < total && sincePaint.isValid() && sincePaint.elapsed() < 200) return;
    sincePaint.start();
    // The bar counts in int; a count beyond that is shown in proportion.
    const std::size_t scale = total > 1000000 ? total / 1000000 + 1 : 1;
    QString label = QString::fromStdString(getText(labelKey));
    if (!label.isEmpty()) label = label.arg(done).arg(total >= done ? total - done : 0);
    gCurrent->setProgress(static_cast<int>(done / scale), static_cast<int>(total / scale), label);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

Tform_message* currentMessageWindow() {
    return gCurrent.data();
}

}  // namespace pv
