/*
 * Turns mouse, wheel and key input into values on a rail and reports them with position events.
 * GetPartRect is the base of it all: painting, hit testing and the conversion of points to values
 * use its rectangles, so they agree for either orientation. A press starts a drag, on the thumb or
 * elsewhere, and later moves are measured from the point and value stored then. Wheel and keys go
 * through ChangeByUser, which clamps, sets and fires.
 */
#include "toolkit/controls/SSliderBar.h"

#include "toolkit/SApplication.h"
#include "toolkit/core/Messages.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

#include <algorithm>

namespace pd7 {

SSliderBar::SSliderBar() = default;

bool SSliderBar::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "thumbSkin") {
        SApplication* app = SApplication::Get();
        m_thumbSkin = app ? app->GetSkin(value) : nullptr;
        return m_thumbSkin != nullptr;
    }
    if (name == "thumbInRail") {
        m_thumbInRail = ParseIntPrefix(value) != 0;
        return true;
    }
    if (name == "showPercent") {
        m_showValue = ParseIntPrefix(value) != 0;
        return true;
    }
    if (name == "drawFocusRect") {
        m_drawFocusRect = ParseIntPrefix(value) != 0;
        return true;
    }
    return SProgress::SetAttribute(name, value);
}

Size SSliderBar::ThumbSize() const { return m_thumbSkin ? m_thumbSkin->GetSkinSize() : Size{}; }
Size SSliderBar::BackgroundSize() const { return m_bkgndSkin ? m_bkgndSkin->GetSkinSize() : Size{}; }

Size SSliderBar::GetDesiredSize()
{
    Size t = ThumbSize();
    Size b = BackgroundSize();
    return m_vertical ? Size{std::max(t.cx, b.cx), std::max(t.cy, 2 * t.cy)}
                      : Size{std::max(b.cx, 2 * t.cx), std::max(t.cy, b.cy)};
}

Rect SSliderBar::GetPartRect(int part) const
{
    const Rect k = GetClientRect();
    const Size t = ThumbSize();
    const Size b = BackgroundSize();
    const int length = m_vertical ? k.Height() : k.Width();
    const int thumb = m_vertical ? t.cy : t.cx;
    const int half = thumb / 2;
    const int range = m_max - m_min;
    // Offset of the thumb's leading edge. On a length of 200 with a thumb of 20, value 50 of 0 to
    // 100 gives 180 * 50 / 100 = 90. The product is taken in 64 bits so a wide range cannot
    // overflow it, and an empty range leaves the thumb at the start.
    const int r = range > 0 ? static_cast<int>(static_cast<long long>(length - thumb) * (m_value - m_min) / range) : 0;

    // Span along the axis, from the start edge.
    int from = 0;
    int to = 0;
    // The rail is inset by half a thumb at each end because the thumb's centre travels along it.
    // With the numbers above, the rail spans 10 to 190, the thumb 90 to 110, and the filled part
    // ends at 100, under the thumb's centre.
    switch (part) {
    case kPartRail: from = half, to = length - half; break;
    case kPartFilled: from = m_thumbInRail ? 0 : half, to = r + half; break;
    case kPartThumb: from = r, to = r + thumb; break;
    case kPartBackground: from = m_thumbInRail ? 0 : half, to = m_thumbInRail ? length : length - half; break;
    default: return {};
    }

    // Across the axis: centred in a band as thick as the thicker of thumb
    // and background, then all but the thumb narrowed to the background.
    const int across = m_vertical ? k.Width() : k.Height();
    const int band = m_vertical ? std::max(t.cx, b.cx) : std::max(t.cy, b.cy);
    // In a control 30 thick with a thumb of 20 and a background of 8, the thumb spans 5 to 25 and
    // the other parts are narrowed to 11 to 19.
    int lo = (across - band) / 2;
    int hi = lo + band;
    if (part != kPartThumb) {
        const int thick = m_vertical ? b.cx : b.cy;
        lo += (band - thick) / 2;
        hi = lo + thick;
    }

    if (!m_vertical) return {k.left + from, k.top + lo, k.left + to, k.top + hi};
    // Parts 0 and 3 hang from the top; parts 1 and 2 follow the value, from
    // the bottom when the value grows upward.
    if (ValueGrowsUpward() && (part == kPartFilled || part == kPartThumb))
        return {k.left + lo, k.bottom - to, k.left + hi, k.bottom - from};
    return {k.left + lo, k.top + from, k.left + hi, k.top + to};
}

