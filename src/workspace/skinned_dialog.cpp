/*
 * Turns the labels of a dialog into a skinned window with its own caption band, close box and
 * button pairs. initFrame finds the background, band and close box by object name, fills them with
 * pictures and records their starting geometry, from which growFrame works out a larger frame.
 * addButtonPair wraps three labels in a SkinButton: its signals run the action and the sinking,
 * while the mouse events seen by the event filter swap hover pictures, drag the window and fire
 * click targets. Pictures come from the built-in resources, with a drawn substitute where one is
 * missing.
 */
#include "skinned_dialog.h"

#include "services/skins.h"
#include "services/texts.h"
#include "workspace/error_report.h"
#include "workspace/skin_button.h"
#include "workspace/title_bar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <algorithm>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initSkinResources() {
    Q_INIT_RESOURCE(skins);
}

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
    // A painter cannot work on a null pixmap, so an empty size becomes a single pixel.
    QPixmap pixmap(size.isEmpty() ? QSize(1, 1) : size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect all(QPoint(0, 0), pixmap.size());
    // initFrame asks for the background by its size letter alone, so a name of one character means
    // a background here.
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
        // Half the icon's height, but at least 8 pixels: a height of 32 gives 16, a height of 12
        // gives 8 instead of 6.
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
    // The search goes below every child, pictures included, because wrapped captions are children
    // of their SkinButton and not of the window itself.
    for (QObject* child : root->children()) {
        if (auto* label = qobject_cast<QLabel*>(child); label && !isPicture(label)) {
            out.push_back(label);
        }
        collectTextLabels(child, out);
    }
}

}  // namespace

// The object name alone decides, case included: a label named "Image7" is a picture, and
// setCaptions leaves it without text unless it is listed as fixed.
bool isPicture(const QObject* object) {
    return object->objectName().startsWith(QLatin1String("Image"));
}

// size matters only for the drawn substitute; a picture from the resources comes back in its own
// size, which may differ from the label's.
QPixmap builtInPicture(const QString& name, QSize size) {
    ensureSkinResources();
    QPixmap pixmap(QStringLiteral(":/skins/0/%1.png").arg(name));
    return pixmap.isNull() ? drawnPicture(name, size) : pixmap;
}

void showBuiltInPicture(QLabel* label, const QString& name) {
    const QSize room = label->size();
    QPixmap picture = builtInPicture(name, room);
    // Pictures are only ever shrunk, with their proportions kept: 64 x 64 in a room of 32 x 48
    // becomes 32 x 32, while a smaller one stays as it is.
    if (picture.width() > room.width() || picture.height() > room.height()) {
        picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    label->setPixmap(picture);
}

void loadSkinImage(QLabel* image, char sizeLetter) {
    const QString skin = QString::fromStdString(currentSkin());
    // Skin "0" is the one builtInPicture reads, so there is nothing to replace.
    if (image == nullptr || skin == QLatin1String("0")) return;
    ensureSkinResources();
    const QString letter = QChar::fromLatin1(sizeLetter).toLower();
    // Resource paths are case sensitive, so both spellings are tried: skin "2" with letter 'B'
    // looks for Image_2_b.png, then image_2_b.png. If neither loads, the label keeps its picture
    // and size.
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
        // An empty lookup falls back to getText, so callers pass one only for texts from
        // elsewhere.
        return QString::fromStdString(lookup ? lookup(key) : getText(key));
    };
    std::vector<QLabel*> labels;
    collectTextLabels(window, labels);
    for (QLabel* label : labels) {
        if (skip.contains(label->objectName())) continue;
        // The key is the prefix joined to the object name: prefix "dlg_" and label "Label3" ask
        // for "dlg_Label3". Renaming a label therefore changes its text key.
        label->setText(text(std::string(prefix) + label->objectName().toStdString()));
    }
    // Runs last, so a fixed key replaces the text set above; it also reaches labels that were
    // skipped or count as pictures. Null labels are passed over.
    for (const auto& [label, key] : fixed) {
        if (label) label->setText(text(key));
    }
}

SkinnedDialog::SkinnedDialog(QWidget* parent) : QDialog(parent) {}

SkinnedDialog::~SkinnedDialog() = default;

void SkinnedDialog::showEvent(QShowEvent* event) {
    QWidget* active = QApplication::activeWindow();
    // Read before the base class handles the event. If this dialog is already active, the window
    // noted earlier is kept.
    if (active != this) returnTo_ = active;
    QDialog::showEvent(event);
}

