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
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pd7::test {

struct TextContrast {
    std::string text;
    Rect rect;
    int glyphPixels = 0; // 0: the text was drawn outside the visible area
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
        if (m_texts && !text.empty()) m_texts->push_back({std::string(text), rect});
        if (m_drawText) SRenderTarget::DrawText(text, rect, format, font, color);
    }

private:
    std::vector<TextContrast>* m_texts;
    bool m_drawText;
};

inline int Difference(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
           std::abs(qAlpha(a) - qAlpha(b));
}

} // namespace detail

// Every non-empty text the window draws as it stands now.
inline std::vector<TextContrast> MeasureTextContrast(SHostWnd& host)
{
    std::vector<TextContrast> texts;
    QImage with = host.Snapshot([&](QPainter& p) { return std::make_unique<detail::TextRecorder>(p, &texts, true); })
                      .convertToFormat(QImage::Format_ARGB32);
    QImage without =
        host.Snapshot([](QPainter& p) { return std::make_unique<detail::TextRecorder>(p, nullptr, false); })
            .convertToFormat(QImage::Format_ARGB32);
    for (TextContrast& t : texts) {
        std::vector<double> behind;
        int strongest = 0;
        for (int y = std::max(0, t.rect.top); y < std::min(with.height(), t.rect.bottom); ++y)
            for (int x = std::max(0, t.rect.left); x < std::min(with.width(), t.rect.right); ++x) {
                QRgb drawn = with.pixel(x, y), bare = without.pixel(x, y);
                int d = detail::Difference(drawn, bare);
                if (d < 24) continue; // not a glyph pixel (or a faint edge of one)
                ++t.glyphPixels;
                behind.push_back(RelativeLuminance(bare));
                // The most changed pixel is one the glyph covers fully: its
                // colour is the ink as it really shows.
                if (d > strongest) {
                    strongest = d;
                    t.ink = drawn;
                    t.background = bare;
                }
            }
        if (behind.empty()) continue;
        std::nth_element(behind.begin(), behind.begin() + static_cast<long>(behind.size() / 2), behind.end());
        double bg = behind[behind.size() / 2];
        double ink = RelativeLuminance(t.ink);
        t.ratio = (std::max(ink, bg) + 0.05) / (std::min(ink, bg) + 0.05);
    }
    return texts;
}

} // namespace pd7::test