int SSliderBar::HitTestPart(Point pt) const
{
    // The order matters, as the thumb overlaps the filled part and both overlap the rail.
    if (GetPartRect(kPartThumb).Contains(pt)) return kPartThumb;
    if (GetPartRect(kPartFilled).Contains(pt)) return kPartFilled;
    if (GetPartRect(kPartRail).Contains(pt)) return kPartRail;
    return kPartNone;
}

int SSliderBar::ValueFromPoint(Point pt) const
{
    const Rect rail = GetPartRect(kPartRail);
    // One step per value, both ends included, so each gets an equal share of the rail. For 0 to 9
    // on 180 pixels a step is 18 wide, and a point 45 in gives 2. A point at the far end gives 10,
    // one too many, which is why callers clamp.
    const long long steps = static_cast<long long>(m_max) - m_min + 1;
    if (!m_vertical) {
        int len = rail.Width();
        return len > 0 ? m_min + static_cast<int>((pt.x - rail.left) * steps / len) : m_min;
    }
    int len = rail.Height();
    if (len <= 0) return m_min;
    long long along = ValueGrowsUpward() ? rail.bottom - pt.y : pt.y - rail.top;
    return m_min + static_cast<int>(steps * along / len);
}

void SSliderBar::ChangeByUser(int value, bool fireWhenUnchanged)
{
    value = std::clamp(value, m_min, m_max);
    // Wheel and keys ask for an event even when the value is already at its limit; SetValueByUser
    // does not.
    if (value == m_value && !fireWhenUnchanged) return;
    SetValue(value);
    Invalidate();
    EventSliderPos args(this, m_value);
    FireEvent(args);
}

void SSliderBar::OnPaint(SRenderTarget& rt)
{
    // Disabled outranks dragging, and dragging outranks hover.
    int state = IsDisabled(true) ? kSkinDisabled : m_dragging ? kSkinPushed : m_hoverPart == kPartThumb ? kSkinHover : kSkinNormal;
    if (m_bkgndSkin) m_bkgndSkin->Draw(rt, GetPartRect(kPartBackground), kSkinNormal);
    if (m_posSkin && m_value != m_min) m_posSkin->Draw(rt, GetPartRect(kPartFilled), kSkinNormal);
    if (m_thumbSkin) m_thumbSkin->Draw(rt, GetPartRect(kPartThumb), state);
    DrawFocus(rt);
}

void SSliderBar::DrawFocus(SRenderTarget& rt)
{
    SHostWnd* host = GetHost();
    if (!m_drawFocusRect || !host || host->GetFocus() != this) return;
    rt.FrameRect(m_rect, Color{0x80808080u});
}

void SSliderBar::OnLButtonDown(Point pt)
{
    // The host has already given focus and capture.
    ModifyState(kStatePushed, 0);
    // Grabbing the thumb neither moves the value nor fires an event, so it does not jump to centre
    // itself under the pointer.
    if (HitTestPart(pt) == kPartThumb) {
        m_dragging = true;
        m_dragStart = pt;
        m_dragValue = m_value;
        Invalidate();
        return;
    }
    int value = std::clamp(ValueFromPoint(pt), m_min, m_max);
    SetValue(value);
    Invalidate();
    m_dragging = true;
    m_dragStart = pt;
    // Read after SetValue, so the drag continues from the clicked value. The event comes last,
    // when the drag state is complete for any handler that looks at it.
    m_dragValue = m_value;
    EventSliderPos args(this, m_value);
    FireEvent(args);
}

