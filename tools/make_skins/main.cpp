// Draws every window picture of the built-in look ("Daylight", skin 0) and of skin set 1
// ("Dusk") and writes them as PNG files. The output is byte-for-byte the same on every run:
// no fonts, no time stamps, no text chunks, fixed resolution.
//
//   make_skins OUTPUT_DIR               write OUTPUT_DIR/0/*.png, OUTPUT_DIR/1/*.png and
//                                       OUTPUT_DIR/skins.qrc
//   make_skins OUTPUT_DIR --preview F   also render a composite preview (with sample texts) to F
//
// The program also prints the contrast ratio of every text colour against the pictures it sits
// on and fails when one drops below the readable minimum.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Colours of one look. Text colours are fixed by the windows: white titles on the caption band,
// black text on the body, dark captions on the buttons.
struct Look {
    QColor captionTop;
    QColor captionBottom;
    // Drawn only when accent is transparent; otherwise the accent rule takes the bottom rows of
    // the band.
    QColor captionLine;  // last row of the caption band
    QColor accent;       // warm rule under the caption band; transparent for none
    QColor bodyTop;
    QColor bodyBottom;
    // One-pixel outline of the dialog backgrounds.
    QColor border;
    QColor edgeOuter;  // main window frame
    // Ground of the side and bottom edges, between the outer and inner lines.
    QColor edgeFill;
    // Line on the side of an edge that faces the window's content.
    QColor edgeInner;
    QColor glyph;  // window-button glyphs
    // Translucent: it is seen blended with the caption, and checkLook() measures white text
    // against that blend, not against this colour alone.
    QColor highlightFill;
    QColor highlightLine;
};

Look daylightLook() {
    // Positional initialisation: the values must follow the field order of Look. The accent has
    // alpha 0, which makes fillCaption() draw captionLine and bottomBand() fall back to its own
    // grey for the grip.
    return Look{QColor(0x4C, 0x64, 0x83), QColor(0x40, 0x56, 0x74), QColor(0x34, 0x48, 0x61),
                QColor(0, 0, 0, 0),       QColor(0xFF, 0xFF, 0xFF), QColor(0xF2, 0xF5, 0xF9),
                QColor(0x8A, 0x9B, 0xB0), QColor(0x7E, 0x90, 0xA6), QColor(0xDD, 0xE4, 0xEC),
                QColor(0xC3, 0xCE, 0xDA), QColor(0xFF, 0xFF, 0xFF), QColor(255, 255, 255, 28),
                QColor(255, 255, 255, 96)};
}

Look duskLook() {
    // Here the accent is opaque, so the caption ends in a two-pixel amber rule and captionLine is
    // not drawn.
    return Look{
        QColor(0x36, 0x41, 0x52),     QColor(0x27, 0x30, 0x3E), QColor(0x1F, 0x27, 0x33),
        QColor(0xD9, 0x9A, 0x4E),     QColor(0xF8, 0xF5, 0xF0), QColor(0xEE, 0xE9, 0xE1),
        QColor(0x2A, 0x33, 0x40),     QColor(0x1C, 0x22, 0x2C), QColor(0x2E, 0x37, 0x45),
        QColor(0x42, 0x4D, 0x5E),     QColor(0xFF, 0xF4, 0xE6), QColor(0xD9, 0x9A, 0x4E, 70),
        QColor(0xD9, 0x9A, 0x4E, 255)};
}

constexpr int kBandHeight = 41;     // dialog drag band
constexpr int kTopBandHeight = 50;  // visible height of the main window's top band

// Base of every picture. The fill is needed because a new QImage has undefined pixels. 3780 dots
// per metre is about 96 dpi (3780 x 0.0254 = 96.01) and replaces a default that could depend on
// the machine.
QImage newImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

// Painters that only fill whole-pixel rectangles, as in dragBand() and sideEdge(), do without
// these hints.
void setupPainter(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// ---------------------------------------------------------------------------------------------
// Marks and glyphs

// The program's mark: a vault door with a page in front of it. Drawn into `r`.
void drawVaultMark(QPainter& p, const QRectF& r, bool withPage) {
    // The mark is designed on a 57 x 52 grid and scaled by the smaller ratio, so it keeps its
    // shape. A box of 34 x 26 gives min(0.596, 0.5) = 0.5, hence a mark 28.5 wide with 2.75 free
    // on the left and right.
    const double s = std::min(r.width() / 57.0, r.height() / 52.0);
    p.save();
    // Translation comes before the scale, so the centring offset counts in target pixels and all
    // later coordinates in grid units.
    p.translate(r.x() + (r.width() - 57.0 * s) / 2, r.y() + (r.height() - 52.0 * s) / 2);
    p.scale(s, s);

    // Soft ground shadow.
    QRadialGradient shadow(QPointF(27, 48.5), 24);
    shadow.setColorAt(0, QColor(0, 0, 0, 60));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.save();
    p.translate(27, 48.5);
    p.scale(1.0, 0.14);
    p.drawEllipse(QPointF(0, 0), 24, 24);
    p.restore();

    // Door.
    const QRectF door(3, 3, 43, 43);
    QLinearGradient body(door.topLeft(), door.bottomLeft());
    body.setColorAt(0, QColor(0x6C, 0x87, 0xA8));
    body.setColorAt(1, QColor(0x3D, 0x54, 0x72));
    p.setBrush(body);
    p.setPen(QPen(QColor(0x2F, 0x42, 0x5A), 1.2));
    p.drawRoundedRect(door, 8, 8);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(door.adjusted(2, 2, -2, -2), 6, 6);

    // Hinges on the left edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2F, 0x42, 0x5A));
    p.drawRoundedRect(QRectF(1, 11, 4, 7), 1.5, 1.5);
    p.drawRoundedRect(QRectF(1, 31, 4, 7), 1.5, 1.5);

    // Combination dial: ring, ticks, pointer and knob.
    const QPointF c(25.5, 24.5);
    const QColor light(0xE8, 0xEE, 0xF5);
    p.setBrush(QColor(255, 255, 255, 28));
    p.setPen(QPen(light, 2.6));
    p.drawEllipse(c, 12, 12);
    p.setPen(QPen(light, 1.2, Qt::SolidLine, Qt::RoundCap));
    // Twelve ticks, 30 degrees apart, from radius 7.6 to 9.2, so they stay inside the ring of
    // radius 12.
    for (int i = 0; i < 12; ++i) {
        const double a = i * 30.0 * M_PI / 180.0;
        p.drawLine(c + QPointF(std::cos(a) * 7.6, std::sin(a) * 7.6),
                   c + QPointF(std::cos(a) * 9.2, std::sin(a) * 9.2));
    }
    p.setPen(QPen(QColor(0xD9, 0x9A, 0x4E), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Points to the upper right, since y grows downwards. The knob is drawn afterwards and covers
    // the pointer's inner end.
    p.drawLine(c, c + QPointF(4.6, -4.6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD9, 0x9A, 0x4E));
    p.drawEllipse(c, 3.4, 3.4);

    if (withPage) {
        // Page with a folded corner, slightly in front of the door.
        QPainterPath page;
        page.moveTo(33, 19);
        page.lineTo(48, 19);
        page.lineTo(54, 25);
        page.lineTo(54, 47);
        page.lineTo(33, 47);
        page.closeSubpath();
        // The page's shadow is the same outline shifted by one unit. The pen is still NoPen from
        // the knob, so the shadow gets no border of its own.
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawPath(page.translated(1, 1));
        p.setBrush(QColor(0xFD, 0xFD, 0xFC));
        p.setPen(QPen(QColor(0x7F, 0x91, 0xA7), 1.0));
        p.drawPath(page);
        // Left open: the brush fills it as if it were closed, while the pen draws only the two
        // inner sides. The diagonal is already there from the page outline.
        QPainterPath fold;
        fold.moveTo(48, 19);
        fold.lineTo(48, 25);
        fold.lineTo(54, 25);
        p.setBrush(QColor(0xDD, 0xE4, 0xEC));
        p.drawPath(fold);
        p.setPen(QPen(QColor(0x9A, 0xAA, 0xBD), 1.4, Qt::SolidLine, Qt::RoundCap));
        // Lines at y 29.5, 34, 38.5 and 43; the last one stops at x 45 instead of 50, like the end
        // of a paragraph.
        for (int i = 0; i < 4; ++i) {
            const double y = 29.5 + i * 4.5;
            p.drawLine(QPointF(37, y), QPointF(i == 3 ? 45 : 50, y));
        }
    }
    p.restore();
}

// ---------------------------------------------------------------------------------------------
// Dialog pictures

void fillBody(QPainter& p, const QRect& r, const Look& look) {
    // The gradient runs over r itself, so bodyTop appears at the top of r wherever r lies in the
    // picture.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, look.bodyTop);
    g.setColorAt(1, look.bodyBottom);
    p.fillRect(r, g);
}

// Paints the caption band over rows 0 to h - 1 and nothing below. The gradient goes first, because
// the light top row and the bottom rule are laid over it.
void fillCaption(QPainter& p, int w, int h, const Look& look) {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, look.captionTop);
    g.setColorAt(1, look.captionBottom);
    p.fillRect(QRect(0, 0, w, h), g);
    p.fillRect(QRect(0, 0, w, 1), QColor(255, 255, 255, 40));
    // With h = 41 the accent takes rows 39 and 40, while captionLine takes row 40 only. The alpha
    // of the accent is the switch between the two looks.
    if (look.accent.alpha() > 0) {
        p.fillRect(QRect(0, h - 2, w, 2), look.accent);
    } else {
        p.fillRect(QRect(0, h - 1, w, 1), look.captionLine);
    }
}

// Background of a dialog: caption band (41 pixels, the drag band's height) over a light body.
QImage dialogBackground(int w, int h, const Look& look, bool withMark) {
    QImage image = newImage(w, h);
    QPainter p(&image);
    setupPainter(p);
    // Body and caption meet at row 41 and together cover the whole picture, so no transparent
    // pixel of newImage() is left.
    fillBody(p, QRect(0, kBandHeight, w, h - kBandHeight), look);
    fillCaption(p, w, kBandHeight, look);
    // Soft shadow the band throws on the body.
    QLinearGradient shade(0, kBandHeight, 0, kBandHeight + 5);
    // Drawn after the body, from alpha 30 to 0 over the five rows below the band.
    shade.setColorAt(0, QColor(0, 0, 0, 30));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(0, kBandHeight, w, 5), shade);
    if (withMark) {
        // The box ends at row 34, inside the band. The page is left out, as the mark is drawn at
        // only half its design size here.
        drawVaultMark(p, QRectF(26, 8, 34, 26), false);
    }
    // Without antialiasing the one-pixel pen gives a hard line. drawRect() with a pen covers one
    // pixel more than its size, hence w - 1 and h - 1: at 270 x 259 the border lies on columns 0
    // and 269 and rows 0 and 258. It comes last so that caption and shadow do not cover it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(look.border);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    return image;
}

// The drag band lies over whichever caption the skin draws, so it only adds a faint sheen.
QImage dragBand(int w, int h) {
    QImage image = newImage(w, h);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    // checkLook() uses the same alpha, 22, to measure the title under this band; change both
    // together. It is the strongest point of the sheen and so the worst case for white text.
    g.setColorAt(0, QColor(255, 255, 255, 22));
    g.setColorAt(0.5, QColor(255, 255, 255, 6));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, w, h), g);
    return image;
}

