#pragma once
// What windows and skins draw through. It keeps the painting library out
// of the controls' code and lets tests record or inspect what was drawn.
#include "toolkit/core/Attr.h"
#include "toolkit/core/Geometry.h"
#include "toolkit/render/SImage.h"

#include <string_view>
#include <vector>

class QPainter;

namespace pd7 {

// Text format flags, the Windows DT_ values that layouts write as textMode.
enum TextFormat : unsigned {
    kTextLeft = 0x00,
    kTextCenter = 0x01,
    kTextRight = 0x02,
    kTextVCenter = 0x04,
    kTextBottom = 0x08,
    kTextWordBreak = 0x10,
    kTextSingleLine = 0x20,
    kTextEndEllipsis = 0x8000,
};

class SRenderTarget {
public:
    explicit SRenderTarget(QPainter& painter);
    SRenderTarget(const SRenderTarget&) = delete;
    SRenderTarget& operator=(const SRenderTarget&) = delete;
    virtual ~SRenderTarget();

    // alpha 0..255 multiplies whatever opacity is already in force.
    virtual void DrawImage(const SImage& image, const Rect& src, const Rect& dst, std::uint8_t alpha);
    virtual void TileImage(const SImage& image, const Rect& src, const Rect& dst, std::uint8_t alpha);
    virtual void FillRect(const Rect& rect, Color color);
    virtual void FrameRect(const Rect& rect, Color color);
    virtual void DrawText(std::string_view text, const Rect& rect, unsigned format, const FontSpec& font, Color color);
    static Size MeasureText(std::string_view text, const FontSpec& font, int maxWidth);

    void PushClip(const Rect& rect);
    void PopClip();
    void PushOpacity(std::uint8_t alpha);
    void PopOpacity();

protected:
    SRenderTarget() = default; // recording targets in tests
    // For targets that inspect what is drawn (tests): the painter with its
    // clip and transform as they stand.
    QPainter* Painter() const { return m_painter; }

private:
    QPainter* m_painter = nullptr;
    std::vector<double> m_opacity;
    int m_clipDepth = 0;
};

} // namespace pd7
