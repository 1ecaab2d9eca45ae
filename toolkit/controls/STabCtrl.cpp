/*
 * Draws a strip of headers and shows one child page at a time beneath it. Arrow keys and clicks
 * both end in SetCurSel, which stores the index; UpdateChildrenLayout then turns that index into
 * page visibility and position. The headers are not windows: HeaderRect computes them for painting
 * and for hit testing alike, and the hovered one is kept as an index. HitTest claims the strip for
 * the control itself and leaves the area below to the pages.
 */
#include "toolkit/controls/STabCtrl.h"

#include "toolkit/SApplication.h"
#include "toolkit/core/Messages.h"
#include "toolkit/host/Accessibility.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

namespace pd7 {

bool STabPage::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "title") {
        SApplication* app = SApplication::Get();
        m_title = app ? app->ResolveString(value) : std::string(value);
        return true;
    }
    return SWindow::SetAttribute(name, value);
}

STabCtrl::STabCtrl() { m_textMode = kTextSingleLine | kTextVCenter | kTextCenter; }

bool STabCtrl::IsFocusable() const { return m_tabHeight > 0 && GetItemCount() > 0; }

bool STabCtrl::OnKeyDown(int vk)
{
    const int n = GetItemCount();
    // Keys reach the strip also from the controls of its pages: only its
    // own focus turns pages.
    SHostWnd* host = GetHost();
    if (n == 0 || m_tabHeight <= 0 || !host || host->GetFocus() != this) return false;
    int sel = m_curSel;
    switch (vk) {
    // Adding n first keeps the dividend from going negative: with 3 pages, Left on page 0 gives (0
    // + 3 - 1) % 3 = 2, and Right on page 2 wraps to 0.
    case VK_LEFT: sel = (m_curSel + n - 1) % n; break;
    case VK_RIGHT: sel = (m_curSel + 1) % n; break;
    case VK_HOME: sel = 0; break;
    case VK_END: sel = n - 1; break;
    default: return false;
    }
    if (sel != m_curSel) {
        SetCurSel(sel);
        // Readers announce the page that is now selected.
        accessibility::FocusMoved(m_children[static_cast<std::size_t>(sel)].get());
    }
    // The key counts as used even when the selection stays put, such as Home on the first page.
    return true;
}

bool STabCtrl::SetAttribute(std::string_view name, std::string_view value)
{
    // Writes the field only when the text parses, so a malformed number keeps the former value and
    // makes SetAttribute return false.
    auto number = [&](int& into) {
        auto v = ParseInt(value);
        if (v) into = *v;
        return v.has_value();
    };
    if (name == "tabHeight") return number(m_tabHeight);
    if (name == "tabWidth") return number(m_tabWidth);
    if (name == "tabInterSize") return number(m_tabInterSize);
    if (name == "tabPos") return number(m_tabPos);
    // Sets the field without going through SetCurSel, so pages are shown and hidden at the next
    // UpdateChildrenLayout.
    if (name == "curSel") return number(m_curSel);
    if (name == "tabSkin") {
        SApplication* app = SApplication::Get();
        m_tabSkin = app ? app->GetSkin(value) : nullptr;
        return m_tabSkin != nullptr;
    }
    if (name == "tabAlign") return value == "top"; // headers on top only
    return SWindow::SetAttribute(name, value);
}

Rect STabCtrl::HeaderRect(int index) const
{
    // With the defaults, header 2 starts 10 + 2 * (70 + 0) = 150 right of the control's left edge
    // and ends at 220.
    int left = m_rect.left + m_tabPos + index * (m_tabWidth + m_tabInterSize);
    return {left, m_rect.top, left + m_tabWidth, m_rect.top + m_tabHeight};
}

int STabCtrl::HeaderAt(Point pt) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (HeaderRect(i).Contains(pt)) return i;
    return -1;
}

bool STabCtrl::SetCurSel(int index)
{
    if (index < 0 || index >= GetItemCount()) return false;
    const int old = m_curSel;
    m_curSel = index;
    // The old index may lie outside the list, after a curSel attribute or a removed child, so it
    // is checked before it is used to reach a page. The checked state is reported for the pages
    // without being stored in their m_state.
    if (old != index && old >= 0 && old < GetItemCount()) {
        accessibility::StateChanged(m_children[static_cast<std::size_t>(old)].get(), kStateChecked, 0);
        accessibility::StateChanged(m_children[static_cast<std::size_t>(index)].get(), 0, kStateChecked);
    }
    UpdateChildrenLayout();
    Invalidate();
    return true;
}

void STabCtrl::UpdateChildrenLayout()
{
    Rect pages = m_rect;
    pages.top += m_tabHeight;
    for (int i = 0; i < GetItemCount(); ++i) {
        SWindow& page = *m_children[static_cast<std::size_t>(i)];
        bool current = i == m_curSel;
        // ModifyState rather than SetVisible, which would also ask the host for another relayout
        // from inside this one.
        if (page.IsVisible() != current) page.ModifyState(current ? 0 : kStateInvisible, current ? kStateInvisible : 0);
        // Hidden pages are moved too, so their rectangles follow the control's.
        page.Move(pages);
    }
}

void STabCtrl::OnPaint(SRenderTarget& rt)
{
    SWindow::OnPaint(rt);
    for (int i = 0; i < GetItemCount(); ++i) {
        Rect header = HeaderRect(i);
        // Selection outranks hover, here and in the text colour below.
        int frame = i == m_curSel ? kSkinPushed : i == m_hoverHeader ? kSkinHover : kSkinNormal;
        if (m_tabSkin) m_tabSkin->Draw(rt, header, frame);
        auto* page = dynamic_cast<STabPage*>(m_children[static_cast<std::size_t>(i)].get());
        Color color = i == m_curSel && m_colorTextPush ? *m_colorTextPush
                      : i == m_hoverHeader && m_colorTextHover ? *m_colorTextHover
                                                               : TextColor();
        if (page) rt.DrawText(page->Title(), header, m_textMode.value_or(kTextCenter | kTextVCenter), GetFont(), color);
    }
}

SWindow* STabCtrl::HitTest(Point pt)
{
    if (!IsVisible() || !m_rect.Contains(pt)) return nullptr;
    // Decided before the children are asked, so a page can't take a point that lies in the strip.
    if (pt.y < m_rect.top + m_tabHeight) return this;
    return SWindow::HitTest(pt);
}

void STabCtrl::OnLButtonDown(Point pt)
{
    int index = HeaderAt(pt);
    if (index >= 0 && index != m_curSel) SetCurSel(index);
}

void STabCtrl::OnMouseMove(Point pt)
{
    int hover = HeaderAt(pt);
    if (hover != m_hoverHeader) {
        m_hoverHeader = hover;
        Invalidate();
    }
}

void STabCtrl::OnMouseLeave()
{
    SWindow::OnMouseLeave();
    // The base class clears only the state bits; the hovered header is separate and must be reset
    // here.
    m_hoverHeader = -1;
    Invalidate();
}

} // namespace pd7
