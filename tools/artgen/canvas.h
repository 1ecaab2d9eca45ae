// Drawing helpers shared by the art generator: canvases, frame strips,
// the program's colours and a few shapes that several images use.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <functional>

namespace pd7::art {

// Colours of the dark skin and of the light pieces (menus, message boxes).
namespace colour {
inline const QColor kBgTop(0x1c, 0x1f, 0x26);
inline const QColor kBgBottom(0x15, 0x17, 0x1c);
inline const QColor kCaptionTop(0x26, 0x2a, 0x33);
inline const QColor kCaptionBottom(0x1e, 0x22, 0x29);
inline const QColor kAccent(0x3d, 0x8b, 0xfd);
inline const QColor kAccentLight(0x6c, 0xab, 0xff);
inline const QColor kAccentDark(0x1f, 0x62, 0xc8);
inline const QColor kOutline(0x5a, 0x61, 0x6d);
inline const QColor kGlyph(0xa9, 0xb1, 0xbe);
inline const QColor kGlyphDim(0x4e, 0x54, 0x5e);
inline const QColor kRed(0xe5, 0x48, 0x4d);
inline const QColor kRedDark(0xb8, 0x30, 0x36);
inline const QColor kLightBorder(0xc3, 0xcf, 0xde);
inline const QColor kLightText(0x38, 0x5e, 0x8b);
} // namespace colour

// A colour with its alpha replaced (0..255).
QColor WithAlpha(QColor c, int alpha);
// Linear blend of two colours, t in [0, 1].
QColor Mix(const QColor& a, const QColor& b, double t);

// A fully transparent premultiplied canvas.
QImage Canvas(int width, int height);

// One frame of a strip: the painter is translated and clipped to the frame,
// `frame` is the frame's rectangle in painter coordinates (origin 0,0).
using FrameFn = std::function<void(QPainter& p, const QRectF& frame, int state)>;

// An image of `states` frames of equal width standing side by side. When the
// width is not a multiple of the state count the spare columns stay empty.
QImage Strip(int width, int height, int states, const FrameFn& draw);

// A painter with anti-aliasing switched on.
void Prepare(QPainter& p);

QPainterPath RoundedRect(const QRectF& r, double radius);
QPainterPath Pill(const QRectF& r);

// Vertical two-stop gradient brush over `r`.
QBrush VGradient(const QRectF& r, const QColor& top, const QColor& bottom);
QBrush HGradient(const QRectF& r, const QColor& left, const QColor& right);

// A soft glow around `path`: stacked wide strokes of fading alpha.
void Glow(QPainter& p, const QPainterPath& path, const QColor& colour, double reach, int peakAlpha);

// The program's logo mark (blue tile with level bars) filling `r`.
void DrawLogo(QPainter& p, const QRectF& r);

// Swaps rows and columns (used to derive horizontal bars from vertical ones).
QImage Transposed(const QImage& src);

} // namespace pd7::art