// If some other window has become active in the meantime, it keeps the activation and nothing is
// brought forward.
void SkinnedDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    QWidget* active = QApplication::activeWindow();
    // The platform may still be passing the activation to this dialog, so the
    // window it came from is activated again even when it looks active already.
    if (returnTo_ && returnTo_->isVisible() &&
        (active == nullptr || active == this || active == returnTo_)) {
        returnTo_->activateWindow();
    }
    // Forgotten after each hide, so the next show notes its own window to return to.
    returnTo_ = nullptr;
}

// Call it once the labels exist and before addButtonPair, which can place the close button last in
// the tab order only if it has been created. growFrame also depends on the geometry recorded here.
void SkinnedDialog::initFrame(char sizeLetter, std::function<void()> closeAction) {
    titlebar_ = new TTitlebar(this);
    titlebar_->SetVisible(false);

    background_ = findChild<QLabel*>(QStringLiteral("Image1"));
    band_ = findChild<QLabel*>(QStringLiteral("Image2"));
    if (background_) {
        background_->setPixmap(
            builtInPicture(QString(QChar::fromLatin1(sizeLetter)), background_->size()));
        // Without tracking, moves arrive only while a mouse button is held, and the hover pictures
        // would not be reset over the background.
        background_->setMouseTracking(true);
        background_->installEventFilter(this);
        loadSkinImage(background_, sizeLetter);
        // Recorded after loadSkinImage, which may have changed both the picture and the label's
        // size; growFrame starts from these values.
        background0_ = background_->pixmap();
        backgroundSize0_ = background_->size();
        setFixedSize(background_->width() + 5, background_->height() + 5);
    }
    if (band_) {
        const char bandLetter = sizeLetter == 'b' ? 'b' : 'a';
        band_->setPixmap(
            builtInPicture(QStringLiteral("band_") + QChar::fromLatin1(bandLetter), band_->size()));
        band_->setMouseTracking(true);
        band_->installEventFilter(this);
        bandSize0_ = band_->size();
    }
    if (auto* closeBox = findChild<QLabel*>(QStringLiteral("Image4"))) {
        closeBox->setPixmap(builtInPicture(QStringLiteral("close"), closeBox->size()));
        closeButton_ = SkinButton::wrap({closeBox});
        // The button has taken over the label's place in the dialog, and the label now sits at (0,
        // 0) inside it, so the button's position is the one to remember.
        closePos0_ = closeButton_->pos();
        const std::string name = getText("button_close_mark");
        closeButton_->setAccessibleName(name.empty() ? QStringLiteral("Close")
                                                     : QString::fromStdString(name));
        connect(closeButton_, &QAbstractButton::clicked, this, [action = std::move(closeAction)] {
            if (action) guarded(action);
        });
    }
}

// The returned number is the pair's index in pairs_, to be passed to pairButton and setPairShown.
int SkinnedDialog::addButtonPair(QLabel* normal, QLabel* hover, QLabel* caption,
                                 std::function<void()> action) {
    normal->setPixmap(builtInPicture(QStringLiteral("button"), normal->size()));
    hover->setPixmap(builtInPicture(QStringLiteral("button_hover"), hover->size()));
    // Set before wrapping, because wrap carries over the visibility each label has at that moment.
    normal->show();
    hover->hide();
    SkinButton* button = SkinButton::wrap({normal, hover, caption});
    button->setNameLabel(caption);
    button->installEventFilter(this);
    // The handler captures the index and not a reference, since push_back may move the elements
    // when a later pair is added.
    const std::size_t index = pairs_.size();
    pairs_.push_back({button, normal, hover, caption});
    connect(button, &SkinButton::downChanged, this,
            [this, index](bool down) { shiftPair(index, down); });
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) guarded(action);
    });
    // The close box comes last when tabbing through the buttons.
    if (closeButton_) setTabOrder(button, closeButton_);
    return static_cast<int>(index);
}

namespace {

// The picture stretched to size in nine pieces: the corners kept (the top left
// one holds the program's picture, the top right one the close box's place), the
// caption band (top) and the border (other sides) stretched along their length.
QPixmap stretchedFrame(const QPixmap& picture, QSize size) {
    if (picture.isNull() || picture.size() == size) return picture;
    // The fixed pieces are capped at a third of the picture, so a middle part remains: a width of
    // 90 gives 30, 30 and 30, a width of 400 gives 100, 260 and 40.
    const int left = std::min(100, picture.width() / 3);
    const int right = std::min(40, picture.width() / 3);
    const int top = std::min(45, picture.height() / 3);
    const int bottom = std::min(8, picture.height() / 3);
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Piece borders in the picture (s) and in the result (d). From 400 x 300 to 500 x 360 the
    // middle column grows from 260 to 360 and the middle row from 247 to 307; the outer pieces
    // keep their sizes.
    const int sx[] = {0, left, picture.width() - right, picture.width()};
    const int sy[] = {0, top, picture.height() - bottom, picture.height()};
    const int dx[] = {0, left, size.width() - right, size.width()};
    const int dy[] = {0, top, size.height() - bottom, size.height()};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QRect from(sx[c], sy[r], sx[c + 1] - sx[c], sy[r + 1] - sy[r]);
            const QRect to(dx[c], dy[r], dx[c + 1] - dx[c], dy[r + 1] - dy[r]);
            if (!from.isEmpty() && !to.isEmpty()) painter.drawPixmap(to, picture, from);
        }
    }
    return out;
}

}  // namespace

