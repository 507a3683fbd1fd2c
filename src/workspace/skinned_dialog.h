#pragma once
// The common frame of the skinned dialogs: no system caption, a background
// picture (Image1) that sets the size, a drag band (Image2), a close box (Image4)
// and picture buttons, each a normal and a hover picture with a caption label on
// top, held by a real button (SkinButton) that takes the focus and the keyboard.
// Picture controls are the QLabels whose names begin with "Image"; the other
// QLabels carry texts.

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class TTitlebar;

namespace pv {

class SkinButton;

// Puts the current skin's dialog background of size letter 'a', 'b' or 'c' into
// image and fits the label to it. Skin 0, and a skin without such a picture,
// leave the built-in picture in place.
void loadSkinImage(QLabel* image, char sizeLetter);

// The built-in look of a picture control: the picture of skin 0 with this name
// when the skin pictures are built in, otherwise a plain one drawn to size.
QPixmap builtInPicture(const QString& name, QSize size);

// Shows the built-in picture name in label, scaled down (never up) to fit it.
void showBuiltInPicture(QLabel* label, const QString& name);

using TextLookup = std::function<std::string(std::string_view key)>;

// The caption routine of a window: first every text label below window, in the
// order the labels were created, gets the text of prefix + its object name
// (labels named in skip keep theirs); then each fixed pair puts the text of its
// key on its label, overwriting a generated one. lookup defaults to getText.
void setCaptions(QWidget* window, std::string_view prefix, const QStringList& skip,
                 const std::vector<std::pair<QLabel*, std::string>>& fixed,
                 const TextLookup& lookup = {});

// True for the picture controls of a window (object name beginning with "Image").
bool isPicture(const QObject* object);

class SkinnedDialog : public QDialog {
    Q_OBJECT
public:
    explicit SkinnedDialog(QWidget* parent = nullptr);
    ~SkinnedDialog() override;

    TTitlebar* titlebar() const { return titlebar_; }

protected:
    // After setupUi: hides the system caption, gives the frame pictures their
    // built-in look, applies the skin's background of sizeLetter and sizes the
    // dialog to the background + 5 pixels each way. closeAction runs on a click on
    // the close box Image4.
    void initFrame(char sizeLetter, std::function<void()> closeAction);

    // Registers a picture button: the three labels go into one SkinButton named
    // by the caption; normal shown, hover hidden at start; a click, Space or Enter
    // runs action. Returns the pair's number for setPairShown and pairButton.
    int addButtonPair(QLabel* normal, QLabel* hover, QLabel* caption, std::function<void()> action);

    // The button holding a pair's pictures, and the close box's button.
    SkinButton* pairButton(int pair) const;
    SkinButton* closeButton() const { return closeButton_; }

    // A picture that runs action when clicked (close box, icons).
    void addClickTarget(QLabel* picture, std::function<void()> action);

    // Shows a pair in its normal look, or hides the whole button.
    void setPairShown(int pair, bool shown);

    // Makes the frame dw wider and dh taller than initFrame made it: the
    // background picture is stretched between its border and caption band, the
    // band widens and the close box keeps its place at the right end.
    void growFrame(int dw, int dh);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Remember the window that was active and hand the keyboard back to it on
    // close: without a window manager doing it, its shortcuts would stay dead.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ButtonPair {
        SkinButton* button;
        QLabel* normal;
        QLabel* hover;
        QLabel* caption;
        bool shown = true;
    };
    struct ClickTarget {
        QLabel* picture;
        std::function<void()> action;
    };

    void hoverPair(std::size_t index);
    void resetPairs();
    void shiftPair(std::size_t index, bool down);
    bool dragBand(QEvent* event);

    TTitlebar* titlebar_ = nullptr;
    QLabel* background_ = nullptr;
    QLabel* band_ = nullptr;
    QPixmap background0_;  // the background as initFrame sized it
    QSize backgroundSize0_;
    QSize bandSize0_;
    QPoint closePos0_;
    SkinButton* closeButton_ = nullptr;
    std::vector<ButtonPair> pairs_;
    std::vector<ClickTarget> clickTargets_;
    bool dragging_ = false;
    QPoint dragOffset_;
    QPointer<QWidget> returnTo_;
};

}  // namespace pv
