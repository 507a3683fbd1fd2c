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
    QColor captionLine;  // last row of the caption band
    QColor accent;       // warm rule under the caption band; transparent for none
    QColor bodyTop;
    QColor bodyBottom;
    QColor border;
    QColor edgeOuter;  // main window frame
    QColor edgeFill;
    QColor edgeInner;
    QColor glyph;  // window-button glyphs
    QColor highlightFill;
    QColor highlightLine;
};

Look daylightLook() {
    return Look{QColor(0x4C, 0x64, 0x83), QColor(0x40, 0x56, 0x74), QColor(0x34, 0x48, 0x61),
                QColor(0, 0, 0, 0),       QColor(0xFF, 0xFF, 0xFF), QColor(0xF2, 0xF5, 0xF9),
                QColor(0x8A, 0x9B, 0xB0), QColor(0x7E, 0x90, 0xA6), QColor(0xDD, 0xE4, 0xEC),
                QColor(0xC3, 0xCE, 0xDA), QColor(0xFF, 0xFF, 0xFF), QColor(255, 255, 255, 28),
                QColor(255, 255, 255, 96)};
}

Look duskLook() {
    return Look{
        QColor(0x36, 0x41, 0x52),     QColor(0x27, 0x30, 0x3E), QColor(0x1F, 0x27, 0x33),
        QColor(0xD9, 0x9A, 0x4E),     QColor(0xF8, 0xF5, 0xF0), QColor(0xEE, 0xE9, 0xE1),
        QColor(0x2A, 0x33, 0x40),     QColor(0x1C, 0x22, 0x2C), QColor(0x2E, 0x37, 0x45),
        QColor(0x42, 0x4D, 0x5E),     QColor(0xFF, 0xF4, 0xE6), QColor(0xD9, 0x9A, 0x4E, 70),
        QColor(0xD9, 0x9A, 0x4E, 255)};
}

constexpr int kBandHeight = 41;     // dialog drag band
constexpr int kTopBandHeight = 50;  // visible height of the main window's top band

QImage newImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

void setupPainter(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// ---------------------------------------------------------------------------------------------
// Marks and glyphs

// The program's mark: a vault door with a page in front of it. Drawn into `r`.
void drawVaultMark(QPainter& p, const QRectF& r, bool withPage) {
    const double s = std::min(r.width() / 57.0, r.height() / 52.0);
    p.save();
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
    for (int i = 0; i < 12; ++i) {
        const double a = i * 30.0 * M_PI / 180.0;
        p.drawLine(c + QPointF(std::cos(a) * 7.6, std::sin(a) * 7.6),
                   c + QPointF(std::cos(a) * 9.2, std::sin(a) * 9.2));
    }
    p.setPen(QPen(QColor(0xD9, 0x9A, 0x4E), 2.2, Qt::SolidLine, Qt::RoundCap));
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
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawPath(page.translated(1, 1));
        p.setBrush(QColor(0xFD, 0xFD, 0xFC));
        p.setPen(QPen(QColor(0x7F, 0x91, 0xA7), 1.0));
        p.drawPath(page);
        QPainterPath fold;
        fold.moveTo(48, 19);
        fold.lineTo(48, 25);
        fold.lineTo(54, 25);
        p.setBrush(QColor(0xDD, 0xE4, 0xEC));
        p.drawPath(fold);
        p.setPen(QPen(QColor(0x9A, 0xAA, 0xBD), 1.4, Qt::SolidLine, Qt::RoundCap));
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
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, look.bodyTop);
    g.setColorAt(1, look.bodyBottom);
    p.fillRect(r, g);
}

void fillCaption(QPainter& p, int w, int h, const Look& look) {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, look.captionTop);
    g.setColorAt(1, look.captionBottom);
    p.fillRect(QRect(0, 0, w, h), g);
    p.fillRect(QRect(0, 0, w, 1), QColor(255, 255, 255, 40));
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
    fillBody(p, QRect(0, kBandHeight, w, h - kBandHeight), look);
    fillCaption(p, w, kBandHeight, look);
    // Soft shadow the band throws on the body.
    QLinearGradient shade(0, kBandHeight, 0, kBandHeight + 5);
    shade.setColorAt(0, QColor(0, 0, 0, 30));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(0, kBandHeight, w, 5), shade);
    if (withMark) {
        drawVaultMark(p, QRectF(26, 8, 34, 26), false);
    }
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
    g.setColorAt(0, QColor(255, 255, 255, 22));
    g.setColorAt(0.5, QColor(255, 255, 255, 6));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, w, h), g);
    return image;
}

