#pragma once
// The position and size syntax of layouts, parsed once per window, and the
// pass that turns it into a rectangle in the parent's coordinates.
//
// pos "x,y" places the top-left corner; "l,t,r,b" gives all four edges.
//   n    offset from the parent's near edge (left or top)
//   -n   offset from the parent's far edge; "-0" is that edge itself
//   [n   offset from the previous sibling's far edge (right or bottom),
//        or from the parent's near edge when there is none
//   {n   offset from the previous sibling's near edge (left or top)
//   @n   (third and fourth field only) width or height n
// size "w,h": n pixels, -1 the content's size, -2 the parent's size.
#include "toolkit/core/Geometry.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace pd7 {

struct PosItem {
    enum class Kind { Near, Far, AfterPrev, WithPrev, Extent };
    Kind kind = Kind::Near;
    int value = 0;
    bool operator==(const PosItem&) const = default;
};

constexpr int kSizeContent = -1;
constexpr int kSizeParent = -2;

class LayoutRule {
public:
    // False (and the description unchanged) when the text is not of the syntax.
    bool SetPos(std::string_view text);
    bool SetSize(std::string_view text);
    void SetWidth(int w) { m_width = w; }
    void SetHeight(int h) { m_height = h; }

    const std::vector<PosItem>& Pos() const { return m_pos; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool NeedsContentSize() const;

    // parent: the area children are placed in; prev: the previous visible
    // sibling's rectangle, if any; content: the window's natural size.
    Rect Compute(const Rect& parent, const std::optional<Rect>& prev,
                 const std::function<Size()>& content) const;

private:
    std::vector<PosItem> m_pos;
    int m_width = kSizeContent;
    int m_height = kSizeContent;
};

std::optional<PosItem> ParsePosItem(std::string_view text, bool extentAllowed);

} // namespace pd7
