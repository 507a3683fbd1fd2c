#pragma once
// A skin picture of the main window's frame. The pictures are drawn for one
// size; on a larger window the picture's last column and row are stretched over
// the rest, so the band continues instead of ending in a blank area.

#include <QLabel>
#include <QPixmap>

namespace pv {

class BandPicture : public QLabel {
    Q_OBJECT
public:
    explicit BandPicture(QWidget* parent = nullptr) : QLabel(parent) {}

    void setPicture(const QPixmap& picture) {
        picture_ = picture;
        update();
    }
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

}  // namespace pv