// Draws the 17 x 17 close box. The normal state is translucent white, so the caption below shows
// through; the hover state is an opaque red that looks the same on both skins.
QImage closeBox(bool hover) {
    QImage image = newImage(17, 17);
    QPainter p(&image);
    setupPainter(p);
    // Half-pixel corners put the one-pixel outline exactly on the rows and columns 0 and 16, which
    // keeps its straight sides sharp.
    const QRectF r(0.5, 0.5, 16, 16);
    if (hover) {
        p.setBrush(QColor(0xD9, 0x4F, 0x4B));
        p.setPen(QPen(QColor(0xF0, 0x9A, 0x96), 1.0));
    } else {
        p.setBrush(QColor(255, 255, 255, 30));
        p.setPen(QPen(QColor(255, 255, 255, 110), 1.0));
    }
    p.drawRoundedRect(r, 4, 4);
    p.setPen(QPen(QColor(255, 255, 255), 1.7, Qt::SolidLine, Qt::RoundCap));
    // Both strokes run from 5.5 to 11.5 and so cross at 8.5, the centre of the 17-pixel picture.
    p.drawLine(QPointF(5.5, 5.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 5.5), QPointF(5.5, 11.5));
    return image;
}

struct ButtonColours {
    QColor top;
    QColor bottom;
    QColor border;
};

// The one source of the button colours: button() paints with them and checkButtons() measures the
// caption against them, so the check cannot drift from the picture.
ButtonColours buttonColours(bool hover) {
    if (hover) {
        return {QColor(0xFF, 0xFF, 0xFF), QColor(0xD8, 0xE8, 0xF8), QColor(0x5E, 0x90, 0xC8)};
    }
    return {QColor(0xFC, 0xFD, 0xFE), QColor(0xE2, 0xE7, 0xEE), QColor(0x98, 0xA6, 0xB7)};
}

// A picture button, 85 x 29: rounded rectangle with a gentle gradient and a one-pixel shadow.
QImage button(bool hover) {
    QImage image = newImage(85, 29);
    QPainter p(&image);
    setupPainter(p);
    const ButtonColours c = buttonColours(hover);
    p.setPen(Qt::NoPen);
    // The shadow is painted first and lies lower than the face. It ends at y 29, while the face
    // with its outline ends at y 28, so one row of it stays visible below.
    p.setBrush(QColor(0, 0, 0, hover ? 34 : 24));
    p.drawRoundedRect(QRectF(1, 2, 83, 27), 6, 6);
    QLinearGradient g(0, 1, 0, 27);
    g.setColorAt(0, c.top);
    g.setColorAt(1, c.bottom);
    p.setBrush(g);
    p.setPen(QPen(c.border, 1.0));
    p.drawRoundedRect(QRectF(0.5, 0.5, 84, 27), 6, 6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    // A light row just inside the top border; it starts and ends at 6 pixels from the sides to
    // keep clear of the rounded corners.
    p.drawLine(QPointF(6, 1.5), QPointF(79, 1.5));
    if (hover) {
        p.setPen(QPen(QColor(0x5E, 0x90, 0xC8, 70), 1.0));
        // Hover adds a second, fainter blue outline one pixel inside the border, over the light
        // row.
        p.drawRoundedRect(QRectF(1.5, 1.5, 82, 25), 5, 5);
    }
    return image;
}

enum class IconKind { Information, Question, Error };

// A flat circle symbol in a w x h picture with a transparent surround.
QImage icon(int w, int h, IconKind kind) {
    QImage image = newImage(w, h);
    QPainter p(&image);
    setupPainter(p);
    // The disc leaves three pixels for its shadow. A 39 x 38 picture gives d = 35 and a centre at
    // y 18.25: the disc spans 0.75 to 35.75 and the shadow, 1.2 lower, ends at 36.95, still
    // inside.
    const double d = std::min(w, h) - 3.0;
    const QPointF c(w / 2.0, (h - 1.5) / 2.0);
    QColor base;
    // Picks the ground colour; the second switch draws the symbol after the disc is painted.
    switch (kind) {
        case IconKind::Information:
            base = QColor(0x2F, 0x76, 0xCF);
            break;
        case IconKind::Question:
            base = QColor(0x17, 0x8A, 0x7F);
            break;
        case IconKind::Error:
            base = QColor(0xD1, 0x43, 0x43);
            break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(c + QPointF(0, 1.2), d / 2, d / 2);
    QLinearGradient g(c.x(), c.y() - d / 2, c.x(), c.y() + d / 2);
    // Slightly lighter at the top, which gives the disc a gentle roundness.
    g.setColorAt(0, base.lighter(112));
    g.setColorAt(1, base);
    p.setBrush(g);
    p.drawEllipse(c, d / 2, d / 2);

    const QColor white(255, 255, 255);
    // All symbol measures are fractions of d, so the three icons keep their proportions although
    // their pictures differ in size.
    const double stroke = d * 0.115;
    switch (kind) {
        case IconKind::Information: {
            p.setBrush(white);
            p.drawEllipse(QPointF(c.x(), c.y() - d * 0.22), d * 0.075, d * 0.075);
            const double sw = d * 0.13;
            // The stem is rounded by half its width, so its ends are semicircles that match the
            // dot above it.
            p.drawRoundedRect(QRectF(c.x() - sw / 2, c.y() - d * 0.09, sw, d * 0.36), sw / 2,
                              sw / 2);
            break;
        }
        case IconKind::Question: {
            const double r = d * 0.155;
            const QPointF arcCentre(c.x(), c.y() - d * 0.11);
            QPainterPath path;
            // Qt counts arc angles anticlockwise from three o'clock. The hook starts at 165
            // degrees, on the left, and sweeps -225 degrees clockwise over the top to -60, the
            // lower right; the curve then leads back to the middle and down to the stem.
            path.arcMoveTo(QRectF(arcCentre.x() - r, arcCentre.y() - r, 2 * r, 2 * r), 165);
            path.arcTo(QRectF(arcCentre.x() - r, arcCentre.y() - r, 2 * r, 2 * r), 165, -225);
            path.quadTo(QPointF(c.x(), c.y() + d * 0.01), QPointF(c.x(), c.y() + d * 0.1));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
            p.setPen(Qt::NoPen);
            // The stroke pen is switched off first; with it the dot would grow by half the stroke
            // width.
            p.setBrush(white);
            p.drawEllipse(QPointF(c.x(), c.y() + d * 0.27), d * 0.07, d * 0.07);
            break;
        }
        case IconKind::Error: {
            const double a = d * 0.16;
            p.setPen(QPen(white, stroke, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
            p.drawLine(c + QPointF(a, -a), c + QPointF(-a, a));
            break;
        }
    }
    return image;
}

QImage programPicture() {
    // 57 x 52 is the design grid of the mark, so it is drawn at scale 1 without any offset.
    QImage image = newImage(57, 52);
    QPainter p(&image);
    setupPainter(p);
    drawVaultMark(p, QRectF(0, 0, 57, 52), true);
    return image;
}

// Small note picture (18 x 19) for the line of hints in the password dialog: a key.
QImage keyPicture() {
    QImage image = newImage(18, 19);
    QPainter p(&image);
    setupPainter(p);
    p.setPen(QPen(QColor(0xB0, 0x74, 0x2C), 1.2));
    p.setBrush(QColor(0xE3, 0xA8, 0x5A));
    QPainterPath key;
    key.addEllipse(QPointF(5.5, 6.5), 4.5, 4.5);
    key.addRect(QRectF(8.5, 5.3, 8, 2.4));
    key.addRect(QRectF(12.5, 7.5, 2, 3));
    key.addRect(QRectF(15, 7.5, 1.6, 2.2));
    // Merges ring, shaft and teeth into one outline. Without it the pen would also draw the seams
    // where the shapes overlap.
    key = key.simplified();
    p.save();
    p.translate(0.5, 2.5);
    p.drawPath(key);
    // The hole is painted rather than cut out, so it keeps this light colour on whatever ground
    // the key is placed.
    p.setBrush(QColor(0xF8, 0xF5, 0xF0));
    p.drawEllipse(QPointF(4.5, 6.5), 1.5, 1.5);
    p.restore();
    return image;
}

// ---------------------------------------------------------------------------------------------
// Main window pictures

// A piece of the top band. Only the first 50 rows show; the rest continues the band colour.
QImage topBand(int w, int h, const Look& look, bool withMark) {
    QImage image = newImage(w, h);
    QPainter p(&image);
    setupPainter(p);
    // The gradient and the rule are fitted to the 50 visible rows, not to h. An 80-row picture
    // therefore has its bottom rule at the visible end, and rows 50 to 79 are filled below it.
    fillCaption(p, w, kTopBandHeight, look);
    p.fillRect(QRect(0, kTopBandHeight, w, h - kTopBandHeight), look.captionBottom);
    if (withMark) {
        // The box ends at row 44, within the visible part of the band.
        drawVaultMark(p, QRectF(24, 6, 48, 38), false);
    }
    return image;
}

// Side edge of the main window. `outerAtRight` puts the window's outline on the right side.
QImage sideEdge(int w, int h, int visibleWidth, bool outerAtRight, const Look& look) {
    // Draws a vertical edge in whole-pixel fills, so no antialiasing is needed. visibleWidth may
    // be smaller than w: the lines are placed by the part that shows.
    QImage image = newImage(w, h);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w, h), look.edgeFill);
    // For w = 16, visibleWidth = 15 and the outline at the right, outer is column 14 and inner is
    // column 0. For the left edge, 12 wide, outer is column 0 and inner column 11.
    const int outer = outerAtRight ? visibleWidth - 1 : 0;
    const int inner = outerAtRight ? 0 : visibleWidth - 1;
    p.fillRect(QRect(outer, 0, 1, h), look.edgeOuter);
    p.fillRect(QRect(inner, 0, 1, h), look.edgeInner);
    if (outerAtRight && w > visibleWidth) {
        // Columns past the visible width continue the outline colour; in the example above that is
        // column 15.
        p.fillRect(QRect(visibleWidth, 0, w - visibleWidth, h), look.edgeOuter);
    }
    return image;
}

// Bottom band; with `grip` it carries a sizing grip at its right end.
QImage bottomBand(int w, int h, int visibleWidth, bool grip, const Look& look) {
    QImage image = newImage(w, h);
    QPainter p(&image);
    setupPainter(p);
    p.fillRect(QRect(0, 0, w, h), look.edgeFill);
    // The top row faces the content and the bottom row is the window's outline. The order matters
    // only for a band one row high.
    p.fillRect(QRect(0, 0, w, 1), look.edgeInner);
    p.fillRect(QRect(0, h - 1, w, 1), look.edgeOuter);
    if (grip) {
        // A transparent accent would make the dots invisible, so that look gets a fixed grey, the
        // same as its border colour.
        const QColor dot = look.accent.alpha() > 0 ? look.accent : QColor(0x8A, 0x9B, 0xB0);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        // Six dots in a triangle that widens downwards: one, two and three per row, aligned at the
        // right. With visibleWidth 216 and h 16 the lowest row has dots at x 211.5, 207.5 and
        // 203.5 on y 11.5, and the top one sits at 211.5, 3.5.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col <= row; ++col) {
                const double x = visibleWidth - 4.5 - col * 4;
                const double y = h - 4.5 - (2 - row) * 4;
                p.drawEllipse(QPointF(x, y), 1.1, 1.1);
            }
        }
        p.setPen(look.edgeOuter);
        p.drawLine(visibleWidth - 1, 0, visibleWidth - 1, h - 1);
        // As in sideEdge(), columns past the visible width take the outline colour.
        if (w > visibleWidth) {
            p.fillRect(QRect(visibleWidth, 0, w - visibleWidth, h), look.edgeOuter);
        }
    }
    return image;
}

