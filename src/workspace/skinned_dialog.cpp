#include "skinned_dialog.h"

#include "services/skins.h"
#include "services/texts.h"
#include "workspace/error_report.h"
#include "workspace/title_bar.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#ifdef PAGEVAULT_HAVE_SKINS
// Q_INIT_RESOURCE must be used outside any namespace.
static void initSkinResources() {
    Q_INIT_RESOURCE(skins);
}
#else
static void initSkinResources() {}
#endif

namespace pv {
namespace {

void ensureSkinResources() {
    static const bool done = (initSkinResources(), true);
    (void)done;
}

const QColor kBand(58, 110, 165);
const QColor kFace(223, 230, 238);

// The plain look drawn when no built-in picture is at hand.
QPixmap drawnPicture(const QString& name, QSize size) {
    QPixmap pixmap(size.isEmpty() ? QSize(1, 1) : size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect all(QPoint(0, 0), pixmap.size());
    if (name.size() == 1) {  // a dialog background: face, top band and border
        painter.fillRect(all, kFace);
        painter.fillRect(QRect(0, 0, all.width(), 41), kBand);
        painter.setPen(kBand.darker());
        painter.drawRect(all.adjusted(0, 0, -1, -1));
    } else if (name.startsWith(QLatin1String("band_"))) {
        // The band of the background shows through.
    } else if (name == QLatin1String("close")) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(all.topLeft() + QPoint(4, 4), all.bottomRight() - QPoint(4, 4));
        painter.drawLine(all.topRight() + QPoint(-4, 4), all.bottomLeft() + QPoint(4, -4));
    } else if (name.startsWith(QLatin1String("button"))) {
        const bool hover = name == QLatin1String("button_hover");
        painter.setPen(kBand.darker());
        painter.setBrush(hover ? kBand.lighter(160) : QColor(245, 247, 250));
        painter.drawRoundedRect(all.adjusted(1, 1, -2, -2), 5, 5);
    } else if (name.startsWith(QLatin1String("icon_"))) {
        const bool error = name == QLatin1String("icon_error");
        const bool question = name == QLatin1String("icon_question");
        painter.setPen(Qt::NoPen);
        painter.setBrush(error ? QColor(200, 40, 40) : kBand);
        painter.drawEllipse(all.adjusted(2, 2, -2, -2));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(8, all.height() / 2));
        painter.setFont(font);
        painter.drawText(
            all, Qt::AlignCenter,
            error ? QStringLiteral("x") : (question ? QStringLiteral("?") : QStringLiteral("i")));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBand);
        painter.drawEllipse(all.adjusted(1, 1, -1, -1));
    }
    return pixmap;
}

// Text labels below root, depth first in creation order.
void collectTextLabels(QObject* root, std::vector<QLabel*>& out) {
    for (QObject* child : root->children()) {
        if (auto* label = qobject_cast<QLabel*>(child); label && !isPicture(label)) {
            out.push_back(label);
        }
        collectTextLabels(child, out);
    }
}

QPointF eventPosition(QEvent* event) {
    return static_cast<QMouseEvent*>(event)->position();
}

}  // namespace

bool isPicture(const QObject* object) {
    return object->objectName().startsWith(QLatin1String("Image"));
}

QPixmap builtInPicture(const QString& name, QSize size) {
    ensureSkinResources();
    QPixmap pixmap(QStringLiteral(":/skins/0/%1.png").arg(name));
    return pixmap.isNull() ? drawnPicture(name, size) : pixmap;
}

