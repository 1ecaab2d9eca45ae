/*
 * Tells the scroll-bar painter which piece of a skin image belongs to each part and state of the
 * bar. An empty rectangle means that the skin has nothing for that part. Names and attributes
 * these classes don't know are passed on to SSkinScrollbar.
 */
#include "ui/ScrollbarSkins.h"

namespace pd7 {

bool SSkinVScrollbar::IsClass(std::string_view kind) const
{
    return kind == "vscrollbar" || SSkinScrollbar::IsClass(kind);
}

Rect SSkinVScrollbar::GetPartRect(int part, int state, bool vertical) const
{
    if (!vertical) return {};
    return SSkinScrollbar::GetPartRect(part, state, true);
}

bool SSkinNewScrollbar::IsClass(std::string_view kind) const
{
    return kind == "newScrollbar" || SSkinScrollbar::IsClass(kind);
}

bool SSkinNewScrollbar::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "srcVert") m_vert = SImage::FromResource(value);
    else if (name == "srcHorz") m_horz = SImage::FromResource(value);
    else return SSkinScrollbar::SetAttribute(name, value);
    return true;
}

Rect SSkinNewScrollbar::GetPartRect(int part, int state, bool vertical) const
{
    if (m_vert.IsNull() || m_horz.IsNull()) return {};
    if (part == kLineUp || part == kLineDown || part == kCorner || part == kGripper) return {};
    // A skin without inactive pictures uses the normal ones; the check below then catches any
    // other state outside the image, which would give a rectangle beyond its edge.
    if (state == kSbInactive && !m_hasInactive) state = kSbNormal;
    if (state < 0 || state >= m_states) state = kSbNormal;
    if (vertical) {
        // A 32 by 40 image with 4 states has columns 8 wide. State 1 gives the thumb {8, 0, 16,
        // 20} and the track {8, 20, 16, 40}.
        int w = m_vert.Width() / m_states;
        int half = m_vert.Height() / 2;
        return part == kThumb ? Rect{state * w, 0, (state + 1) * w, half}
                              : Rect{state * w, half, (state + 1) * w, m_vert.Height()};
    }
    int h = m_horz.Height() / m_states;
    int half = m_horz.Width() / 2;
    return part == kThumb ? Rect{0, state * h, half, (state + 1) * h}
                          : Rect{half, state * h, m_horz.Width(), (state + 1) * h};
}

// One state's column is the bar's width; 8 stands in until the vertical image is set.
int SSkinNewScrollbar::BarWidth() const { return m_vert.IsNull() ? 8 : m_vert.Width() / m_states; }

} // namespace pd7
