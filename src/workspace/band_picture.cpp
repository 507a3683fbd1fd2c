/*
 * Draws the picture at its own size and stretches its edges, or paints as a plain label while no
 * picture is set.
 */
#include "workspace/band_picture.h"

#include <QPainter>

namespace pv {

void BandPicture::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    // Targets are in logical units, sources in the pixmap's own pixels: at ratio 2, a picture 200
    // pixels wide gives pw = 100, but its last column is 199.
    const int pw = picture_.width() / picture_.devicePixelRatio();
    const int ph = picture_.height() / picture_.devicePixelRatio();
    p.drawPixmap(0, 0, picture_);
    if (width() > pw) {
        p.drawPixmap(QRect(pw, 0, width() - pw, ph), picture_,
                     QRect(picture_.width() - 1, 0, 1, picture_.height()));
    }
    if (height() > ph) {
        p.drawPixmap(QRect(0, ph, width(), height() - ph), picture_,
                     QRect(0, picture_.height() - 1, picture_.width(), 1));
    }
}

}  // namespace pv