// The amounts count from the starting size and do not add up: two calls with dw 50 leave the frame
// 50 wider, and (0, 0) restores it. Negative amounts count as 0.
void SkinnedDialog::growFrame(int dw, int dh) {
    dw = std::max(0, dw);
    dh = std::max(0, dh);
    if (background_) {
        const QSize size = backgroundSize0_ + QSize(dw, dh);
        background_->setPixmap(stretchedFrame(background0_, size));
        background_->resize(size);
        setFixedSize(size + QSize(5, 5));
    }
    if (band_) band_->resize(bandSize0_ + QSize(dw, 0));
    // Moved by the full extra width, so its distance from the right edge stays the same.
    if (closeButton_) closeButton_->move(closePos0_ + QPoint(dw, 0));
}

SkinButton* SkinnedDialog::pairButton(int pair) const {
    // at() throws std::out_of_range for a number that addButtonPair did not return; a negative one
    // becomes a huge index and throws too.
    return pairs_.at(static_cast<std::size_t>(pair)).button;
}

void SkinnedDialog::addClickTarget(QLabel* picture, std::function<void()> action) {
    picture->installEventFilter(this);
    clickTargets_.push_back({picture, std::move(action)});
}

void SkinnedDialog::setPairShown(int pair, bool shown) {
    ButtonPair& p = pairs_.at(static_cast<std::size_t>(pair));
    // Remembered because hoverPair and resetPairs switch the pictures' visibility and would
    // otherwise bring back parts of a hidden pair.
    p.shown = shown;
    p.button->setVisible(shown);
    p.normal->setVisible(shown);
    p.hover->hide();
    p.caption->setVisible(shown);
}

// Sets all shown pairs and not just the one entered, so moving straight from one button to the
// next clears the first without passing over the background.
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
        // A hidden normal picture marks a pair in its hover look; the others are left alone, as
        // this runs on every move over the background.
        if (p.shown && p.normal->isHidden()) {
            p.normal->show();
            p.hover->hide();
        }
    }
}

void SkinnedDialog::shiftPair(std::size_t index, bool down) {
    // A pressed button sinks by two pixels until released.
    ButtonPair& p = pairs_[index];
    const QPoint shift = down ? QPoint(2, 2) : QPoint(-2, -2);
    // The shifts are relative and cancel out only if down and up alternate, which holds because
    // downChanged is emitted on changes alone. The normal picture stays in place.
    p.hover->move(p.hover->pos() + shift);
    p.caption->move(p.caption->pos() + shift);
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
            // The window system is asked to do the move first. If it accepts, dragging_ stays
            // false and the handling below is not used.
            if (windowHandle() && windowHandle()->startSystemMove()) return true;
            dragging_ = true;
            // The grip point within the window: a press at (500, 300) with the dialog at (420,
            // 280) gives (80, 20), and a move to (510, 310) then puts the dialog at (430, 290).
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
        // Events the band does not use, such as a move without a drag, go on to the checks below.
        if (dragBand(event)) return true;
    }
    if (watched == background_ && hoverEvent) {
        resetPairs();
        // False lets the event continue to the label; the filter only observes hovering.
        return false;
    }
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        if (watched == pairs_[i].button && hoverEvent) {
            hoverPair(i);
            return false;
        }
    }
    for (const ClickTarget& target : clickTargets_) {
        if (watched != target.picture) continue;
        // The press is consumed and the action waits for the release, as with a button.
        if (type == QEvent::MouseButtonPress) return true;
        if (type != QEvent::MouseButtonRelease) continue;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The pressed widget also receives a release outside its area, so the position is checked:
        // dragging off the picture before letting go cancels the click.
        if (mouse->button() == Qt::LeftButton &&
            target.picture->rect().contains(mouse->position().toPoint()) && target.action) {
            guarded(target.action);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pv