enum class Glyph { Minimise, Restore, Maximise, Close };

// A window-button glyph, centred, on a transparent picture, with a faint shadow for contrast.
QImage windowButton(int w, int h, Glyph glyph, const Look& look) {
    QImage image = newImage(w, h);
    QPainter p(&image);
    setupPainter(p);
    // The glyphs are given relative to this centre, so one set of shapes serves pictures of
    // different sizes.
    const QPointF c(w / 2.0, h / 2.0);
    // Draws the glyph once in one colour. It is called twice below, and save and restore keep the
    // first call's translation from adding to the second.
    auto draw = [&](const QColor& colour, QPointF offset) {
        p.save();
        p.translate(c + offset);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        switch (glyph) {
            case Glyph::Minimise:
                p.drawLine(QPointF(-5, 4), QPointF(5, 4));
                break;
            case Glyph::Restore:
                p.drawRect(QRectF(-5, -2, 8, 7));
                // The window behind: only the part the front rectangle leaves free is drawn, so
                // the polyline starts on the front's top edge at (-2, -2) and ends on its right
                // edge at (3, 2).
                p.drawPolyline(QPolygonF({QPointF(-2, -2), QPointF(-2, -5), QPointF(6, -5),
                                          QPointF(6, 2), QPointF(3, 2)}));
                break;
            case Glyph::Maximise:
                p.drawRect(QRectF(-5, -5, 10, 10));
                // A second stroke one pixel below the top edge thickens it into a title bar.
                p.drawLine(QPointF(-5, -4), QPointF(5, -4));
                break;
            case Glyph::Close:
                p.drawLine(QPointF(-4.5, -4.5), QPointF(4.5, 4.5));
                p.drawLine(QPointF(4.5, -4.5), QPointF(-4.5, 4.5));
                break;
        }
        p.restore();
    };
    // The shadow goes first, one pixel lower, so that the glyph covers all but its lower rim.
    draw(QColor(0, 0, 0, 70), QPointF(0, 1));
    draw(look.glyph, QPointF(0, 0));
    return image;
}

// Highlight behind a menu-bar button (63 x 17). `line` marks its lower edge.
QImage menuHighlight(const QColor& fill, const QColor& line) {
    // Both colours may be translucent, so the picture can lie over the caption band. skinSet1()
    // passes different line colours for the same fill.
    QImage image = newImage(63, 17);
    QPainter p(&image);
    setupPainter(p);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 62, 16), 4, 4);
    p.setBrush(line);
    // Inset by 6 pixels on both sides, on rows 14 and 15, so it stays clear of the rounded corners
    // of the fill.
    p.drawRoundedRect(QRectF(6, 14, 51, 2), 1, 1);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Toolbar, folder-tree and item-list pictures, and the program icon
//
// They share the palette of the vault mark (slate door, amber knob, white pages) so that the
// commands read as one family; the status colours come from the message box icons.

const QColor kVaultTop(0x6C, 0x87, 0xA8);
// The vault colours repeat the literals written out in drawVaultMark(), which does not read these
// constants. A change has to be made in both places, or the large and the small mark part ways.
const QColor kVaultBottom(0x3D, 0x54, 0x72);
const QColor kVaultLine(0x2F, 0x42, 0x5A);
const QColor kDialLight(0xE8, 0xEE, 0xF5);
// The same amber as the pointer and knob of the large mark and the accent of the Dusk look.
const QColor kAmber(0xD9, 0x9A, 0x4E);
const QColor kFolderTop(0xF6, 0xD0, 0x7E);
const QColor kFolderBottom(0xEB, 0xB4, 0x55);
const QColor kFolderBack(0xD9, 0x9E, 0x45);
const QColor kFolderLine(0xA5, 0x70, 0x27);
const QColor kPageFill(0xFD, 0xFD, 0xFC);
const QColor kPageLine(0x7F, 0x91, 0xA7);
const QColor kPageFold(0xDD, 0xE4, 0xEC);
const QColor kPageText(0x9A, 0xAA, 0xBD);
// kBlue, kRed and kTeal repeat the base colours in icon(), which has its own literals; keep them
// equal.
const QColor kBlue(0x2F, 0x76, 0xCF);
const QColor kGreen(0x2E, 0x93, 0x48);
const QColor kRed(0xD1, 0x43, 0x43);
const QColor kSlate(0x5B, 0x6B, 0x80);
const QColor kTeal(0x17, 0x8A, 0x7F);

// Clears `path` plus a margin, so that a symbol laid over another keeps a gap on any ground.
void knockOut(QPainter& p, const QPainterPath& path, double margin) {
    // save and restore matter here: a Clear mode left on the painter would turn whatever is drawn
    // next into a hole.
    p.save();
    // Clear ignores the source colour and removes what is there according to coverage, so the
    // black brush and pen only define the shape.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    // A stroke lies half inside and half outside its path, so twice the margin reaches exactly one
    // margin outwards. A badge of radius 6.5 with margin 1.4 clears a circle of radius 7.9. For an
    // open line, such as the magnifier's handle, the stroke does all the clearing.
    p.setPen(QPen(Qt::black, 2 * margin, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

// A vault door seen from the front, filling the square `r`. Fine details (highlight, hinges,
// dial ticks) are left out where they would only blur.
void drawVaultDoor(QPainter& p, const QRectF& r) {
    const double w = r.width();
    p.save();
    p.setPen(Qt::NoPen);
    // Hinges are drawn before the body, which then covers their inner half. The 13 and 12 pixel
    // doors of the tree and the small program icon skip them.
    if (w >= 18) {
        p.setBrush(kVaultLine);
        const double hw = w * 0.1;
        const double hh = w * 0.17;
        p.drawRoundedRect(QRectF(r.x() - hw / 2, r.y() + w * 0.2, hw, hh), 1, 1);
        p.drawRoundedRect(QRectF(r.x() - hw / 2, r.bottom() - w * 0.2 - hh, hw, hh), 1, 1);
    }
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0, kVaultTop);
    body.setColorAt(1, kVaultBottom);
    p.setBrush(body);
    p.setPen(QPen(kVaultLine, 1.0));
    // The lower limit keeps small doors visibly rounded: width 23 gives 4.14, width 13 would give
    // 2.34 and gets 2.5.
    const double radius = std::max(2.5, w * 0.18);
    p.drawRoundedRect(r, radius, radius);
    // Needs the same limit as the hinges: from width 18 on the radius is at least 3.24, so radius
    // - 2 below stays positive.
    if (w >= 18) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
    }
    const QPointF c = r.center();
    const double ring = w * 0.29;
    p.setBrush(QColor(255, 255, 255, 28));
    // The minimum pen width keeps the ring visible on small doors; at width 12 the fraction alone
    // would give 0.72.
    p.setPen(QPen(kDialLight, std::max(1.3, w * 0.06)));
    p.drawEllipse(c, ring, ring);
    // Eight ticks, 45 degrees apart, placed as fractions of the ring's radius so that they stay
    // inside it at any size.
    if (w >= 20) {
        p.setPen(QPen(kDialLight, 1.0, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 8; ++i) {
            const double a = i * 45.0 * M_PI / 180.0;
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * (ring * 0.6),
                       c + QPointF(std::cos(a), std::sin(a)) * (ring * 0.78));
        }
    }
    p.setPen(QPen(kAmber, std::max(1.2, w * 0.06), Qt::SolidLine, Qt::RoundCap));
    // Up and to the right, as on the large mark. The knob is painted last, over the pointer's
    // start.
    p.drawLine(c, c + QPointF(ring * 0.42, -ring * 0.42));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawEllipse(c, std::max(1.4, w * 0.085), std::max(1.4, w * 0.085));
    p.restore();
}

enum class Badge { Plus, Cross };

// A round status badge (green plus, red cross, ...) in the corner of a toolbar picture.
void drawBadge(QPainter& p, const QPointF& c, double radius, const QColor& fill, Badge kind) {
    // The gap has to be cut before the disc is painted, as the cleared area includes the disc's
    // own. What remains is a transparent ring, 1.4 pixels wide, between the symbol and its badge.
    QPainterPath disc;
    disc.addEllipse(c, radius, radius);
    knockOut(p, disc, 1.4);
    p.save();
    QLinearGradient g(c.x(), c.y() - radius, c.x(), c.y() + radius);
    g.setColorAt(0, fill.lighter(115));
    g.setColorAt(1, fill);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(disc);
    p.setPen(QPen(Qt::white, radius * 0.32, Qt::SolidLine, Qt::RoundCap));
    if (kind == Badge::Plus) {
        const double a = radius * 0.52;
        p.drawLine(c + QPointF(-a, 0), c + QPointF(a, 0));
        p.drawLine(c + QPointF(0, -a), c + QPointF(0, a));
    } else {
        // The cross uses a smaller value than the plus because it is applied to both axes: 0.38 on
        // the diagonal is an arm of about 0.54 of the radius, close to the plus's 0.52.
        const double a = radius * 0.38;
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(a, -a), c + QPointF(-a, a));
    }
    p.restore();
}