QImage closeBox(bool hover) {
    QImage image = newImage(17, 17);
    QPainter p(&image);
    setupPainter(p);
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
    p.drawLine(QPointF(5.5, 5.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 5.5), QPointF(5.5, 11.5));
    return image;
}

struct ButtonColours {
    QColor top;
    QColor bottom;
    QColor border;
};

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
    p.drawLine(QPointF(6, 1.5), QPointF(79, 1.5));
    if (hover) {
        p.setPen(QPen(QColor(0x5E, 0x90, 0xC8, 70), 1.0));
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
    const double d = std::min(w, h) - 3.0;
    const QPointF c(w / 2.0, (h - 1.5) / 2.0);
    QColor base;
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
    g.setColorAt(0, base.lighter(112));
    g.setColorAt(1, base);
    p.setBrush(g);
    p.drawEllipse(c, d / 2, d / 2);

    const QColor white(255, 255, 255);
    const double stroke = d * 0.115;
    switch (kind) {
        case IconKind::Information: {
            p.setBrush(white);
            p.drawEllipse(QPointF(c.x(), c.y() - d * 0.22), d * 0.075, d * 0.075);
            const double sw = d * 0.13;
            p.drawRoundedRect(QRectF(c.x() - sw / 2, c.y() - d * 0.09, sw, d * 0.36), sw / 2,
                              sw / 2);
            break;
        }
        case IconKind::Question: {
            const double r = d * 0.155;
            const QPointF arcCentre(c.x(), c.y() - d * 0.11);
            QPainterPath path;
            path.arcMoveTo(QRectF(arcCentre.x() - r, arcCentre.y() - r, 2 * r, 2 * r), 165);
            path.arcTo(QRectF(arcCentre.x() - r, arcCentre.y() - r, 2 * r, 2 * r), 165, -225);
            path.quadTo(QPointF(c.x(), c.y() + d * 0.01), QPointF(c.x(), c.y() + d * 0.1));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
            p.setPen(Qt::NoPen);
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
    key = key.simplified();
    p.save();
    p.translate(0.5, 2.5);
    p.drawPath(key);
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
    fillCaption(p, w, kTopBandHeight, look);
    p.fillRect(QRect(0, kTopBandHeight, w, h - kTopBandHeight), look.captionBottom);
    if (withMark) {
        drawVaultMark(p, QRectF(24, 6, 48, 38), false);
    }
    return image;
}

// Side edge of the main window. `outerAtRight` puts the window's outline on the right side.
QImage sideEdge(int w, int h, int visibleWidth, bool outerAtRight, const Look& look) {
    QImage image = newImage(w, h);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w, h), look.edgeFill);
    const int outer = outerAtRight ? visibleWidth - 1 : 0;
    const int inner = outerAtRight ? 0 : visibleWidth - 1;
    p.fillRect(QRect(outer, 0, 1, h), look.edgeOuter);
    p.fillRect(QRect(inner, 0, 1, h), look.edgeInner);
    if (outerAtRight && w > visibleWidth) {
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
    p.fillRect(QRect(0, 0, w, 1), look.edgeInner);
    p.fillRect(QRect(0, h - 1, w, 1), look.edgeOuter);
    if (grip) {
        const QColor dot = look.accent.alpha() > 0 ? look.accent : QColor(0x8A, 0x9B, 0xB0);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col <= row; ++col) {
                const double x = visibleWidth - 4.5 - col * 4;
                const double y = h - 4.5 - (2 - row) * 4;
                p.drawEllipse(QPointF(x, y), 1.1, 1.1);
            }
        }
        p.setPen(look.edgeOuter);
        p.drawLine(visibleWidth - 1, 0, visibleWidth - 1, h - 1);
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
    const QPointF c(w / 2.0, h / 2.0);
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
                p.drawPolyline(QPolygonF({QPointF(-2, -2), QPointF(-2, -5), QPointF(6, -5),
                                          QPointF(6, 2), QPointF(3, 2)}));
                break;
            case Glyph::Maximise:
                p.drawRect(QRectF(-5, -5, 10, 10));
                p.drawLine(QPointF(-5, -4), QPointF(5, -4));
                break;
            case Glyph::Close:
                p.drawLine(QPointF(-4.5, -4.5), QPointF(4.5, 4.5));
                p.drawLine(QPointF(4.5, -4.5), QPointF(-4.5, 4.5));
                break;
        }
        p.restore();
    };
    draw(QColor(0, 0, 0, 70), QPointF(0, 1));
    draw(look.glyph, QPointF(0, 0));
    return image;
}

