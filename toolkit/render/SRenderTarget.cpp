/*
 * Draws images, rectangles and text through a QPainter that the caller owns and must keep alive as
 * long as the target. Each drawing call turns the toolkit's rectangles, colours and text flags
 * into Qt's and leaves pen, font and opacity as it found them. Clips and opacities nest; a clip
 * saves the whole painter state, so an opacity pushed inside a clip must be popped before that
 * clip.
 */
#include "toolkit/render/SRenderTarget.h"

#include "toolkit/render/FontCache.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainter>
#include <QString>

namespace pd7 {
namespace {

QRect ToQ(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
QColor ToQ(Color c) { return QColor(c.Red(), c.Green(), c.Blue(), c.Alpha()); }

int QtAlign(unsigned format)
{
    // Centre wins over right, and left is the default because its flag is 0. 0x25 gives
    // AlignHCenter with AlignVCenter, and its single-line bit would also switch off word wrap.
    int flags = 0;
    if (format & kTextCenter) flags |= Qt::AlignHCenter;
    else if (format & kTextRight) flags |= Qt::AlignRight;
    else flags |= Qt::AlignLeft;
    if (format & kTextVCenter) flags |= Qt::AlignVCenter;
    else if (format & kTextBottom) flags |= Qt::AlignBottom;
    else flags |= Qt::AlignTop;
    if ((format & kTextWordBreak) && !(format & kTextSingleLine)) flags |= Qt::TextWordWrap;
    return flags;
}

} // namespace

SRenderTarget::SRenderTarget(QPainter& painter) : m_painter(&painter) {}
// Clips still open are popped, so that the caller gets its painter back with the saves undone.
SRenderTarget::~SRenderTarget()
{
    while (m_clipDepth > 0) PopClip();
}

void SRenderTarget::DrawImage(const SImage& image, const Rect& src, const Rect& dst, std::uint8_t alpha)
{
    if (!m_painter || image.IsNull() || src.IsEmpty() || dst.IsEmpty() || alpha == 0) return;
    double old = m_painter->opacity();
    // An alpha of 128 under an opacity of 0.5 draws at about 0.25.
    m_painter->setOpacity(old * alpha / 255.0);
    m_painter->drawImage(ToQ(dst), *image.Native(), ToQ(src));
    m_painter->setOpacity(old);
}

void SRenderTarget::TileImage(const SImage& image, const Rect& src, const Rect& dst, std::uint8_t alpha)
{
    if (!m_painter || image.IsNull() || src.IsEmpty() || dst.IsEmpty() || alpha == 0) return;
    for (int y = dst.top; y < dst.bottom; y += src.Height()) {
        for (int x = dst.left; x < dst.right; x += src.Width()) {
            // The last column and row take only part of src instead of shrinking it: a source 10
            // wide over a target 25 wide gives pieces of 10, 10 and 5.
            int w = std::min(src.Width(), dst.right - x);
            int h = std::min(src.Height(), dst.bottom - y);
            DrawImage(image, {src.left, src.top, src.left + w, src.top + h}, {x, y, x + w, y + h}, alpha);
        }
    }
}

void SRenderTarget::FillRect(const Rect& rect, Color color)
{
    if (m_painter) m_painter->fillRect(ToQ(rect), ToQ(color));
}

void SRenderTarget::FrameRect(const Rect& rect, Color color)
{
    if (!m_painter || rect.IsEmpty()) return;
    m_painter->save();
    m_painter->setPen(QPen(ToQ(color), 1));
    m_painter->setBrush(Qt::NoBrush);
    // A pen 1 wide paints one pixel beyond a QRect's width and height, so 1 less keeps the frame
    // inside rect.
    m_painter->drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
    m_painter->restore();
}

void SRenderTarget::DrawText(std::string_view text, const Rect& rect, unsigned format, const FontSpec& font, Color color)
{
    if (!m_painter || text.empty()) return;
    m_painter->save();
    m_painter->setFont(FontCache::Get(font));
    m_painter->setPen(ToQ(color));
    QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (format & kTextEndEllipsis) {
        QFontMetrics metrics(m_painter->font());
        qtext = metrics.elidedText(qtext, Qt::ElideRight, rect.Width());
    }
    m_painter->drawText(ToQ(rect), QtAlign(format), qtext);
    m_painter->restore();
}

Size SRenderTarget::MeasureText(std::string_view text, const FontSpec& font, int maxWidth)
{
    QFontMetrics metrics(FontCache::Get(font));
    QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QRect bound = maxWidth > 0 ? metrics.boundingRect(QRect(0, 0, maxWidth, 100000), Qt::TextWordWrap, qtext)
                               : metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, qtext);
    // Empty text still measures one line high.
    return {bound.width(), std::max(bound.height(), metrics.height())};
}

void SRenderTarget::PushClip(const Rect& rect)
{
    if (!m_painter) return;
    m_painter->save();
    m_painter->setClipRect(ToQ(rect), Qt::IntersectClip);
    ++m_clipDepth;
}

void SRenderTarget::PopClip()
{
    // At depth 0 a restore() would undo a state that the caller saved.
    if (!m_painter || m_clipDepth == 0) return;
    m_painter->restore();
    --m_clipDepth;
}

void SRenderTarget::PushOpacity(std::uint8_t alpha)
{
    if (!m_painter) return;
    m_opacity.push_back(m_painter->opacity());
    m_painter->setOpacity(m_painter->opacity() * alpha / 255.0);
}

void SRenderTarget::PopOpacity()
{
    if (!m_painter || m_opacity.empty()) return;
    m_painter->setOpacity(m_opacity.back());
    m_opacity.pop_back();
}

} // namespace pd7
