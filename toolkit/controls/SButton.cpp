/*
 * Turns mouse and key input into the command event and runs the optional hover fade. Entering or
 * leaving sets a fade target and asks the host for frames; each frame moves the fade one step and
 * repaints until the target is reached.
 */
#include "toolkit/controls/SButton.h"

#include "toolkit/core/Messages.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

#include <algorithm>

namespace pd7 {

SButton::SButton()
{
    m_textMode = kTextSingleLine | kTextVCenter | kTextCenter;
    // Tab reaches every button; a click focuses it without the focus mark.
    m_focusable = true;
}

bool SButton::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "animate") {
        m_animate = ParseIntPrefix(value) != 0;
        return true;
    }
    return SWindow::SetAttribute(name, value);
}

void SButton::OnLButtonDown(Point) { ModifyState(kStatePushed, 0); }

void SButton::OnLButtonUp(Point pt)
{
    // The pushed state is read before it is cleared. Releasing outside the button cancels the
    // click.
    bool wasPushed = (m_state & kStatePushed) != 0;
    ModifyState(0, kStatePushed);
    if (wasPushed && m_rect.Contains(pt)) FireCommand();
}

bool SButton::OnKeyDown(int vk)
{
    if (vk != VK_SPACE && vk != VK_RETURN) return false;
    FireCommand();
    return true;
}

void SButton::OnMouseEnter()
{
    SWindow::OnMouseEnter();
    if (!m_animate) return;
    m_fadeTarget = 255;
    if (SHostWnd* host = GetHost()) host->StartFrames(this);
}

void SButton::OnMouseLeave()
{
    SWindow::OnMouseLeave();
    if (!m_animate) return;
    m_fadeTarget = 0;
    if (SHostWnd* host = GetHost()) host->StartFrames(this);
}

void SButton::OnNextFrame()
{
    // About 150 ms from one end to the other.
    constexpr int kStep = 28;
    // The clamp makes the fade end exactly on its target: 0, 28 and so on to 252, then 255, ten
    // frames in all.
    m_fade = m_fade < m_fadeTarget ? std::min(m_fadeTarget, m_fade + kStep) : std::max(m_fadeTarget, m_fade - kStep);
    Invalidate();
    if (m_fade == m_fadeTarget)
        if (SHostWnd* host = GetHost()) host->StopFrames(this);
}

void SButton::OnPaint(SRenderTarget& rt)
{
    // A fade at rest, a pushed or a disabled button is painted by the base class.
    if (!m_skin || !m_animate || (m_state & (kStatePushed | kStateDisabled)) || m_fade == m_fadeTarget) {
        SWindow::OnPaint(rt);
        return;
    }
    // Cross-fade between the normal and the hover frame.
    m_skin->Draw(rt, m_rect, kSkinNormal, static_cast<std::uint8_t>(255 - m_fade));
    // At a fade of 84 the normal frame has alpha 171 and the hover frame 84.
    m_skin->Draw(rt, m_rect, kSkinHover, static_cast<std::uint8_t>(m_fade));
    if (!m_text.empty())
        rt.DrawText(m_text, InsetRect(), m_textMode.value_or(kTextCenter | kTextVCenter | kTextSingleLine), GetFont(),
                    TextColor());
}

SImageButton::SImageButton() = default;

} // namespace pd7