// A folder in `r` (corners on half pixels for crisp outlines). The open one tips its front
// panel forward and shows a sheet inside.
void drawFolder(QPainter& p, const QRectF& r, bool open) {
    const double x0 = r.left();
    const double x1 = r.right();
    const double y0 = r.top();
    const double y1 = r.bottom();
    // The parts are rounded to whole pixels, so edges measured from r's half-pixel corners also
    // fall on half pixels. A folder of 27 x 21 has a tab 3 high and 10 wide; the tree's 15 x 11
    // has one 2 high and 5 wide.
    const double tabH = std::round(r.height() * 0.16);
    const double tabW = std::round(r.width() * 0.36);
    // How far the front panel leans. Zero for the closed folder, which makes the back panel reach
    // the full width.
    const double slant = open ? std::round(r.width() * 0.2) : 0.0;
    p.save();
    // Painted back to front: back panel, sheet, front panel. Each covers part of the one before
    // it.
    QPainterPath back;
    back.moveTo(x0, y0 + 1);
    back.quadTo(x0, y0, x0 + 1, y0);
    back.lineTo(x0 + tabW, y0);
    back.lineTo(x0 + tabW + tabH, y0 + tabH);
    // The back ends slant pixels short of x1, so that the tilted front panel of an open folder
    // sticks out beyond it on the right.
    back.lineTo(x1 - slant - 1, y0 + tabH);
    back.quadTo(x1 - slant, y0 + tabH, x1 - slant, y0 + tabH + 1);
    back.lineTo(x1 - slant, y1);
    back.lineTo(x0, y1);
    back.closeSubpath();
    p.setPen(QPen(kFolderLine, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kFolderBack);
    p.drawPath(back);

    // An open folder has its front edge lower, to leave room for the sheet. Closed, 27 x 21 at y
    // 6.5: 6.5 + 3 + 3 = 12.5. Open, 15 x 11 at y 2.5: 2.5 + 2 + 3 = 7.5.
    const double frontTop = y0 + tabH + std::round(r.height() * (open ? 0.3 : 0.14));
    if (open) {
        // The sheet starts 2 pixels above the tab's lower edge and ends 2 pixels below the front's
        // top edge, so the front panel, painted next, hides its lower border.
        const QRectF sheet(x0 + 2 + std::round(r.width() * 0.06), y0 + tabH - 2 + 0.0,
                           r.width() - slant - 4 - std::round(r.width() * 0.12),
                           frontTop - y0 - tabH + 4);
        p.setBrush(kPageFill);
        p.setPen(QPen(kPageLine, 1.0));
        p.drawRect(sheet);
    }
    QPainterPath front;
    if (open) {
        // A parallelogram: the bottom edge stays under the back panel while the top edge is
        // shifted right by slant.
        front.moveTo(x0 + slant, frontTop);
        front.lineTo(x1, frontTop);
        front.lineTo(x1 - slant, y1);
        front.lineTo(x0, y1);
        front.closeSubpath();
    } else {
        front.moveTo(x0, frontTop);
        front.lineTo(x1, frontTop);
        front.lineTo(x1, y1);
        front.lineTo(x0, y1);
        front.closeSubpath();
    }
    QLinearGradient g(0, frontTop, 0, y1);
    g.setColorAt(0, kFolderTop);
    g.setColorAt(1, kFolderBottom);
    p.setBrush(g);
    p.setPen(QPen(kFolderLine, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(front);
    // A light line under the front's top edge, only where there is room; the 15-pixel tree folders
    // go without.
    if (r.width() >= 20) {
        p.setPen(QPen(QColor(255, 255, 255, 110), 1.0));
        p.drawLine(QPointF(x0 + slant + 1.5, frontTop + 1), QPointF(x1 - 1.5, frontTop + 1));
    }
    p.restore();
}

// A small globe: the mark of a web page.
void drawGlobe(QPainter& p, const QPointF& c, double radius) {
    // Draws a filled disc with one meridian ellipse, an equator and, from radius 5 on, a straight
    // central meridian.
    p.save();
    const double pen = radius >= 5 ? 1.0 : 0.9;
    p.setPen(QPen(kBlue, pen));
    p.setBrush(QColor(0xD6, 0xE6, 0xF8));
    p.drawEllipse(c, radius, radius);
    p.setBrush(Qt::NoBrush);
    // Whole-pixel radii keep the small globe's lines on pixel centres.
    p.drawEllipse(c, std::floor(radius * 0.42) + 0.5, radius);
    // The inner ellipse above has a horizontal radius of 2.5 for radius 6 and 1.5 for radius 3.5.
    // At the small size a central vertical line would run into it, so only the equator is drawn.
    if (radius >= 5) {
        p.drawLine(c + QPointF(-radius, 0), c + QPointF(radius, 0));
        p.drawLine(c + QPointF(0, -radius), c + QPointF(0, radius));
    } else {
        // The small globe of the list picture has its centre on a whole pixel, y 10; the extra
        // half moves the line onto the centre of row 10.
        p.drawLine(c + QPointF(-radius, 0.5), c + QPointF(radius, 0.5));
    }
    p.restore();
}

// A sheet with a folded top-right corner in `r`, with `lines` rows of text from `textTop`.
void drawPage(QPainter& p, const QRectF& r, double fold, int lines, double textTop) {
    // The outline leaves out the top-right corner, and the fold is drawn as a triangle into that
    // gap. r should have half-pixel corners, so that the one-pixel lines are sharp.
    p.save();
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setBrush(kPageFill);
    p.setPen(QPen(kPageLine, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(kPageFold);
    p.setPen(QPen(kPageLine, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(corner);
    // Wide sheets have text on each third row, narrow ones on each second.
    const double step = r.width() >= 16 ? 3.0 : 2.0;
    p.setPen(QPen(kPageText, 1.0, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < lines; ++i) {
        // Rounding textTop down and adding a half puts the lines on pixel centres whatever value
        // is passed. With lines = 0 the loop does not run and textTop has no effect.
        const double y = std::floor(textTop) + 0.5 + i * step;
        // The first line also keeps clear of the fold. For a sheet from x 7.5 to 26.5 with fold 6,
        // it ends at 18 and the following ones at 24.
        const double right = (i == 0 ? r.right() - fold : r.right()) - 2.5;
        // The last of several lines stops a little past the middle: (7.5 + 24) / 2 + 2 = 17.75 for
        // the same sheet. A single line keeps its full length.
        const double end = (i == lines - 1 && lines > 1) ? (r.left() + right) / 2 + 2 : right;
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(end, y));
    }
    p.restore();
}

// The help mark: a round badge with a question hook and a dot, as on the question icon.
void drawHelpMark(QPainter& p, const QPointF& c, double d) {
    p.save();
    p.setPen(Qt::NoPen);
    QLinearGradient g(c.x(), c.y() - d / 2, c.x(), c.y() + d / 2);
    g.setColorAt(0, kTeal.lighter(115));
    g.setColorAt(1, kTeal);
    p.setBrush(g);
    p.drawEllipse(c, d / 2, d / 2);
    // The hook is built like the one in icon(), with a slightly larger arc and a heavier stroke
    // for the smaller picture. It is a separate copy, so a change there does not reach this one.
    const double r = d * 0.16;
    const QPointF arcCentre(c.x(), c.y() - d * 0.11);
    const QRectF box(arcCentre.x() - r, arcCentre.y() - r, 2 * r, 2 * r);
    QPainterPath hook;
    hook.arcMoveTo(box, 165);
    hook.arcTo(box, 165, -225);
    hook.quadTo(QPointF(c.x(), c.y() + d * 0.01), QPointF(c.x(), c.y() + d * 0.1));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, d * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(c.x(), c.y() + d * 0.27), d * 0.075, d * 0.075);
    p.restore();
}

// A vault standing open: the frame with a page inside, the door swung out to the left.
void drawOpenVault(QPainter& p) {
    // Uses fixed coordinates for the 35 x 35 toolbar picture and does not scale.
    p.save();
    const QRectF body(10.5, 4.5, 21, 26);
    QLinearGradient frame(body.topLeft(), body.bottomLeft());
    frame.setColorAt(0, kVaultTop);
    frame.setColorAt(1, kVaultBottom);
    p.setBrush(frame);
    p.setPen(QPen(kVaultLine, 1.0));
    p.drawRoundedRect(body, 4, 4);
    // The dark inside is inset by 3 on each side; the strip that is left forms the frame.
    const QRectF opening = body.adjusted(3, 3, -3, -3);
    QLinearGradient inside(opening.topLeft(), opening.bottomLeft());
    inside.setColorAt(0, QColor(0x1B, 0x26, 0x33));
    inside.setColorAt(1, QColor(0x2C, 0x3B, 0x4E));
    p.setBrush(inside);
    p.setPen(QPen(kVaultLine, 1.0));
    p.drawRoundedRect(opening, 2, 2);
    // Drawn after the dark inside, which would otherwise cover it.
    drawPage(p, QRectF(15.5, 10.5, 11, 14), 3, 3, 15);

    QPainterPath door;
    // The door shares the edge x 10.5 with the frame. Its far side is shorter, 19 against 27
    // pixels, which makes it look swung open in perspective.
    door.moveTo(10.5, 4.5);
    door.lineTo(3.5, 8.5);
    door.lineTo(3.5, 27.5);
    door.lineTo(10.5, 31.5);
    door.closeSubpath();
    QLinearGradient face(3.5, 0, 10.5, 0);
    face.setColorAt(0, kVaultTop.lighter(110));
    face.setColorAt(1, kVaultTop);
    p.setBrush(face);
    p.setPen(QPen(kVaultLine, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(door);
    const QPointF c(7.2, 18);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kDialLight, 1.3));
    // The dial and its knob are narrow ellipses, foreshortened like the door they sit on.
    p.drawEllipse(c, 1.9, 5.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawEllipse(c, 0.9, 1.7);
    p.restore();
}

// A diskette: the save command.
void drawDisk(QPainter& p) {
    p.save();
    const QColor top(0x4B, 0x8C, 0xDB);
    const QColor bottom(0x2A, 0x66, 0xB5);
    QPainterPath body;
    // Three corners are rounded by curves; the top right one is cut off straight, from (25.5, 4.5)
    // to (30.5, 9.5).
    body.moveTo(5.5, 7.5);
    body.quadTo(5.5, 4.5, 8.5, 4.5);
    body.lineTo(25.5, 4.5);
    body.lineTo(30.5, 9.5);
    body.lineTo(30.5, 27.5);
    body.quadTo(30.5, 30.5, 27.5, 30.5);
    body.lineTo(8.5, 30.5);
    body.quadTo(5.5, 30.5, 5.5, 27.5);
    body.closeSubpath();
    QLinearGradient g(0, 4.5, 0, 30.5);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(body);
    // Metal shutter with its window.
    p.setPen(QPen(QColor(0x7A, 0x88, 0x99), 1.0));
    p.setBrush(QColor(0xDD, 0xE3, 0xEA));
    // The shutter shares its top edge with the body, and the label below shares the bottom edge,
    // so both seem to run to the rim. They are painted over the body's outline there.
    p.drawRect(QRectF(10.5, 4.5, 13, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4E, 0x5D, 0x70));
    p.drawRect(QRectF(18, 6, 3, 5));
    // Label.
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1.0));
    p.setBrush(kPageFill);
    p.drawRoundedRect(QRectF(9.5, 17.5, 17, 13), 1.5, 1.5);
    p.setPen(QPen(kPageText, 1.0));
    p.drawLine(QPointF(12, 21.5), QPointF(24, 21.5));
    p.drawLine(QPointF(12, 24.5), QPointF(24, 24.5));
    p.restore();
}

// A magnifying glass over the lower right of a page: the view command.
void drawMagnifier(QPainter& p, const QPointF& c, double radius) {
    // Works at any centre and radius, except for the pen widths and gaps, which are fixed for the
    // toolbar picture.
    QPainterPath shape;
    shape.addEllipse(c, radius, radius);
    // 0.72 on both axes is about the cosine of 45 degrees, so the handle begins just outside the
    // lens, at its lower right.
    const QPointF handleStart = c + QPointF(radius * 0.72, radius * 0.72);
    const QPointF handleEnd = c + QPointF(radius * 1.65, radius * 1.65);
    QPainterPath handle;
    handle.moveTo(handleStart);
    handle.lineTo(handleEnd);
    // Both gaps are cut before anything is drawn; clearing the handle's surroundings later would
    // take a bite out of the lens.
    knockOut(p, shape, 1.6);
    // The handle is drawn 3.6 wide, 1.8 to each side, so a margin of 3.0 leaves a gap of 1.2.
    knockOut(p, handle, 3.0);
    p.save();
    // Slightly see-through, but the page under the lens has been cleared, so its text lines do not
    // shine through.
    p.setBrush(QColor(0xD6, 0xE6, 0xF8, 220));
    p.setPen(QPen(QColor(0x3D, 0x54, 0x72), 2.2));
    p.drawPath(shape);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath shine;
    const QRectF inner(c.x() - radius * 0.55, c.y() - radius * 0.55, radius * 1.1, radius * 1.1);
    // A glint along the upper left of the glass, from 100 to 170 degrees.
    shine.arcMoveTo(inner, 100);
    shine.arcTo(inner, 100, 70);
    p.drawPath(shine);
    p.setPen(QPen(QColor(0x3D, 0x54, 0x72), 3.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handleStart + QPointF(0.6, 0.6), handleEnd);
    p.restore();
}

// An arrow pointing right from `from` to `to` (same height): the export command.
void drawArrowOut(QPainter& p, const QPointF& from, const QPointF& to) {
    // shaft and head are half heights, measured from the centre line: the shaft is 5 high and the
    // head 13. Of to only x is used; the height comes from from.
    const double shaft = 2.5;
    const double head = 6.5;
    const double headLength = 7.5;
    QPainterPath arrow;
    arrow.moveTo(from.x(), from.y() - shaft);
    arrow.lineTo(to.x() - headLength, from.y() - shaft);
    arrow.lineTo(to.x() - headLength, from.y() - head);
    arrow.lineTo(to.x(), from.y());
    arrow.lineTo(to.x() - headLength, from.y() + head);
    arrow.lineTo(to.x() - headLength, from.y() + shaft);
    arrow.lineTo(from.x(), from.y() + shaft);
    arrow.closeSubpath();
    // Clears the page under and around the arrow first, so that the arrow stands apart from the
    // text lines.
    knockOut(p, arrow, 1.4);
    p.save();
    QLinearGradient g(0, from.y() - head, 0, from.y() + head);
    g.setColorAt(0, kBlue.lighter(120));
    g.setColorAt(1, kBlue);
    p.setBrush(g);
    p.setPen(QPen(kBlue.darker(125), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
    p.restore();
}

// The order is part of the output: builtInLook() numbers the files by these values, so Save
// becomes toolbar_2.png. Moving an entry gives each file in between another picture.
enum class Tool {
    NewContainer,
    OpenContainer,
    Save,
    CloseContainer,
    NewFolder,
    DeleteFolder,
    ViewPage,
    AddPages,
    DeletePage,
    ExportPage,
    Help
};

constexpr int kToolSize = 35;
// Must equal the number of entries in Tool. The loops that create the files and the preview both
// run up to it, and a new entry beyond it would get no file.
constexpr int kToolCount = 11;

// One toolbar picture, 35 x 35, on a transparent ground.
QImage toolbarPicture(Tool tool) {
    QImage image = newImage(kToolSize, kToolSize);
    QPainter p(&image);
    setupPainter(p);
    // The shared frames have half-pixel corners for sharp outlines and leave the lower right to
    // the badge.
    const QRectF door(5.5, 4.5, 23, 23);
    const QRectF folder(3.5, 6.5, 27, 21);
    const QRectF page(7.5, 3.5, 19, 26);
    // With radius 6.5 the badge reaches x 33 and y 32.5, inside the 35-pixel picture.
    const QPointF badge(26.5, 26);
    const double badgeRadius = 6.5;
    switch (tool) {
        case Tool::NewContainer:
            drawVaultDoor(p, door);
            drawBadge(p, badge, badgeRadius, kGreen, Badge::Plus);
            break;
        case Tool::OpenContainer:
            drawOpenVault(p);
            break;
        case Tool::Save:
            drawDisk(p);
            break;
        case Tool::CloseContainer:
            drawVaultDoor(p, door);
            // Slate, not red: red crosses mark the two commands that delete something.
            drawBadge(p, badge, badgeRadius, kSlate, Badge::Cross);
            break;
        case Tool::NewFolder:
            drawFolder(p, folder, false);
            drawBadge(p, badge, badgeRadius, kGreen, Badge::Plus);
            break;
        case Tool::DeleteFolder:
            drawFolder(p, folder, false);
            drawBadge(p, badge, badgeRadius, kRed, Badge::Cross);
            break;
        case Tool::ViewPage:
            drawPage(p, QRectF(5.5, 3.5, 19, 26), 6, 5, 11);
            drawMagnifier(p, QPointF(22, 20.5), 6);
            break;
        case Tool::AddPages:
            // The rear sheet is painted first and has no text, as the front sheet covers most of
            // it.
            drawPage(p, QRectF(10.5, 2.5, 18, 23), 5, 0, 0);
            drawPage(p, QRectF(5.5, 6.5, 18, 24), 5, 4, 13);
            drawBadge(p, badge, badgeRadius, kGreen, Badge::Plus);
            break;
        case Tool::DeletePage:
            drawPage(p, page, 6, 5, 11);
            drawBadge(p, badge, badgeRadius, kRed, Badge::Cross);
            break;
        case Tool::ExportPage:
            drawPage(p, QRectF(4.5, 3.5, 19, 26), 6, 5, 11);
            drawArrowOut(p, QPointF(12.5, 21), QPointF(32.5, 21));
            break;
        case Tool::Help:
            drawHelpMark(p, QPointF(17.5, 17), 28);
            break;
    }
    return image;
}

// The look of a command that is not available: grey, lighter and half see-through, so it
// stays recognisable but clearly recedes on a light toolbar.
QImage disabledPicture(const QImage& source) {
    // Converted to plain ARGB because the colours are computed apart from the alpha. In the
    // premultiplied format they are already scaled by it, and half-transparent edges would come
    // out too dark.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        // Format_ARGB32 stores one QRgb per pixel, which is what makes this cast valid.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // Brightness with the usual weights in thousandths; green counts most. The weights add
            // up to 1000, so the result stays within 0 to 255.
            const int grey = (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
            // Squeezes 0 to 255 into 100 to 225, which removes both deep blacks and bright whites:
            // 128 becomes 100 + 62 = 162.
            const int soft = 100 + grey * 125 / 255;
            // Scales the alpha by about 0.65: opaque pixels get 165, and fully transparent ones
            // stay at 0.
            line[x] = qRgba(soft, soft, soft, qAlpha(c) * 165 / 255);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Folder-tree pictures, 16 x 16.
QImage treeRoot() {
    QImage image = newImage(16, 16);
    QPainter p(&image);
    setupPainter(p);
    // At width 13 drawVaultDoor() leaves out hinges, highlight and ticks.
    drawVaultDoor(p, QRectF(1.5, 1.5, 13, 13));
    return image;
}

// Both states use the same rectangle, so the folder does not jump in the tree when it opens.
QImage treeFolder(bool open) {
    QImage image = newImage(16, 16);
    QPainter p(&image);
    setupPainter(p);
    drawFolder(p, QRectF(0.5, 2.5, 15, 11), open);
    return image;
}

// The item-list picture of a web page: a sheet with a fold, a line of text and a globe.
QImage listPage(int size) {
    QImage image = newImage(size, size);
    QPainter p(&image);
    setupPainter(p);
    // Two fixed layouts, for 16 and 32 pixels. Other sizes are not scaled: they would show one of
    // these two in a larger or smaller picture.
    if (size >= 32) {
        drawPage(p, QRectF(5.5, 1.5, 21, 29), 7, 3, 7);
        // The globe comes after the page and covers the text lines it overlaps.
        drawGlobe(p, QPointF(16, 21.5), 6);
    } else {
        drawPage(p, QRectF(2.5, 0.5, 11, 15), 4, 1, 4);
        drawGlobe(p, QPointF(8, 10), 3.5);
    }
    return image;
}

// The program icon: the vault mark with its page. Below 32 pixels the mark is redrawn with
// fewer, bolder shapes so that it still reads as a vault door.
QImage appIcon(int size) {
    QImage image = newImage(size, size);
    QPainter p(&image);
    setupPainter(p);
    if (size >= 32) {
        // The mark fits itself into the square. At 32 pixels the width decides, 32 / 57 = 0.56,
        // and the height of about 29 is centred.
        drawVaultMark(p, QRectF(0, 0, size, size), true);
    } else {
        drawVaultDoor(p, QRectF(0.5, 1.5, 12, 12));
        // Asked for no text lines, as the inset of 2.5 pixels on each side would leave a line of
        // one pixel on a sheet 6 wide. The two lines are drawn by hand below.
        drawPage(p, QRectF(9.5, 6.5, 6, 9), 2, 0, 0);
        p.setPen(QPen(kPageText, 1.0));
        p.drawLine(QPointF(11, 10.5), QPointF(14, 10.5));
        p.drawLine(QPointF(11, 12.5), QPointF(14, 12.5));
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Writing and checking

bool save(const QImage& image, const QString& path) {
    // PNG stores colours that are not multiplied by the alpha, so the picture is converted before
    // it is written.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // The resolution is written into the file, so it is fixed here again for whatever image is
    // passed in.
    out.setDotsPerMeterX(3780);
    out.setDotsPerMeterY(3780);
    QImageWriter writer(path, "png");
    // PNG is lossless; quality only selects how hard it is compressed, and 0 gives the smallest
    // files.
    writer.setQuality(0);
    if (!writer.write(out)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. Each channel is first
// turned from its gamma-coded value into linear light, as the weights hold for linear light only.
double luminance(const QColor& c) {
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

// The WCAG contrast ratio, from 1 for equal colours to 1.05 / 0.05 = 21 for black and white. The
// lighter colour goes on top of the fraction, so the order of the arguments does not matter.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour seen when top, with its alpha, lies over below, which is taken as opaque. White with
// alpha 22 over a red of 0x4C: 76 + (255 - 76) x 22 / 255, about 91. The result is opaque.
QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a),
                            top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

bool checkContrast(const char* what, const QColor& text, const QColor& ground) {
    const double ratio = contrast(text, ground);
    // 4.5 is the WCAG level AA minimum for text of normal size.
    const bool ok = ratio >= 4.5;
    std::printf("  %-44s %5.2f %s\n", what, ratio, ok ? "ok" : "TOO LOW");
    return ok;
}

bool checkLook(const char* name, const Look& look) {
    std::printf("%s\n", name);
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    bool ok = true;
    // &= and not &&: each check runs and prints its line even after one has failed, so a single
    // run shows all the colours that are too close.
    ok &= checkContrast("white title on caption (top)", white, look.captionTop);
    ok &= checkContrast("white title on caption (bottom)", white, look.captionBottom);
    ok &= checkContrast("black text on body (top)", black, look.bodyTop);
    ok &= checkContrast("black text on body (bottom)", black, look.bodyBottom);
    // The drag band lightens the caption and so lowers the contrast of white text. The top is
    // where both the sheen and the caption gradient are lightest.
    const QColor band = over(QColor(255, 255, 255, 22), look.captionTop);
    ok &= checkContrast("white title on caption under drag band", white, band);
    // The highlight is translucent, so it is blended with each end of the caption gradient before
    // it is measured.
    ok &= checkContrast("white menu text on highlight (top)", white,
                        over(look.highlightFill, look.captionTop));
    ok &= checkContrast("white menu text on highlight (bottom)", white,
                        over(look.highlightFill, look.captionBottom));
    return ok;
}

bool checkButtons() {
    std::printf("buttons\n");
    // buttonWithText() writes its captions in this colour too; keep the two equal, or the preview
    // shows something other than what was measured.
    const QColor caption(0x1E, 0x27, 0x33);
    bool ok = true;
    for (bool hover : {false, true}) {
        const ButtonColours c = buttonColours(hover);
        ok &= checkContrast(hover ? "caption on highlighted (top)" : "caption on normal (top)",
                            caption, c.top);
        ok &=
            checkContrast(hover ? "caption on highlighted (bottom)" : "caption on normal (bottom)",
                          caption, c.bottom);
    }
    return ok;
}

// One picture and its file name within the folder of its set. find() looks pictures up by this
// name, and writeResourceList() lists it.
struct Entry {
    QString name;
    QImage image;
};

std::vector<Entry> builtInLook() {
    const Look l = daylightLook();
    std::vector<Entry> set = {
        {"a.png", dialogBackground(270, 259, l, true)},
        {"b.png", dialogBackground(325, 181, l, true)},
        {"c.png", dialogBackground(273, 118, l, false)},
        {"band_a.png", dragBand(273, 41)},
        {"band_b.png", dragBand(321, 41)},
        {"close.png", closeBox(false)},
        {"close_hover.png", closeBox(true)},
        {"button.png", button(false)},
        {"button_hover.png", button(true)},
        {"icon_information.png", icon(39, 38, IconKind::Information)},
        {"icon_question.png", icon(40, 42, IconKind::Question)},
        {"icon_error.png", icon(36, 34, IconKind::Error)},
        {"program.png", programPicture()},
        {"key.png", keyPicture()},
        {"main_1.png", topBand(1200, 80, l, true)},
        {"main_2.png", topBand(105, 120, l, false)},
        {"main_3.png", sideEdge(12, 900, 12, false, l)},
        {"main_4.png", sideEdge(16, 900, 15, true, l)},
        {"main_5.png", bottomBand(1204, 16, 1204, false, l)},
        {"main_6.png", bottomBand(217, 16, 216, true, l)},
        {"min.png", windowButton(20, 22, Glyph::Minimise, l)},
        {"normal.png", windowButton(16, 18, Glyph::Restore, l)},
        {"max.png", windowButton(16, 18, Glyph::Maximise, l)},
        {"exit.png", windowButton(20, 22, Glyph::Close, l)},
        {"menu.png", menuHighlight(l.highlightFill, l.highlightLine)},
    };
    // i becomes both the enumerator and the number in the file name. The disabled picture is
    // derived from the normal one, so the two cannot show different symbols.
    for (int i = 0; i < kToolCount; ++i) {
        const QImage picture = toolbarPicture(static_cast<Tool>(i));
        set.push_back({QString("toolbar_%1.png").arg(i), picture});
        set.push_back({QString("toolbar_%1_disabled.png").arg(i), disabledPicture(picture)});
    }
    set.push_back({"tree_root.png", treeRoot()});
    set.push_back({"tree_folder.png", treeFolder(false)});
    set.push_back({"tree_folder_open.png", treeFolder(true)});
    set.push_back({"list_page.png", listPage(16)});
    set.push_back({"list_page_32.png", listPage(32)});
    // 16 takes the simplified drawing in appIcon(); the other sizes are the scaled mark.
    for (int size : {16, 32, 64, 128}) {
        set.push_back({QString("app_%1.png").arg(size), appIcon(size)});
    }
    return set;
}

// Holds only what the Dusk look draws itself. Buttons, close boxes, message icons and toolbar
// pictures are not in here, so the preview takes them from the built-in set.
std::vector<Entry> skinSet1() {
    const Look l = duskLook();
    // The six menu pictures share one fill. Four use the look's own line colour, two a colour of
    // their own.
    const QColor fill = l.highlightFill;
    return {
        {"Image_1_a.png", dialogBackground(270, 259, l, true)},
        {"Image_1_b.png", dialogBackground(326, 180, l, true)},
        {"Image_1_c.png", dialogBackground(270, 116, l, false)},
        {"Image_1_1.png", topBand(1200, 80, l, true)},
        {"Image_1_2.png", topBand(105, 120, l, false)},
        {"Image_1_3.png", sideEdge(12, 900, 12, false, l)},
        {"Image_1_4.png", sideEdge(16, 900, 15, true, l)},
        {"Image_1_5.png", bottomBand(1204, 16, 1204, false, l)},
        {"Image_1_6.png", bottomBand(217, 16, 216, true, l)},
        {"Image_1_normal.png", windowButton(22, 17, Glyph::Restore, l)},
        {"Image_1_max.png", windowButton(22, 17, Glyph::Maximise, l)},
        {"menu_1_1.png", menuHighlight(fill, l.highlightLine)},
        {"menu_1_2.png", menuHighlight(fill, l.highlightLine)},
        {"menu_1_3_dv.png", menuHighlight(fill, l.highlightLine)},
        {"menu_1_3_wp.png", menuHighlight(fill, QColor(0x5F, 0xB8, 0xA8))},
        {"menu_1_3_cn.png", menuHighlight(fill, QColor(0xD8, 0x80, 0x86))},
        {"menu_1_4.png", menuHighlight(fill, l.highlightLine)},
    };
}

// ---------------------------------------------------------------------------------------------
// Preview: the pictures put together the way the windows use them, with sample texts.

QImage find(const std::vector<Entry>& set, const QString& name) {
    for (const Entry& e : set) {
        if (e.name == name) {
            return e.image;
        }
    }
    // A wrong name ends the program. find() serves only the preview, which main() starts after the
    // pictures and the resource list are written, so those are already on disk.
    std::fprintf(stderr, "no picture %s\n", qPrintable(name));
    std::exit(1);
}

void label(QPainter& p, int x, int y, const QString& text, const QColor& colour,
           bool bold = false) {
    // Starts from the painter's current font and leaves the changed one behind, so the weight set
    // here lasts until the next label() or restore().
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    // drawText() at a point takes the baseline, while y is the top of the text; 12, the pixel
    // size, leads from one to the other.
    p.drawText(QPoint(x, y + 12), text);
}

void buttonWithText(QPainter& p, const std::vector<Entry>& base, int x, int y, bool hover,
                    const QString& text) {
    p.drawImage(x, y, find(base, hover ? "button_hover.png" : "button.png"));
    // Keeps the weight that the last label() left on the painter; the callers draw a plain label
    // first.
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(0x1E, 0x27, 0x33));
    // 28 and not 29 rows high, so that the text is centred on the face of the button without its
    // shadow row.
    p.drawText(QRect(x, y, 85, 28), Qt::AlignCenter, text);
}

void previewMessageBox(QPainter& p, int x, int y, const QImage& back,
                       const std::vector<Entry>& base, const QString& iconName) {
    p.save();
    p.translate(x, y);
    // A light frame, 5 pixels larger than the dialog at the right and bottom, stands in for the
    // window around it.
    p.fillRect(QRect(0, 0, back.width() + 5, back.height() + 5), QColor(0xF0, 0xF0, 0xF0));
    p.drawImage(0, 0, back);
    // Band over background, close box over band: the other way round the sheen would lie on the
    // box.
    p.drawImage(0, 0, find(base, "band_b.png"));
    p.drawImage(302, 4, find(base, "close.png"));
    label(p, 79, 11, "Pagevault", Qt::white, true);
    const QImage ic = find(base, iconName);
    p.drawImage(32, 56, ic);
    label(p, 20, 110, "Delete the selected page?", Qt::black);
    label(p, 20, 126, "This cannot be undone.", Qt::black);
    // One button is shown highlighted and one normal, so a single box shows both states.
    buttonWithText(p, base, 223, 51, true, "Yes");
    buttonWithText(p, base, 223, 81, false, "No");
    p.restore();
}

void previewAbout(QPainter& p, int x, int y, const QImage& back, const std::vector<Entry>& base) {
    p.save();
    p.translate(x, y);
    p.drawImage(0, 0, back);
    p.drawImage(0, 0, find(base, "band_a.png"));
    // The hover state is shown here, as the message box already has the normal one.
    p.drawImage(250, 4, find(base, "close_hover.png"));
    label(p, 88, 11, "About Pagevault", Qt::white, true);
    label(p, 38, 70, "Pagevault 1.0", Qt::black, true);
    // A grey row with a white one below it gives an engraved separator; the same pair follows at
    // rows 192 and 193.
    p.fillRect(QRect(24, 94, 228, 1), QColor(0xA0, 0xA0, 0xA0));
    p.fillRect(QRect(24, 95, 228, 1), Qt::white);
    p.drawImage(30, 102, find(base, "program.png"));
    label(p, 115, 108, "Saved web pages", Qt::black);
    label(p, 115, 122, "in one protected file.", Qt::black);
    p.fillRect(QRect(24, 192, 228, 1), QColor(0xA0, 0xA0, 0xA0));
    p.fillRect(QRect(24, 193, 228, 1), Qt::white);
    buttonWithText(p, base, 167, 210, false, "OK");
    p.restore();
}

void previewTransient(QPainter& p, int x, int y, const QImage& back) {
    p.save();
    p.translate(x, y);
    // Drawn into a fixed rectangle: the built-in picture fits as it is, while Dusk's 270 x 116 is
    // stretched to 273 x 118.
    p.drawImage(QRect(0, 0, 273, 118), back);
    p.fillRect(QRect(15, 53, 241, 47), QColor(0xF0, 0xF0, 0xF0));
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    // One less in each direction than the fill, because the pen adds a pixel; the frame then lies
    // on the fill's outer rows and columns.
    p.drawRect(15, 53, 240, 46);
    label(p, 30, 68, "Saving the container...", Qt::black);
    p.restore();
}

void previewMain(QPainter& p, int x, int y, const std::vector<Entry>& set,
                 const std::vector<Entry>& base, bool skin1) {
    const int w = 760;
    const int h = 300;
    p.save();
    p.translate(x, y);
    // Keeps everything inside the sample window, also where a text would run past its edge.
    p.setClipRect(QRect(0, 0, w, h));
    // The two sets name the same six pieces differently; the prefix is all that changes.
    const QString pre = skin1 ? "Image_1_" : "main_";
    p.fillRect(QRect(0, 0, w, h), Qt::white);
    // Crops the piece to what a window of this size shows: 760 - 105 = 655 of its 1200 columns and
    // 50 of its 80 rows.
    p.drawImage(0, 0, find(set, pre + "1.png"), 0, 0, w - 105, 50);
    p.drawImage(w - 105, 0, find(set, pre + "2.png"), 0, 0, 105, 50);
    // The side edges fill what the top band (50) and the bottom band (16) leave: 300 - 66 = 234
    // rows.
    p.drawImage(0, 50, find(set, pre + "3.png"), 0, 0, 12, h - 66);
    // Takes 15 of the 16 columns, the visible width given to sideEdge(). The last bottom piece is
    // cropped to 216 of 217 in the same way.
    p.drawImage(w - 15, 50, find(set, pre + "4.png"), 0, 0, 15, h - 66);
    p.drawImage(0, h - 16, find(set, pre + "5.png"), 0, 0, w - 216, 16);
    p.drawImage(w - 216, h - 16, find(set, pre + "6.png"), 0, 0, 216, 16);
    const int bx = w - 105;
    p.drawImage(bx + 43, 2, find(base, "min.png"));
    // Dusk has its own restore picture, 22 wide instead of 16, and so a different position.
    // Minimise and close come from the built-in set for both looks.
    if (skin1) {
        p.drawImage(bx + 58, 4, find(set, "Image_1_normal.png"));
    } else {
        p.drawImage(bx + 65, 4, find(base, "normal.png"));
    }
    p.drawImage(bx + 82, 2, find(base, "exit.png"));
    label(p, 88, 6, "Pagevault - travel.dv", Qt::white, true);
    // x 143 is 79 + 64, the place of the second menu, so Folder appears highlighted. It is drawn
    // before the menu texts, which lie over it.
    p.drawImage(143, 24, find(set, skin1 ? "menu_1_2.png" : "menu.png"));
    const char* menus[] = {"System", "Folder", "Page", "Help"};
    for (int i = 0; i < 4; ++i) {
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(false);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(79 + 64 * i, 24, 63, 16), Qt::AlignCenter, menus[i]);
    }
    p.fillRect(QRect(12, 50, w - 27, 44), QColor(0xF3, 0xF3, 0xF3));
    label(p, 30, 110, "Folder tree        |  Name            Size     Date", Qt::black);
    p.restore();
}

// Draws `image` magnified by `factor` without smoothing, so single pixels can be judged.
void drawMagnified(QPainter& p, int x, int y, const QImage& image, int factor) {
    p.save();
    // Switched off for this call only; setupPainter() turned it on, and smoothing would blur the
    // pixels that are to be judged.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(x, y, image.width() * factor, image.height() * factor), image);
    p.restore();
}

// Toolbar, tree, list and program icons: at their size on a light toolbar and on white, then
// magnified.
void previewIcons(QPainter& p, int x, int y, const std::vector<Entry>& base) {
    p.save();
    p.translate(x, y);
    // Eleven pictures at a pitch of 38 plus a margin: 11 x 38 + 6 = 424 pixels.
    const int strip = kToolCount * 38 + 6;
    const QColor grounds[] = {QColor(0xF0, 0xF0, 0xF0), Qt::white};
    // The same strip on two grounds, 14 pixels apart: normal pictures in the upper row, disabled
    // ones in the lower.
    for (int g = 0; g < 2; ++g) {
        const int sx = g * (strip + 14);
        p.fillRect(QRect(sx, 0, strip, 84), grounds[g]);
        for (int i = 0; i < kToolCount; ++i) {
            p.drawImage(sx + 4 + i * 38, 4, find(base, QString("toolbar_%1.png").arg(i)));
            p.drawImage(sx + 4 + i * 38, 45,
                        find(base, QString("toolbar_%1_disabled.png").arg(i)));
        }
    }

    // A folder tree and a page list as the main window shows them.
    const int tx = 2 * (strip + 14);
    p.fillRect(QRect(tx, 0, 300, 84), Qt::white);
    p.drawImage(tx + 6, 4, find(base, "tree_root.png"));
    label(p, tx + 26, 3, "travel.wp", Qt::black);
    // A selection bar behind the open folder; it must be drawn before the icon and the name.
    p.fillRect(QRect(tx + 22, 22, 80, 18), QColor(0xCC, 0xE0, 0xF6));
    p.drawImage(tx + 24, 23, find(base, "tree_folder_open.png"));
    label(p, tx + 44, 23, "Recipes", Qt::black);
    p.drawImage(tx + 24, 43, find(base, "tree_folder.png"));
    label(p, tx + 44, 43, "Travel", Qt::black);
    p.drawImage(tx + 24, 63, find(base, "tree_folder.png"));
    label(p, tx + 44, 63, "Work", Qt::black);
    p.drawImage(tx + 130, 4, find(base, "list_page.png"));
    label(p, tx + 150, 3, "Bread.html", Qt::black);
    p.drawImage(tx + 130, 24, find(base, "list_page.png"));
    label(p, tx + 150, 23, "Soup.html", Qt::black);
    p.drawImage(tx + 130, 46, find(base, "list_page_32.png"));
    p.drawImage(tx + 170, 46, find(base, "list_page_32.png"));
    int ax = tx + 310;
    for (int size : {16, 32, 64}) {
        p.fillRect(QRect(ax, 0, size + 8, 84), QColor(0xF0, 0xF0, 0xF0));
        p.drawImage(ax + 4, 4, find(base, QString("app_%1.png").arg(size)));
        // Each panel is size + 8 wide, so a step of size + 12 leaves 4 pixels between them.
        ax += size + 12;
    }

    // Magnified: toolbar pictures three times, 16-pixel pictures six times.
    for (int g = 0; g < 2; ++g) {
        // Normal pictures start at y 100, disabled ones at y 218. A cell is 113 wide: 35 x 3 = 105
        // plus 8 pixels of margin.
        const int gy = 100 + g * 118;
        p.fillRect(QRect(0, gy, kToolCount * 113 + 8, 113), QColor(0xF0, 0xF0, 0xF0));
        for (int i = 0; i < kToolCount; ++i) {
            const QString name =
                QString(g == 0 ? "toolbar_%1.png" : "toolbar_%1_disabled.png").arg(i);
            drawMagnified(p, 4 + i * 113, gy + 4, find(base, name), 3);
        }
    }
    const char* small[] = {"tree_root.png", "tree_folder.png", "tree_folder_open.png",
                           "list_page.png", "app_16.png"};
    for (int i = 0; i < 5; ++i) {
        // Cells of 104 pixels, 16 x 6 plus 8, with the ground alternating between grey and white
        // to show how the edges look on both.
        p.fillRect(QRect(i * 104, 340, 104, 104), i % 2 ? Qt::white : QColor(0xF0, 0xF0, 0xF0));
        drawMagnified(p, i * 104 + 4, 344, find(base, small[i]), 6);
    }
    p.fillRect(QRect(530, 340, 210, 104), Qt::white);
    drawMagnified(p, 534, 344, find(base, "list_page_32.png"), 3);
    drawMagnified(p, 636, 344, find(base, "app_32.png"), 3);
    // x 1270 lies to the right of the magnified rows, which end at 11 x 113 + 8 = 1251.
    p.fillRect(QRect(1270, 100, 136, 136), QColor(0xF0, 0xF0, 0xF0));
    p.drawImage(1274, 104, find(base, "app_128.png"));
    p.fillRect(QRect(1270, 250, 136, 136), Qt::white);
    p.drawImage(1274, 254, find(base, "app_128.png"));
    p.restore();
}

// Places all samples at fixed positions. The canvas size is fixed as well, so a sample added
// beyond 1580 x 1500 would be cut off.
bool writePreview(const QString& path, const std::vector<Entry>& base,
                  const std::vector<Entry>& set1) {
    QImage canvas = newImage(1580, 1500);
    canvas.fill(QColor(0x8C, 0x8C, 0x8C));
    QPainter p(&canvas);
    setupPainter(p);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    previewMessageBox(p, 20, 20, find(base, "b.png"), base, "icon_question.png");
    previewMessageBox(p, 370, 20, find(set1, "Image_1_b.png"), base, "icon_information.png");
    previewAbout(p, 720, 20, find(base, "a.png"), base);
    previewAbout(p, 1010, 20, find(set1, "Image_1_a.png"), base);
    previewTransient(p, 20, 230, find(base, "c.png"));
    previewTransient(p, 320, 230, find(set1, "Image_1_c.png"));
    p.drawImage(620, 240, find(base, "icon_information.png"));
    p.drawImage(670, 240, find(base, "icon_question.png"));
    p.drawImage(720, 240, find(base, "icon_error.png"));
    p.drawImage(770, 240, find(base, "key.png"));
    p.drawImage(1300, 30, find(base, "program.png"));
    p.save();
    p.translate(1300, 100);
    // Unlike drawMagnified(), this enlargement is smoothed, as the painter still has the hint from
    // setupPainter().
    p.scale(4, 4);
    p.drawImage(0, 0, find(base, "program.png"));
    p.restore();
    // For the built-in look the set and the base are the same; for Dusk the second argument fills
    // in the pictures its own set does not have.
    previewMain(p, 20, 380, base, base, false);
    previewMain(p, 800, 380, set1, base, true);
    p.save();
    p.translate(20, 700);
    p.scale(4, 4);
    p.drawImage(0, 0, find(base, "icon_information.png"));
    p.drawImage(45, 0, find(base, "icon_question.png"));
    p.drawImage(90, 0, find(base, "icon_error.png"));
    p.drawImage(130, 0, find(base, "button.png"));
    p.drawImage(130, 32, find(base, "button_hover.png"));
    p.drawImage(220, 0, find(base, "close.png"));
    p.drawImage(220, 20, find(base, "close_hover.png"));
    // A dark ground for the window buttons, whose light glyphs need the caption colour behind
    // them.
    p.fillRect(QRect(245, 0, 60, 56), duskLook().captionTop);
    p.drawImage(248, 4, find(base, "min.png"));
    p.drawImage(270, 4, find(set1, "Image_1_normal.png"));
    p.drawImage(248, 30, find(base, "exit.png"));
    p.drawImage(270, 30, find(set1, "Image_1_max.png"));
    p.restore();
    previewIcons(p, 20, 1040, base);
    // Ends the painting before the canvas is converted and written by save().
    p.end();
    return save(canvas, path);
}

}  // namespace

// Writes the resource list for every picture, under the prefix /skins, so that a rebuilt set never
// drifts from the list the program compiles in.
bool writeResourceList(const QString& outDir,
                       const std::vector<std::pair<QString, const std::vector<Entry>*>>& sets) {
    QFile file(outDir + "/skins.qrc");
    // Truncate drops an older list, so entries of pictures that no longer exist do not survive.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    QByteArray text = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/skins\">\n";
    for (const auto& [folder, entries] : sets) {
        for (const Entry& e : *entries) {
            // Paths are relative to the list's own folder, so a.png of set 0 is listed as 0/a.png
            // and found in the program under :/skins/0/a.png. Names go in unescaped and must not
            // contain XML special characters.
            text += "    <file>" + (folder + "/" + e.name).toUtf8() + "</file>\n";
        }
    }
    text += "  </qresource>\n</RCC>\n";
    // A short write counts as a failure too, since the number of bytes written is compared with
    // the whole text.
    return file.write(text) == text.size();
}

// Checks the colours, draws both sets in memory, writes the pictures, then the resource list and
// last the optional preview. Returns 2 for wrong arguments, 1 for a failed check or write, and 0
// when all went well.
int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
        std::fprintf(stderr, "usage: make_skins OUTPUT_DIR [--preview FILE]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);

    // Runs before any file is written, so a failed check leaves the output folder as it was. With
    // &= all three reports are printed even if the first one fails.
    bool ok = checkLook("Daylight (skin 0)", daylightLook());
    ok &= checkLook("Dusk (skin 1)", duskLook());
    ok &= checkButtons();
    if (!ok) {
        std::fprintf(stderr, "a text colour is not readable on its picture\n");
        return 1;
    }

    const std::vector<Entry> base = builtInLook();
    const std::vector<Entry> set1 = skinSet1();
    // Only pointers to the two sets are kept, so base and set1 must live as long as this list. The
    // names are both the folders on disk and the path parts in the resource list.
    const std::vector<std::pair<QString, const std::vector<Entry>*>> sets = {{"0", &base},
                                                                             {"1", &set1}};
    for (const auto& [folder, entries] : sets) {
        const QString dir = outDir + "/" + folder;
        // mkpath() creates missing parents and also succeeds when the folder is already there, so
        // the tool can be run again on the same output.
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
            return 1;
        }
        for (const Entry& e : *entries) {
            // Stops at the first failure; save() has printed the reason, and pictures written
            // before it stay.
            if (!save(e.image, dir + "/" + e.name)) {
                return 1;
            }
        }
    }

    // Comes after the pictures, so the list is written only once each file it names has been
    // saved.
    if (!writeResourceList(outDir, sets)) {
        return 1;
    }

    if (argc == 4) {
        // Sample texts need fonts, and fonts need a GUI application; the pictures themselves do
        // not, so only the preview creates one.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            // Lets the preview run without a display, while a platform chosen by the caller is
            // kept.
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // A count of 1 hides the tool's own arguments from Qt. QGuiApplication keeps a reference
        // to it, so it has to be a variable that outlives app.
        int appArgc = 1;
        QGuiApplication app(appArgc, argv);
        if (!writePreview(QString::fromLocal8Bit(argv[3]), base, set1)) {
            return 1;
        }
    }
    return 0;
}