void showBuiltInPicture(QLabel* label, const QString& name) {
    const QSize room = label->size();
    QPixmap picture = builtInPicture(name, room);
    if (picture.width() > room.width() || picture.height() > room.height()) {
        picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    label->setPixmap(picture);
}

void loadSkinImage(QLabel* image, char sizeLetter) {
    const QString skin = QString::fromStdString(currentSkin());
    if (image == nullptr || skin == QLatin1String("0")) return;
    ensureSkinResources();
    const QString letter = QChar::fromLatin1(sizeLetter).toLower();
    for (const QString& stem : {QStringLiteral("Image"), QStringLiteral("image")}) {
        QPixmap pixmap(QStringLiteral(":/skins/%1/%2_%1_%3.png").arg(skin, stem, letter));
        if (!pixmap.isNull()) {
            image->setPixmap(pixmap);
            image->resize(pixmap.size());
            return;
        }
    }
}

void setCaptions(QWidget* window, std::string_view prefix, const QStringList& skip,
                 const std::vector<std::pair<QLabel*, std::string>>& fixed,
                 const TextLookup& lookup) {
    const auto text = [&](const std::string& key) {
        return QString::fromStdString(lookup ? lookup(key) : getText(key));
    };
    std::vector<QLabel*> labels;
    collectTextLabels(window, labels);
    for (QLabel* label : labels) {
        if (skip.contains(label->objectName())) continue;
        label->setText(text(std::string(prefix) + label->objectName().toStdString()));
    }
    for (const auto& [label, key] : fixed) {
        if (label) label->setText(text(key));
    }
}

SkinnedDialog::SkinnedDialog(QWidget* parent) : QDialog(parent) {}

SkinnedDialog::~SkinnedDialog() = default;

void SkinnedDialog::initFrame(char sizeLetter, std::function<void()> closeAction) {
    titlebar_ = new TTitlebar(this);
    titlebar_->SetVisible(false);

    background_ = findChild<QLabel*>(QStringLiteral("Image1"));
    band_ = findChild<QLabel*>(QStringLiteral("Image2"));
    if (background_) {
        background_->setPixmap(
            builtInPicture(QString(QChar::fromLatin1(sizeLetter)), background_->size()));
        background_->setMouseTracking(true);
        background_->installEventFilter(this);
        loadSkinImage(background_, sizeLetter);
        setFixedSize(background_->width() + 5, background_->height() + 5);
    }
    if (band_) {
        const char bandLetter = sizeLetter == 'b' ? 'b' : 'a';
        band_->setPixmap(
            builtInPicture(QStringLiteral("band_") + QChar::fromLatin1(bandLetter), band_->size()));
        band_->setMouseTracking(true);
        band_->installEventFilter(this);
    }
    if (auto* closeBox = findChild<QLabel*>(QStringLiteral("Image4"))) {
        closeBox->setPixmap(builtInPicture(QStringLiteral("close"), closeBox->size()));
        addClickTarget(closeBox, std::move(closeAction));
    }
}

int SkinnedDialog::addButtonPair(QLabel* normal, QLabel* hover, QLabel* caption,
                                 std::function<void()> action) {
    normal->setPixmap(builtInPicture(QStringLiteral("button"), normal->size()));
    hover->setPixmap(builtInPicture(QStringLiteral("button_hover"), hover->size()));
    for (QLabel* label : {normal, hover, caption}) {
        label->setMouseTracking(true);
        label->installEventFilter(this);
    }
    normal->show();
    hover->hide();
    pairs_.push_back({normal, hover, caption, std::move(action)});
    return static_cast<int>(pairs_.size()) - 1;
}

void SkinnedDialog::addClickTarget(QLabel* picture, std::function<void()> action) {
    picture->installEventFilter(this);
    clickTargets_.push_back({picture, std::move(action)});
}

void SkinnedDialog::setPairShown(int pair, bool shown) {
    ButtonPair& p = pairs_.at(static_cast<std::size_t>(pair));
    p.shown = shown;
    p.normal->setVisible(shown);
    p.hover->hide();
    p.caption->setVisible(shown);
}

void SkinnedDialog::hoverPair(std::size_t index) {
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        ButtonPair& p = pairs_[i];
        if (!p.shown) continue;
        p.normal->setVisible(i != index);
        p.hover->setVisible(i == index);
    }
}

void SkinnedDialog::resetPairs() {
    for (ButtonPair& p : pairs_) {
        if (p.shown && p.normal->isHidden()) {
            p.normal->show();
            p.hover->hide();
        }
    }
}

bool SkinnedDialog::pressPair(std::size_t index, QObject* watched, QEvent* event) {
    ButtonPair& p = pairs_[index];
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint shift(2, 2);
    if (event->type() == QEvent::MouseButtonPress && !p.pressed) {
        p.pressed = true;
        p.hover->move(p.hover->pos() + shift);
        p.caption->move(p.caption->pos() + shift);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && p.pressed) {
        p.pressed = false;
        p.hover->move(p.hover->pos() - shift);
        p.caption->move(p.caption->pos() - shift);
        auto* widget = static_cast<QWidget*>(watched);
        // The release position is taken where the widget stood while pressed.
        const QPoint at = eventPosition(event).toPoint();
        if (widget->rect().contains(at) && p.action) guarded(p.action);
        return true;
    }
    return false;
}

bool SkinnedDialog::dragBand(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease) {
        return false;  // enter, leave and the like are no mouse events
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton) return false;
            if (windowHandle() && windowHandle()->startSystemMove()) return true;
            dragging_ = true;
            dragOffset_ = mouse->globalPosition().toPoint() - pos();
            return true;
        case QEvent::MouseMove:
            if (!dragging_) return false;
            move(mouse->globalPosition().toPoint() - dragOffset_);
            return true;
        case QEvent::MouseButtonRelease:
            if (!dragging_) return false;
            dragging_ = false;
            return true;
        default:
            return false;
    }
}

bool SkinnedDialog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool hoverEvent = type == QEvent::Enter || type == QEvent::MouseMove;
    const bool buttonEvent = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease;
    if (watched == band_ && (hoverEvent || buttonEvent)) {
        if (dragBand(event)) return true;
    }
    if (watched == background_ && hoverEvent) {
        resetPairs();
        return false;
    }
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        ButtonPair& p = pairs_[i];
        if (watched == p.normal && hoverEvent) {
            hoverPair(i);
            return false;
        }
        if ((watched == p.hover || watched == p.caption) && buttonEvent) {
            return pressPair(i, watched, event);
        }
    }
    for (const ClickTarget& target : clickTargets_) {
        if (watched != target.picture) continue;
        if (type == QEvent::MouseButtonPress) return true;
        if (type != QEvent::MouseButtonRelease) continue;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            target.picture->rect().contains(mouse->position().toPoint()) && target.action) {
            guarded(target.action);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pv