// Highlight behind a menu-bar button (63 x 17). `line` marks its lower edge.
QImage menuHighlight(const QColor& fill, const QColor& line) {
    QImage image = newImage(63, 17);
    QPainter p(&image);
    setupPainter(p);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 62, 16), 4, 4);
    p.setBrush(line);
    p.drawRoundedRect(QRectF(6, 14, 51, 2), 1, 1);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Writing and checking

bool save(const QImage& image, const QString& path) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    out.setDotsPerMeterX(3780);
    out.setDotsPerMeterY(3780);
    QImageWriter writer(path, "png");
    writer.setQuality(0);
    if (!writer.write(out)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

double luminance(const QColor& c) {
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a),
                            top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

bool checkContrast(const char* what, const QColor& text, const QColor& ground) {
    const double ratio = contrast(text, ground);
    const bool ok = ratio >= 4.5;
    std::printf("  %-44s %5.2f %s\n", what, ratio, ok ? "ok" : "TOO LOW");
    return ok;
}

bool checkLook(const char* name, const Look& look) {
    std::printf("%s\n", name);
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    bool ok = true;
    ok &= checkContrast("white title on caption (top)", white, look.captionTop);
    ok &= checkContrast("white title on caption (bottom)", white, look.captionBottom);
    ok &= checkContrast("black text on body (top)", black, look.bodyTop);
    ok &= checkContrast("black text on body (bottom)", black, look.bodyBottom);
    const QColor band = over(QColor(255, 255, 255, 22), look.captionTop);
    ok &= checkContrast("white title on caption under drag band", white, band);
    ok &= checkContrast("white menu text on highlight (top)", white,
                        over(look.highlightFill, look.captionTop));
    ok &= checkContrast("white menu text on highlight (bottom)", white,
                        over(look.highlightFill, look.captionBottom));
    return ok;
}

bool checkButtons() {
    std::printf("buttons\n");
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

struct Entry {
    QString name;
    QImage image;
};

std::vector<Entry> builtInLook() {
    const Look l = daylightLook();
    return {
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
}

std::vector<Entry> skinSet1() {
    const Look l = duskLook();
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
    std::fprintf(stderr, "no picture %s\n", qPrintable(name));
    std::exit(1);
}

void label(QPainter& p, int x, int y, const QString& text, const QColor& colour,
           bool bold = false) {
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QPoint(x, y + 12), text);
}

void buttonWithText(QPainter& p, const std::vector<Entry>& base, int x, int y, bool hover,
                    const QString& text) {
    p.drawImage(x, y, find(base, hover ? "button_hover.png" : "button.png"));
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(0x1E, 0x27, 0x33));
    p.drawText(QRect(x, y, 85, 28), Qt::AlignCenter, text);
}

void previewMessageBox(QPainter& p, int x, int y, const QImage& back,
                       const std::vector<Entry>& base, const QString& iconName) {
    p.save();
    p.translate(x, y);
    p.fillRect(QRect(0, 0, back.width() + 5, back.height() + 5), QColor(0xF0, 0xF0, 0xF0));
    p.drawImage(0, 0, back);
    p.drawImage(0, 0, find(base, "band_b.png"));
    p.drawImage(302, 4, find(base, "close.png"));
    label(p, 79, 11, "Pagevault", Qt::white, true);
    const QImage ic = find(base, iconName);
    p.drawImage(32, 56, ic);
    label(p, 20, 110, "Delete the selected page?", Qt::black);
    label(p, 20, 126, "This cannot be undone.", Qt::black);
    buttonWithText(p, base, 223, 51, true, "Yes");
    buttonWithText(p, base, 223, 81, false, "No");
    p.restore();
}

void previewAbout(QPainter& p, int x, int y, const QImage& back, const std::vector<Entry>& base) {
    p.save();
    p.translate(x, y);
    p.drawImage(0, 0, back);
    p.drawImage(0, 0, find(base, "band_a.png"));
    p.drawImage(250, 4, find(base, "close_hover.png"));
    label(p, 88, 11, "About Pagevault", Qt::white, true);
    label(p, 38, 70, "Pagevault 1.0", Qt::black, true);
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
    p.drawImage(QRect(0, 0, 273, 118), back);
    p.fillRect(QRect(15, 53, 241, 47), QColor(0xF0, 0xF0, 0xF0));
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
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
    p.setClipRect(QRect(0, 0, w, h));
    const QString pre = skin1 ? "Image_1_" : "main_";
    p.fillRect(QRect(0, 0, w, h), Qt::white);
    p.drawImage(0, 0, find(set, pre + "1.png"), 0, 0, w - 105, 50);
    p.drawImage(w - 105, 0, find(set, pre + "2.png"), 0, 0, 105, 50);
    p.drawImage(0, 50, find(set, pre + "3.png"), 0, 0, 12, h - 66);
    p.drawImage(w - 15, 50, find(set, pre + "4.png"), 0, 0, 15, h - 66);
    p.drawImage(0, h - 16, find(set, pre + "5.png"), 0, 0, w - 216, 16);
    p.drawImage(w - 216, h - 16, find(set, pre + "6.png"), 0, 0, 216, 16);
    const int bx = w - 105;
    p.drawImage(bx + 43, 2, find(base, "min.png"));
    if (skin1) {
        p.drawImage(bx + 58, 4, find(set, "Image_1_normal.png"));
    } else {
        p.drawImage(bx + 65, 4, find(base, "normal.png"));
    }
    p.drawImage(bx + 82, 2, find(base, "exit.png"));
    label(p, 88, 6, "Pagevault - travel.dv", Qt::white, true);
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

bool writePreview(const QString& path, const std::vector<Entry>& base,
                  const std::vector<Entry>& set1) {
    QImage canvas = newImage(1580, 1020);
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
    p.scale(4, 4);
    p.drawImage(0, 0, find(base, "program.png"));
    p.restore();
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
    p.fillRect(QRect(245, 0, 60, 56), duskLook().captionTop);
    p.drawImage(248, 4, find(base, "min.png"));
    p.drawImage(270, 4, find(set1, "Image_1_normal.png"));
    p.drawImage(248, 30, find(base, "exit.png"));
    p.drawImage(270, 30, find(set1, "Image_1_max.png"));
    p.restore();
    p.end();
    return save(canvas, path);
}

}  // namespace

// Writes the resource list for every picture, under the prefix /skins, so that a rebuilt set never
// drifts from the list the program compiles in.
bool writeResourceList(const QString& outDir,
                       const std::vector<std::pair<QString, const std::vector<Entry>*>>& sets) {
    QFile file(outDir + "/skins.qrc");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    QByteArray text = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/skins\">\n";
    for (const auto& [folder, entries] : sets) {
        for (const Entry& e : *entries) {
            text += "    <file>" + (folder + "/" + e.name).toUtf8() + "</file>\n";
        }
    }
    text += "  </qresource>\n</RCC>\n";
    return file.write(text) == text.size();
}

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
        std::fprintf(stderr, "usage: make_skins OUTPUT_DIR [--preview FILE]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);

    bool ok = checkLook("Daylight (skin 0)", daylightLook());
    ok &= checkLook("Dusk (skin 1)", duskLook());
    ok &= checkButtons();
    if (!ok) {
        std::fprintf(stderr, "a text colour is not readable on its picture\n");
        return 1;
    }

    const std::vector<Entry> base = builtInLook();
    const std::vector<Entry> set1 = skinSet1();
    const std::vector<std::pair<QString, const std::vector<Entry>*>> sets = {{"0", &base},
                                                                             {"1", &set1}};
    for (const auto& [folder, entries] : sets) {
        const QString dir = outDir + "/" + folder;
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
            return 1;
        }
        for (const Entry& e : *entries) {
            if (!save(e.image, dir + "/" + e.name)) {
                return 1;
            }
        }
    }

    if (!writeResourceList(outDir, sets)) {
        return 1;
    }

    if (argc == 4) {
        // Sample texts need fonts, and fonts need a GUI application; the pictures themselves do
        // not, so only the preview creates one.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        int appArgc = 1;
        QGuiApplication app(appArgc, argv);
        if (!writePreview(QString::fromLocal8Bit(argv[3]), base, set1)) {
            return 1;
        }
    }
    return 0;
}
