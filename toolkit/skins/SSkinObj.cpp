/*
 * Turns skin attributes into settings and paints one state's frame of an image into a target
 * rectangle. Draw is the way in for whole skins: it drops empty targets, mixes the opacities and
 * calls the DrawState of the actual class, which cuts the frame out with FrameRect and stretches,
 * tiles or nine-grids it. Scroll-bar skins are painted part by part through DrawPart instead,
 * which borrows NineGrid from the frame skin. SetAttribute and IsClass handle a class's own names
 * first and pass the rest to the base.
 */
#include "toolkit/skins/SSkinObj.h"

#include "toolkit/core/Attr.h"

#include <algorithm>

namespace pd7 {

bool SSkinObj::IsClass(std::string_view kind) const
{
    return kind == Kind() || kind == "skinObjBase";
}

bool SSkinObj::SetAttribute(std::string_view name, std::string_view value)
{
    // At least 1, whatever the text says, because frame sizes are found by dividing by m_states.
    if (name == "name") m_name = std::string(value);
    else if (name == "states") m_states = std::max(1, ParseInt(value).value_or(1));
    else if (name == "alpha") m_alpha = static_cast<std::uint8_t>(std::clamp(ParseInt(value).value_or(255), 0, 255));
    else return false;
    return true;
}

void SSkinObj::Draw(SRenderTarget& rt, const Rect& dst, int state, std::uint8_t alpha) const
{
    if (dst.IsEmpty()) return;
    // The two opacities multiply, with 255 as the neutral value: 128 on a skin of 128 gives 128 *
    // 128 / 255 = 64. The product is computed as int, so it cannot overflow the byte.
    DrawState(rt, dst, state, static_cast<std::uint8_t>(alpha * m_alpha / 255));
}

bool SSkinImgList::IsClass(std::string_view kind) const
{
    // Kind() in the base yields the most derived kind, so this literal is what lets a derived skin
    // answer to "imglist" too.
    return kind == "imglist" || SSkinObj::IsClass(kind);
}

bool SSkinImgList::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "src") {
        // Frame sizes are worked out on each call, so "src" and "states" may come in either order.
        m_image = SImage::FromResource(value);
        return true;
    }
    if (name == "tile") m_tile = ParseIntPrefix(value) != 0;
    else if (name == "left" || name == "right" || name == "top" || name == "bottom") {
        // Stretch margins of an image list: it is drawn whole, so they
        // change nothing here.
    } else if (name == "vertical") m_vertical = ParseIntPrefix(value) != 0;
    else return SSkinObj::SetAttribute(name, value);
    return true;
}

Size SSkinImgList::GetSkinSize() const
{
    if (m_image.IsNull()) return {};
    if (m_vertical) return {m_image.Width(), m_image.Height() / m_states};
    // Whole-number division: an image 100 wide with 3 states has frames of 33, and the last column
    // is not used.
    return {m_image.Width() / m_states, m_image.Height()};
}

Rect SSkinImgList::FrameRect(int state) const
{
    // A state the image has no frame for falls back to the normal frame.
    if (state < 0 || state >= m_states) state = 0;
    Size s = GetSkinSize();
    if (m_vertical) return {0, state * s.cy, s.cx, (state + 1) * s.cy};
    // For example, state 2 of a 120 x 30 image with 4 states is {60, 0, 90, 30}.
    return {state * s.cx, 0, (state + 1) * s.cx, s.cy};
}

void SSkinImgList::DrawState(SRenderTarget& rt, const Rect& dst, int state, std::uint8_t alpha) const
{
    if (m_image.IsNull()) return;
    if (m_tile) rt.TileImage(m_image, FrameRect(state), dst, alpha);
    else rt.DrawImage(m_image, FrameRect(state), dst, alpha);
}

bool SSkinImgFrame::IsClass(std::string_view kind) const
{
    return kind == "imgframe" || SSkinImgList::IsClass(kind);
}

bool SSkinImgFrame::SetAttribute(std::string_view name, std::string_view value)
{
    int v = ParseInt(value).value_or(0);
    if (name == "left") m_margin.left = v;
    else if (name == "top") m_margin.top = v;
    else if (name == "right") m_margin.right = v;
    else if (name == "bottom") m_margin.bottom = v;
    else if (name == "margin-x") m_margin.left = m_margin.right = v;
    else if (name == "margin-y") m_margin.top = m_margin.bottom = v;
    else if (name == "margin") {
        // Four values are left, top, right, bottom; two are horizontal then vertical; one serves
        // all sides. Another count leaves the margins as they were.
        auto values = ParseIntList(value);
        if (values.size() == 4) m_margin = {values[0], values[1], values[2], values[3]};
        else if (values.size() == 2) m_margin = {values[0], values[1], values[0], values[1]};
        else if (values.size() == 1) m_margin = {values[0], values[0], values[0], values[0]};
    } else return SSkinImgList::SetAttribute(name, value);
    return true;
}

