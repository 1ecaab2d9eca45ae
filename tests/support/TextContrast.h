#pragma once
// How readable every text of a window is: the contrast ratio (as the WCAG
// define it, 1 to 21) between each text's glyphs as drawn and what is drawn
// behind them. The window is painted twice, once as it is and once with no
// text; the pixels a text's drawing changed are its glyphs, the same pixels
// of the second picture are its background.
#include "toolkit/host/SHostWnd.h"
#include "toolkit/render/SRenderTarget.h"

#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pd7::test {

struct TextContrast {
    std::string text;
    Rect rect;
    // False when the text was drawn wholly outside the visible area (outside
    // the picture, or clipped away, e.g. scrolled out of its view) or is
    // only blanks. A visible text is measured however faint it is.
    bool visible = false;
    Rect visibleRect;    // the part of rect that the clip and picture let through
    int glyphPixels = 0; // pixels its drawing changed clearly (24 levels or more)
    double ratio = 0;    // ink against the median of the background under it
    QRgb ink = 0;
    QRgb background = 0;
};

inline double RelativeLuminance(QRgb pixel)
{
    auto channel = [](int v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

inline double ContrastRatio(QRgb a, QRgb b)
{
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace detail {

class TextRecorder : public SRenderTarget {
public:
    TextRecorder(QPainter& painter, std::vector<TextContrast>* texts, bool drawText)
        : SRenderTarget(painter), m_texts(texts), m_drawText(drawText)
    {
    }
    void DrawText(std::string_view text, const Rect& rect, unsigned format, const FontSpec& font,
                  Color color) override
    {
        if (m_texts && !text.empty()) {
            TextContrast t;
            t.text = std::string(text);
            t.rect = rect;
            t.visibleRect = VisiblePart(rect);
            t.visible = !t.visibleRect.IsEmpty() && text.find_first_not_of(" \t\n") != std::string_view::npos;
            m_texts->push_back(t);
        }
        if (m_drawText) SRenderTarget::DrawText(text, rect, format, font, color);
    }

private:
    Rect VisiblePart(const Rect& rect) const
    {
        QPainter* p = Painter();
        QRect device = p->transform().mapRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
        device &= QRect(0, 0, p->device()->width(), p->device()->height());
        if (p->hasClipping()) device &= p->transform().mapRect(p->clipBoundingRect()).toAlignedRect();
        if (device.isEmpty()) return {};
        return {device.left(), device.top(), device.right() + 1, device.bottom() + 1};
    }

    std::vector<TextContrast>* m_texts;
    bool m_drawText;
};

inline int Difference(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
           std::abs(qAlpha(a) - qAlpha(b));
}

} // namespace detail

// Every non-empty text of the picture that snapshot paints through the
// target it is given, with its contrast.
inline std::vector<TextContrast> MeasureTextContrast(
    const std::function<QImage(const SHostWnd::TargetFactory&)>& snapshot)
{
    std::vector<TextContrast> texts;
    QImage with = snapshot([&](QPainter& p) { return std::make_unique<detail::TextRecorder>(p, &texts, true); })
                      .convertToFormat(QImage::Format_ARGB32);
    QImage without = snapshot([](QPainter& p) { return std::make_unique<detail::TextRecorder>(p, nullptr, false); })
                         .convertToFormat(QImage::Format_ARGB32);
    for (TextContrast& t : texts) {
        if (!t.visible) continue;
        std::vector<double> behind;
        int strongest = 0;
        for (int y = t.visibleRect.top; y < t.visibleRect.bottom; ++y)
            for (int x = t.visibleRect.left; x < t.visibleRect.right; ++x) {
                QRgb drawn = with.pixel(x, y), bare = without.pixel(x, y);
                int d = detail::Difference(drawn, bare);
                // The most changed pixel is one the glyph covers fully: its
                // colour is the ink as it really shows.
                if (d > strongest) {
                    strongest = d;
                    t.ink = drawn;
                    t.background = bare;
                }
                if (d < 24) continue; // not a glyph pixel (or a faint edge of one)
                ++t.glyphPixels;
                behind.push_back(RelativeLuminance(bare));
            }
        // A text that is there but hardly shows is measured by its most
        // changed pixel: it is the unreadable text this check exists for.
        if (behind.empty()) {
            t.ratio = strongest > 0 ? ContrastRatio(t.ink, t.background) : 1.0;
            continue;
        }
        std::nth_element(behind.begin(), behind.begin() + static_cast<long>(behind.size() / 2), behind.end());
        double bg = behind[behind.size() / 2];
        double ink = RelativeLuminance(t.ink);
        t.ratio = (std::max(ink, bg) + 0.05) / (std::min(ink, bg) + 0.05);
    }
    return texts;
}

// Every non-empty text the window draws as it stands now.
inline std::vector<TextContrast> MeasureTextContrast(SHostWnd& host)
{
    return MeasureTextContrast([&](const SHostWnd::TargetFactory& make) { return host.Snapshot(make); });
}

// Every non-empty text of a picture that paint draws through a target.
inline std::vector<TextContrast> MeasureTextContrast(Size size, const std::function<void(SRenderTarget&)>& paint)
{
    return MeasureTextContrast([&](const SHostWnd::TargetFactory& make) {
        QImage image(std::max(1, size.cx), std::max(1, size.cy), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            paint(*make(painter));
        }
        return image;
    });
}

} // namespace pd7::test
