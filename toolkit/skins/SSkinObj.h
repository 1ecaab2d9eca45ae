#pragma once
// Skins: named images that controls draw themselves with, one frame per
// state, kept in the skin pool and created from skin tables by kind.
#include "toolkit/core/Geometry.h"
#include "toolkit/render/SImage.h"
#include "toolkit/render/SRenderTarget.h"

#include <string>
#include <string_view>

namespace pd7 {

// Frame order of state images: normal, hover, pressed, disabled; images
// with eight frames repeat the four for the checked states.
constexpr int kSkinNormal = 0;
constexpr int kSkinHover = 1;
constexpr int kSkinPushed = 2;
constexpr int kSkinDisabled = 3;

class SSkinObj {
public:
    virtual ~SSkinObj() = default;

    virtual std::string_view Kind() const = 0;
    // Own kind and base kinds, "skinObjBase" for every skin.
    virtual bool IsClass(std::string_view kind) const;
    // False for an attribute the skin does not know.
    virtual bool SetAttribute(std::string_view name, std::string_view value);

    void Draw(SRenderTarget& rt, const Rect& dst, int state, std::uint8_t alpha = 255) const;
    virtual Size GetSkinSize() const { return {}; }
    int GetStates() const { return m_states; }
    const std::string& Name() const { return m_name; }

protected:
    virtual void DrawState(SRenderTarget& rt, const Rect& dst, int state, std::uint8_t alpha) const = 0;

    std::string m_name;
    int m_states = 1;
    std::uint8_t m_alpha = 255;
};

// "imglist": frames side by side (or stacked with vertical "1"), each drawn
// stretched (or tiled) into the target.
class SSkinImgList : public SSkinObj {
public:
    std::string_view Kind() const override { return "imglist"; }
    bool IsClass(std::string_view kind) const override;
    bool SetAttribute(std::string_view name, std::string_view value) override;
    Size GetSkinSize() const override;

    const SImage& Image() const { return m_image; }
    Rect FrameRect(int state) const;
    void SetImage(SImage image) { m_image = std::move(image); }

protected:
    void DrawState(SRenderTarget& rt, const Rect& dst, int state, std::uint8_t alpha) const override;

    SImage m_image;
    bool m_tile = false;
    bool m_vertical = false;
};

// "imgframe": a nine-grid; the margins stay unstretched.
class SSkinImgFrame : public SSkinImgList {
public:
    std::string_view Kind() const override { return "imgframe"; }
    bool IsClass(std::string_view kind) const override;
    bool SetAttribute(std::string_view name, std::string_view value) override;
    Rect Margins() const { return m_margin; }

    // The nine source and target pieces, for a frame and a target rectangle
    // (pieces of zero size included, in row order).
    struct Piece {
        Rect src;
        Rect dst;
        bool stretched;
    };
    static void NineGrid(const Rect& src, const Rect& dst, const Rect& margin, Piece out[9]);

protected:
    void DrawState(SRenderTarget& rt, const Rect& dst, int state, std::uint8_t alpha) const override;

    Rect m_margin; // left, top, right, bottom widths
};

// "scrollbar": the base of scroll-bar skins. The toolkit asks it for the
// source rectangle of each part; an empty one draws nothing.
class SSkinScrollbar : public SSkinImgList {
public:
    enum Part { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumb = 4, kCorner = 5, kGripper = 6 };
    enum State { kSbNormal = 0, kSbHover = 1, kSbPushed = 2, kSbDisabled = 3, kSbInactive = 4 };

    std::string_view Kind() const override { return "scrollbar"; }
    bool IsClass(std::string_view kind) const override;
    bool SetAttribute(std::string_view name, std::string_view value) override;

    virtual Rect GetPartRect(int part, int state, bool vertical) const;
    virtual const SImage& PartImage(bool vertical) const;
    virtual void DrawPart(SRenderTarget& rt, const Rect& dst, int part, int state, bool vertical,
                          std::uint8_t alpha) const;
    // Width of a vertical bar.
    virtual int BarWidth() const;
    int Margin() const { return m_sbMargin; }
    bool HasInactive() const { return m_hasInactive; }
    bool HasGripper() const { return m_hasGripper; }

protected:
    int m_sbMargin = 0;
    bool m_hasGripper = false;
    bool m_hasInactive = false;
};

} // namespace pd7
