/*
 * Draws a two-state box with a label and flips it on a mouse click or the Space key. Both inputs
 * end the same way: the check is changed first and the command fired after it, so a handler reads
 * the new state. Box size comes from the skin, or is 13 by 13 without one, and layout and painting
 * both rely on it.
 */
#include "toolkit/controls/SCheckBox.h"

#include "toolkit/SApplication.h"
#include "toolkit/core/Messages.h"
#include "toolkit/skins/SSkinObj.h"

namespace pd7 {

namespace {
constexpr int kTextGap = 4;
}

SCheckBox::SCheckBox()
{
    m_textMode = kTextSingleLine | kTextVCenter;
    m_focusable = true;
}

bool SCheckBox::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "checkSkin" || name == "skin") {
        SApplication* app = SApplication::Get();
        m_checkSkin = app ? app->GetSkin(value) : nullptr;
        return m_checkSkin != nullptr;
    }
    return SWindow::SetAttribute(name, value);
}

void SCheckBox::OnInitFinished()
{
    // Also covers a skin attribute whose lookup failed, since that leaves the pointer null as
    // well.
    if (!m_checkSkin)
        if (SApplication* app = SApplication::Get()) m_checkSkin = app->GetSkin("_skin.sys.checkbox");
}

Rect SCheckBox::BoxRect() const
{
    Size box = m_checkSkin ? m_checkSkin->GetSkinSize() : Size{13, 13};
    int top = m_rect.top + (m_rect.Height() - box.cy) / 2;
    return {m_rect.left, top, m_rect.left + box.cx, top + box.cy};
}

Size SCheckBox::GetDesiredSize()
{
    Size box = m_checkSkin ? m_checkSkin->GetSkinSize() : Size{13, 13};
    Size text = SRenderTarget::MeasureText(m_text, GetFont(), -1);
    return {box.cx + kTextGap + text.cx, std::max(box.cy, text.cy)};
}

void SCheckBox::OnLButtonDown(Point) { ModifyState(kStatePushed, 0); }

void SCheckBox::OnLButtonUp(Point pt)
{
    // Read before the flag is cleared on the next line. A press that began elsewhere, or a release
    // outside the control, toggles nothing.
    bool wasPushed = (m_state & kStatePushed) != 0;
    ModifyState(0, kStatePushed);
    if (wasPushed && m_rect.Contains(pt)) {
        SetCheck(!IsChecked());
        FireCommand();
    }
}

bool SCheckBox::OnKeyDown(int vk)
{
    if (vk != VK_SPACE) return false;
    SetCheck(!IsChecked());
    FireCommand();
    return true;
}

void SCheckBox::OnPaint(SRenderTarget& rt)
{
    if (m_checkSkin) {
        int frame = SkinStateIndex() + (IsChecked() ? 4 : 0);
        // A skin with fewer than eight frames has no checked set at offset 4. With four frames,
        // checked and hovered gives 1 + 4 = 5, which falls back to frame 2.
        if (frame >= m_checkSkin->GetStates()) frame = IsChecked() ? 2 : 0;
        m_checkSkin->Draw(rt, BoxRect(), frame);
    }
    Rect text = m_rect;
    text.left = BoxRect().right + kTextGap;
    rt.DrawText(m_text, text, m_textMode.value_or(kTextSingleLine | kTextVCenter), GetFont(), TextColor());
}

} // namespace pd7
