/*
 * Scrolls a column of children by laying them out again at shifted positions, not by moving a
 * drawn image. Wheel, bar clicks and thumb drags all end in SetScrollPos, which clamps the
 * position and runs the layout. The layout in turn measures the content height, from which the
 * scroll limit and the thumb are derived. The thumb rectangle is empty when everything fits, and
 * that switches off the bar's painting and its mouse handling.
 */
#include "toolkit/controls/SScrollView.h"

#include "toolkit/SApplication.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

#include <algorithm>

namespace pd7 {

bool SScrollView::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "scrollSpeed") {
        // Text that is no number keeps the current speed, and zero or less becomes 1.
        m_scrollSpeed = std::max(1, ParseInt(value).value_or(m_scrollSpeed));
        return true;
    }
    if (name == "viewSize") {
        auto v = ParseIntList(value);
        if (v.size() != 2) return false;
        m_fixedViewWidth = v[0];
        m_fixedViewHeight = v[1];
        return true;
    }
    if (name == "sbSkin") {
        SApplication* app = SApplication::Get();
        m_sbSkin = app ? dynamic_cast<SSkinScrollbar*>(app->GetSkin(value)) : nullptr;
        return m_sbSkin != nullptr;
    }
    return SWindow::SetAttribute(name, value);
}

void SScrollView::UpdateChildrenLayout()
{
    // Lay the children out on a view whose top is shifted by the scroll
    // position; the view's height follows its content ("-1").
    Rect area = GetClientRect();
    Rect view = {area.left, area.top - m_scrollY, area.right, area.top - m_scrollY + 100000};
    std::optional<Rect> prev;
    int bottom = area.top - m_scrollY;
    for (const auto& c : m_children) {
        // A hidden child takes no space and does not become the previous rectangle for the next
        // one.
        if (!c->IsVisible()) continue;
        Rect r = c->Layout().Compute(view, prev, [&c] { return c->GetDesiredSize(); });
        c->Move(r);
        prev = r;
        bottom = std::max(bottom, r.bottom);
    }
    // Both terms carry the scroll shift, so it cancels out. With the area at 10, a scroll of 30
    // and a lowest edge of 480, the height is 480 - (10 - 30) = 500.
    m_viewHeight = m_fixedViewHeight >= 0 ? m_fixedViewHeight : bottom - (area.top - m_scrollY);
    // Content may have shrunk below the current position. SetScrollPos calls back into this
    // layout, and the nested pass ends because the position then matches the limit.
    if (m_scrollY > MaxScroll()) SetScrollPos(MaxScroll());
}

void SScrollView::SetScrollPos(int y)
{
    y = std::clamp(y, 0, MaxScroll());
    // Stops needless layouts when a scroll is already at its end.
    if (y == m_scrollY) return;
    m_scrollY = y;
    UpdateChildrenLayout();
    Invalidate();
}

Rect SScrollView::BarRect() const
{
    int width = m_sbSkin ? m_sbSkin->BarWidth() : 8;
    return {m_rect.right - width, m_rect.top, m_rect.right, m_rect.bottom};
}

Rect SScrollView::ThumbRect() const
{
    if (m_viewHeight <= m_rect.Height() || m_viewHeight <= 0) return {};
    Rect bar = BarRect();
    // A 200 pixel window on a view of 800 gets a thumb of 50 and a travel of 150. At scroll 300 of
    // 600 the thumb starts 75 below the top. The minimum of 16 keeps it large enough to grab on
    // long content.
    int length = std::max(16, bar.Height() * m_rect.Height() / m_viewHeight);
    int travel = bar.Height() - length;
    int top = bar.top + (MaxScroll() ? travel * m_scrollY / MaxScroll() : 0);
    return {bar.left, top, bar.right, top + length};
}

void SScrollView::OnPaintOverlay(SRenderTarget& rt)
{
    Rect thumb = ThumbRect();
    if (thumb.IsEmpty() || !m_sbSkin) return;
    m_sbSkin->DrawPart(rt, BarRect(), SSkinScrollbar::kPageUp, SSkinScrollbar::kSbNormal, true, 255);
    m_sbSkin->DrawPart(rt, thumb, SSkinScrollbar::kThumb, m_barState, true, 255);
}

SWindow* SScrollView::HitTest(Point pt)
{
    if (!IsVisible() || !m_rect.Contains(pt)) return nullptr;
    // Children can lie beneath the bar, so it is tested before them; otherwise they would receive
    // its clicks.
    if (!ThumbRect().IsEmpty() && BarRect().Contains(pt)) return this;
    return SWindow::HitTest(pt);
}

bool SScrollView::OnMouseWheel(Point, int delta)
{
    if (MaxScroll() == 0) return false;
    // A delta of 240 is two notches and scrolls up by twice the speed. Smaller steps than 120
    // divide to zero and are counted as one notch in their direction.
    int notches = delta / 120;
    if (notches == 0) notches = delta > 0 ? 1 : -1;
    SetScrollPos(m_scrollY - notches * m_scrollSpeed);
    return true;
}

void SScrollView::OnLButtonDown(Point pt)
{
    Rect thumb = ThumbRect();
    if (thumb.IsEmpty()) return;
    if (thumb.Contains(pt)) {
        m_draggingThumb = true;
        m_dragStartY = pt.y;
        m_dragStartScroll = m_scrollY;
        m_barState = SSkinScrollbar::kSbPushed;
    } else if (BarRect().Contains(pt)) {
        // A click beside the thumb moves by one window height towards the pointer.
        SetScrollPos(m_scrollY + (pt.y < thumb.top ? -m_rect.Height() : m_rect.Height()));
    }
    Invalidate();
}

void SScrollView::OnLButtonUp(Point)
{
    m_draggingThumb = false;
    m_barState = SSkinScrollbar::kSbNormal;
    Invalidate();
}

void SScrollView::OnMouseMove(Point pt)
{
    if (m_draggingThumb) {
        Rect bar = BarRect();
        int travel = bar.Height() - ThumbRect().Height();
        // Measured from where the drag began, so rounding does not add up over many moves. With a
        // travel of 150 and a limit of 600, 10 pixels of mouse scroll the view by 40.
        if (travel > 0) SetScrollPos(m_dragStartScroll + (pt.y - m_dragStartY) * MaxScroll() / travel);
        return;
    }
    int state = ThumbRect().Contains(pt) ? SSkinScrollbar::kSbHover : SSkinScrollbar::kSbNormal;
    if (state != m_barState) {
        m_barState = state;
        Invalidate();
    }
}

void SScrollView::OnMouseLeave()
{
    SWindow::OnMouseLeave();
    // A drag goes on outside the control, so the thumb keeps its pushed look until the button is
    // released.
    if (!m_draggingThumb) m_barState = SSkinScrollbar::kSbNormal;
    Invalidate();
}

} // namespace pd7