void SSkinImgFrame::NineGrid(const Rect& src, const Rect& dst, const Rect& margin, Piece out[9])
{
    // Margins wider than the target shrink in proportion, so a small target
    // never draws the borders over each other.
    auto fit = [](int a, int b, int room) {
        // The zero test keeps the division below from dividing by zero when room is negative.
        if (a + b <= room || a + b == 0) return std::pair{a, b};
        // Margins 10 and 30 in a room of 20 become 5 and 15. The second takes the remainder, so
        // rounding leaves neither gap nor overlap.
        int na = room * a / (a + b);
        return std::pair{na, room - na};
    };
    auto [sl, sr] = fit(margin.left, margin.right, src.Width());
    auto [st, sb] = fit(margin.top, margin.bottom, src.Height());
    // Starts from the fitted source margins, so corners keep their source size wherever the target
    // has room.
    auto [dl, dr] = fit(sl, sr, dst.Width());
    auto [dt, db] = fit(st, sb, dst.Height());
    // Four cut lines per axis bound three columns or rows: a source of 0 to 30 with margins of 10
    // is cut at 0, 10, 20, 30, and a target of 0 to 100 at 0, 10, 90, 100.
    const int sx[4] = {src.left, src.left + sl, src.right - sr, src.right};
    const int sy[4] = {src.top, src.top + st, src.bottom - sb, src.bottom};
    const int dx[4] = {dst.left, dst.left + dl, dst.right - dr, dst.right};
    const int dy[4] = {dst.top, dst.top + dt, dst.bottom - db, dst.bottom};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out[row * 3 + col] = {{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                                  {dx[col], dy[row], dx[col + 1], dy[row + 1]},
                                  row == 1 || col == 1};
}

void SSkinImgFrame::DrawState(SRenderTarget& rt, const Rect& dst, int state, std::uint8_t alpha) const
{
    if (m_image.IsNull()) return;
    Piece pieces[9];
    NineGrid(FrameRect(state), dst, m_margin, pieces);
    for (const Piece& p : pieces) {
        // A zero margin leaves empty pieces; with no margins at all only the centre is drawn.
        if (p.src.IsEmpty() || p.dst.IsEmpty()) continue;
        if (m_tile && p.stretched) rt.TileImage(m_image, p.src, p.dst, alpha);
        else rt.DrawImage(m_image, p.src, p.dst, alpha);
    }
}

bool SSkinScrollbar::IsClass(std::string_view kind) const
{
    return kind == "scrollbar" || SSkinImgList::IsClass(kind);
}

bool SSkinScrollbar::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "margin") m_sbMargin = ParseInt(value).value_or(0);
    else if (name == "hasGripper") m_hasGripper = ParseIntPrefix(value) != 0;
    else if (name == "hasInactive") m_hasInactive = ParseIntPrefix(value) != 0;
    else return SSkinImgList::SetAttribute(name, value);
    return true;
}

Rect SSkinScrollbar::GetPartRect(int part, int state, bool /*vertical*/) const
{
    // The plain scroll-bar image: one column per state, the thumb in the
    // upper half and the track in the lower half; no arrow buttons.
    if (m_image.IsNull()) return {};
    // The page parts are not listed here, so both get the track at the end.
    if (part == kLineUp || part == kLineDown || part == kCorner || part == kGripper) return {};
    if (state == kSbInactive && !m_hasInactive) state = kSbNormal;
    // Also catches an inactive state, index 4, when the image has fewer than five columns.
    if (state < 0 || state >= m_states) state = kSbNormal;
    int w = m_image.Width() / m_states;
    // With an odd height the track gets the extra row.
    int half = m_image.Height() / 2;
    if (part == kThumb) return {state * w, 0, (state + 1) * w, half};
    return {state * w, half, (state + 1) * w, m_image.Height()};
}

const SImage& SSkinScrollbar::PartImage(bool /*vertical*/) const { return m_image; }

void SSkinScrollbar::DrawPart(SRenderTarget& rt, const Rect& dst, int part, int state, bool vertical,
                              std::uint8_t alpha) const
{
    // The rectangle is in the coordinates of the image PartImage returns, so a skin overriding one
    // must keep the other in step.
    Rect src = GetPartRect(part, state, vertical);
    const SImage& image = PartImage(vertical);
    if (src.IsEmpty() || image.IsNull() || dst.IsEmpty()) return;
    // Only the ends along the bar's length are kept unstretched; across it the part stretches to
    // the target's full width.
    Rect margin = vertical ? Rect{0, m_sbMargin, 0, m_sbMargin} : Rect{m_sbMargin, 0, m_sbMargin, 0};
    SSkinImgFrame::Piece pieces[9];
    SSkinImgFrame::NineGrid(src, dst, margin, pieces);
    for (const auto& p : pieces) {
        if (p.src.IsEmpty() || p.dst.IsEmpty()) continue;
        if (m_tile && p.stretched) rt.TileImage(image, p.src, p.dst, alpha);
        else rt.DrawImage(image, p.src, p.dst, alpha);
    }
}

int SSkinScrollbar::BarWidth() const
{
    // Without an image the bar still takes up 8, so a layout using this width does not collapse to
    // zero.
    return m_image.IsNull() ? 8 : m_image.Width() / m_states;
}

} // namespace pd7