void SSliderBar::OnMouseMove(Point pt)
{
    if (m_dragging) {
        const Rect rail = GetPartRect(kPartRail);
        const int len = m_vertical ? rail.Height() : rail.Width();
        if (len <= 0) return;
        // The distance is signed so that positive means towards the maximum, whatever the
        // direction of the slider.
        int d = !m_vertical ? pt.x - m_dragStart.x : ValueGrowsUpward() ? m_dragStart.y - pt.y : pt.y - m_dragStart.y;
        long long steps = static_cast<long long>(m_max) - m_min + 1;
        // Computed from the start of the drag, which keeps rounding from piling up. From value 50
        // on a rail of 180 with range 0 to 100, moving 36 pixels adds 36 * 101 / 180 = 20 and
        // gives 70.
        int value = std::clamp(static_cast<int>(d * steps / len) + m_dragValue, m_min, m_max);
        if (value == m_value) return;
        SetValue(value);
        Invalidate();
        EventSliderPos args(this, m_value);
        FireEvent(args);
        ShowThumbFeedback();
        return;
    }
    int part = HitTestPart(pt);
    // Only entering or leaving the thumb matters, since no other part changes its look on hover.
    // Moves between rail and filled part are not even recorded.
    if (part == m_hoverPart || (m_hoverPart != kPartThumb && part != kPartThumb)) return;
    if (part == kPartThumb) ShowThumbFeedback();
    else HideThumbFeedback();
    m_hoverPart = part;
    if (SHostWnd* host = GetHost()) host->InvalidateRect(GetPartRect(kPartThumb));
}

void SSliderBar::OnLButtonUp(Point pt)
{
    if (m_dragging) {
        // Cleared before the OnMouseMove call below, which then takes its hover branch and finds
        // out whether the pointer is still on the thumb.
        m_dragging = false;
        Invalidate();
        HideThumbFeedback();
    }
    OnMouseMove(pt);
    // Saved before the flag is cleared. The command marks a finished press released inside the
    // control, apart from the position events sent on the way.
    bool wasPushed = (m_state & kStatePushed) != 0;
    ModifyState(0, kStatePushed);
    if (wasPushed && m_rect.Contains(pt)) FireCommand();
}

void SSliderBar::OnMouseLeave()
{
    // During a drag the hover part is kept, as the pointer may leave the control while the thumb
    // still follows it.
    if (!m_dragging && m_hoverPart == kPartThumb) {
        if (SHostWnd* host = GetHost()) host->InvalidateRect(GetPartRect(kPartThumb));
        Invalidate();
        m_hoverPart = kPartNone;
    }
    HideThumbFeedback();
    SProgress::OnMouseLeave();
}

bool SSliderBar::OnMouseWheel(Point, int delta)
{
    if (IsFocusable())
        if (SHostWnd* host = GetHost()) host->SetFocus(this);
    ChangeByUser(m_value + (delta < 0 ? -2 : 2), true);
    return true;
}

bool SSliderBar::OnKeyDown(int vk)
{
    // The page step is 20 for 0 to 100. A range below 5 makes it zero, and the page keys then
    // repeat the event with the same value.
    const int fifth = (m_max - m_min) / 5;
    int value = m_value;
    switch (vk) {
    case VK_PRIOR: value += fifth; break;
    case VK_NEXT: value -= fifth; break;
    // End goes to the minimum and Home to the maximum, in line with Page Up raising the value.
    case VK_END: value = m_min; break;
    case VK_HOME: value = m_max; break;
    case VK_LEFT:
    case VK_DOWN: value -= 1; break;
    case VK_UP:
    case VK_RIGHT: value += 1; break;
    default: return false;
    }
    ChangeByUser(value, true);
    return true;
}

} // namespace pd7
