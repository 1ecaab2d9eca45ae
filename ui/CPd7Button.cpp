#include "ui/CPd7Button.h"

#include "toolkit/core/Messages.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/Accessibility.h"
#include "toolkit/skins/SSkinObj.h"

namespace pd7 {

CPd7Button::CPd7Button()
{
    // Made in code too (not only by the factory), it still answers to the
    // kinds the panel and searches look for.
    SetClassChain({"pd7button", "imgbtn", "button", "window"});
}

void CPd7Button::SetCurrent(bool current)
{
    const bool changed = m_current != current;
    m_current = current;
    if (changed) accessibility::StateChanged(this, current ? 0 : kStateChecked, current ? kStateChecked : 0);
    Invalidate();
}

int CPd7Button::SkinStateIndex() const
{
    if (m_state & kStateDisabled) return kSkinDisabled;
    if (m_state & (kStatePushed | kStateChecked)) return kSkinPushed;
    if (m_state & kStateHover) return kSkinHover;
    return kSkinNormal;
}

bool CPd7Button::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "markSkin") {
        SApplication* app = SApplication::Get();
        m_markSkin = app ? app->GetSkin(value) : nullptr;
        return m_markSkin != nullptr;
    }
    return SImageButton::SetAttribute(name, value);
}

void CPd7Button::OnPaint(SRenderTarget& rt)
{
    // Without a skin the button is invisible, caption included.
    if (!m_skin) return;
    const Rect rc = m_rect;
    const bool fading = m_animate && m_fade != m_fadeTarget;
    if (m_current && m_markSkin && !(m_state & kStatePushed)) {
        // The mood that plays looks the same whether the pointer is on it
        // or not: the hover must not be taken for playing, nor hide it.
        m_markSkin->Draw(rt, rc, 0);
        PaintText(rt);
        return;
    }
    if (!fading) {
        // The mark shows the hover frame whatever the state; the real-state
        // frame is drawn over it below.
        m_skin->Draw(rt, rc, m_current ? kSkinHover : SkinStateIndex());
    } else if (m_current) {
        m_skin->Draw(rt, rc, kSkinHover);
    } else {
        // Frame 1 follows the hover level: it comes up while the mouse
        // comes in and goes down while it leaves.
        m_skin->Draw(rt, rc, kSkinNormal);
        m_skin->Draw(rt, rc, kSkinHover, static_cast<std::uint8_t>(m_fade));
    }
    SImageButton::OnPaint(rt);
}

bool CPd7Button::OnKeyDown(int vk)
{
    if (vk == VK_SPACE) return false;
    return SImageButton::OnKeyDown(vk);
}

void CPd7Button::OnRButtonDown(Point pt)
{
    EventCtxMenu args(this, pt);
    FireEvent(args);
}

} // namespace pd7
