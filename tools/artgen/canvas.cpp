/*
 * Makes transparent premultiplied images and the shapes, brushes and effects that are painted on
 * them. Strip drives multi-frame images: it creates one canvas and calls the given function once
 * per state, with a painter already moved and clipped to that frame. The shape and gradient
 * helpers return paths and brushes and touch no painter, while Glow and DrawLogo paint directly
 * and put the painter's state back before they return. Nothing is remembered between calls.
 */
#include "canvas.h"

#include <QLinearGradient>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>

namespace pd7::art {

QColor WithAlpha(QColor c, int alpha)
{
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

QColor Mix(const QColor& a, const QColor& b, double t)
{
    // Rounds to the nearest step: from 255 to 226 at t = 0.7 gives 234.7 and so 235. t is not
    // clamped here, so the caller keeps it in range.
    const auto lerp = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

QImage Canvas(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void Prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QImage Strip(int width, int height, int states, const FrameFn& draw)
{
    QImage img = Canvas(width, height);
    // Integer division: 61 pixels for 4 states give frames of 15 and one spare column. states must
    // not be zero.
    const int frameWidth = width / states;
    for (int s = 0; s < states; ++s) {
        // A new painter for each frame, so a pen, brush, clip or transform left behind by draw
        // cannot carry over into the next one.
        QPainter p(&img);
        Prepare(p);
        p.translate(s * frameWidth, 0);
        // The clip follows the translation because it is given in painter coordinates. Whatever
        // draw paints past its frame is cut off instead of landing in the neighbour.
        p.setClipRect(0, 0, frameWidth, height);
        draw(p, QRectF(0, 0, frameWidth, height), s);
    }
    return img;
}

QPainterPath RoundedRect(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath Pill(const QRectF& r)
{
    const double radius = std::min(r.width(), r.height()) / 2.0;
    return RoundedRect(r, radius);
}

QBrush VGradient(const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return QBrush(g);
}

QBrush HGradient(const QRectF& r, const QColor& left, const QColor& right)
{
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    return QBrush(g);
}

void Glow(QPainter& p, const QPainterPath& path, const QColor& colour, double reach, int peakAlpha)
{
    const int layers = std::max(2, static_cast<int>(std::ceil(reach * 2)));
    // Held below 1, since a full peak would make each layer opaque and the fade would vanish.
    // Reach 2.5 and peak 60 give 5 layers of alpha 13, with widths 5, 4, 3, 2 and 1.
    const double peak = std::clamp(peakAlpha / 255.0, 0.0, 0.99);
    // Alpha of one layer so that all layers stacked give the peak alpha.
    const double layerAlpha = 1.0 - std::pow(1.0 - peak, 1.0 / layers);
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = layers; i >= 1; --i) {
        QPen pen(WithAlpha(colour, static_cast<int>(std::lround(layerAlpha * 255))));
        pen.setWidthF(2.0 * reach * i / layers);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPath(path);
    }
    p.restore();
}

void DrawLogo(QPainter& p, const QRectF& r)
{
    const double size = std::min(r.width(), r.height());
    const bool tiny = size <= 20;
    p.save();
    p.setPen(Qt::NoPen);

    // Tile: a rounded square with a diagonal blue gradient.
    const QRectF tile = tiny ? r : r.adjusted(size * 0.02, size * 0.02, -size * 0.02, -size * 0.02);
    const double radius = tile.width() * 0.24;
    QLinearGradient tileGrad(tile.topLeft(), tile.bottomRight());
    tileGrad.setColorAt(0, QColor(0x5c, 0xb0, 0xff));
    tileGrad.setColorAt(0.55, colour::kAccent);
    tileGrad.setColorAt(1, QColor(0x17, 0x4f, 0xb4));
    p.setBrush(tileGrad);
    p.drawPath(RoundedRect(tile, radius));

    if (!tiny) {
        // A soft sheen over the upper half and a fine rim.
        QPainterPath sheen;
        sheen.addRoundedRect(tile.adjusted(1, 1, -1, -tile.height() * 0.5), radius * 0.8, radius * 0.8);
        p.setBrush(VGradient(sheen.boundingRect(), QColor(255, 255, 255, 70), QColor(255, 255, 255, 0)));
        p.drawPath(sheen);
        QPen rim(QColor(10, 30, 70, 110));
        rim.setWidthF(std::max(1.0, size / 64.0));
        p.setPen(rim);
        p.setBrush(Qt::NoBrush);
        // Half the pen width inwards, so the stroke's outer edge meets the tile's edge.
        const double half = rim.widthF() / 2;
        p.drawPath(RoundedRect(tile.adjusted(half, half, -half, -half), radius - half));
        p.setPen(Qt::NoPen);
    }

    // Level bars: a short sound wave, tallest in the middle.
    static constexpr std::array<double, 3> kSmall{0.5, 1.0, 0.7};
    static constexpr std::array<double, 5> kLarge{0.42, 0.78, 1.0, 0.64, 0.34};
    const int bars = tiny ? 3 : 5;
    const double* heights = tiny ? kSmall.data() : kLarge.data();
    const double margin = tiny ? std::round(size * 0.25) : size * 0.24;
    const double innerW = tile.width() - 2 * margin;
    const double innerH = tile.height() - 2 * margin;
    // Gaps are half a bar wide.
    const double barW = innerW * 2.0 / (3.0 * bars - 1.0);
    const double cy = tile.center().y();
    p.setBrush(QColor(255, 255, 255, 245));
    for (int i = 0; i < bars; ++i) {
        double h = std::max(barW, innerH * heights[i]);
        double x = tile.left() + margin + i * barW * 1.5;
        double w = barW;
        if (tiny) {
            // Even heights and whole positions keep small bars sharp. A 16-pixel logo at the
            // origin has margin 4 and bars 2 wide at x = 4, 7 and 10, with heights 4, 8 and 6
            // around y = 8.
            h = std::round(h / 2) * 2;
            x = std::round(x);
            w = std::round(w);
        }
        const QRectF bar(x, cy - h / 2, w, h);
        p.drawPath(tiny ? [&] { QPainterPath q; q.addRect(bar); return q; }() : Pill(bar));
    }
    p.restore();
}

QImage Transposed(const QImage& src)
{
    // One 32-bit value per pixel is what the casts below rely on. A 24 × 44 image comes out as 44
    // × 24, with each source row becoming a column.
    const QImage in = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(in.height(), in.width(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < in.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(in.constScanLine(y));
        for (int x = 0; x < in.width(); ++x)
            reinterpret_cast<quint32*>(out.scanLine(x))[y] = row[x];
    }
    return out;
}

} // namespace pd7::art
