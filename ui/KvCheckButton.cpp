/*
 * Draws a check box as a single skin frame with text over it and handles its mouse and Space
 * input. Tips, texts and colours are stored per state, unchecked at index 0 and checked at 1; when
 * the checked bit changes, ApplyStateLook copies the matching ones into the inherited fields. With
 * autoCheck the toggle comes before the command event, so its handler reads the new state.
 */
#include "ui/KvCheckButton.h"

#include "toolkit/SApplication.h"
#include "toolkit/core/Messages.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

namespace pd7 {

KvCheckButton::KvCheckButton()
{
    m_textMode = kTextSingleLine | kTextVCenter | kTextCenter;
    m_focusable = true;
}

bool KvCheckButton::SetAttribute(std::string_view name, std::string_view value)
{
    SApplication* app = SApplication::Get();
    auto text = [app](std::string_view v) { return app ? app->ResolveString(v) : std::string(v); };
    auto on = [](std::string_view v) { return v != "0"; };
    if (name == "skin" || name == "checkSkin") {
        // Kept here for size and drawing, and also passed on to the base class, whose answer is
        // returned.
        m_look = app ? app->GetSkin(value) : nullptr;
        return SCheckBox::SetAttribute(name, value);
    }
    if (name == "focusSkin") {
        m_focusSkin = app ? app->GetSkin(value) : nullptr;
        return m_focusSkin != nullptr;
    }
    if (name == "autoCheck") m_autoCheck = ParseIntPrefix(value) != 0;
    else if (name == "tip1" || name == "tip2") m_tips[name == "tip2"] = text(value);
    else if (name == "text1" || name == "text2") m_texts[name == "text2"] = text(value);
    else if (name == "colortext1" || name == "colortext2") {
        auto color = app ? app->ResolveColor(value) : ParseColor(value);
        if (!color) return false;
        m_colors[name == "colortext2"] = color;
    } else if (name == "multitip") {
        m_multiTip = on(value);
        ApplyStateLook();
    } else if (name == "multitext") {
        m_multiText = on(value);
        ApplyStateLook();
    } else if (name == "multicolor") {
        m_multiColor = on(value);
        ApplyStateLook();
    } else {
        return SCheckBox::SetAttribute(name, value);
    }
    return true;
}

void KvCheckButton::ApplyStateLook()
{
    const int i = IsChecked() ? 1 : 0;
    if (m_multiTip) m_tip = m_tips[i];
    if (m_multiText) SetWindowText(m_texts[i]);
    // A state without its own colour keeps the colour already in use.
    if (m_multiColor && m_colors[i]) m_colorText = m_colors[i];
    Invalidate();
}

void KvCheckButton::OnStateChanged(unsigned oldState, unsigned newState)
{
    if ((oldState ^ newState) & kStateChecked) ApplyStateLook();
}

Size KvCheckButton::GetDesiredSize()
{
    if (m_look) {
        Size s = m_look->GetSkinSize();
        if (s.cx > 0 && s.cy > 0) return s;
    }
    return SCheckBox::GetDesiredSize();
}

int KvCheckButton::CheckFrame() const
{
    int frame = SkinStateIndex() + (IsChecked() ? 4 : 0);
    // A skin with fewer frames lacks the higher indices: with 4 states, checked and state index 0
    // give 4, so frame 2 is drawn instead.
    if (m_look && frame >= m_look->GetStates()) frame = IsChecked() ? 2 : 0;
    return frame;
}

void KvCheckButton::Toggle() { SetCheck(!IsChecked()); }

void KvCheckButton::OnLButtonUp(Point pt)
{
    // Taken before the flag is cleared: a release counts only if the button was pushed and the
    // pointer is still inside.
    const bool wasPushed = (m_state & kStatePushed) != 0;
    ModifyState(0, kStatePushed);
    if (!wasPushed || !m_rect.Contains(pt)) return;
    if (m_autoCheck) Toggle();
    FireCommand();
}

bool KvCheckButton::OnKeyDown(int vk)
{
    if (vk == VK_SPACE) {
        if (m_autoCheck) Toggle();
        FireCommand();
    }
    return true;
}

void KvCheckButton::OnPaint(SRenderTarget& rt)
{
    if (m_look) m_look->Draw(rt, m_rect, CheckFrame());
    if (!m_text.empty())
        rt.DrawText(m_text, InsetRect(), m_textMode.value_or(kTextSingleLine | kTextVCenter | kTextCenter), GetFont(),
                    TextColor());
    SHostWnd* host = GetHost();
    if (m_focusSkin && host && host->GetFocus() == this) m_focusSkin->Draw(rt, m_rect, kSkinNormal);
}

} // namespace pd7
