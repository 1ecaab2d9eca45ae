/*
 * Records one key with its modifiers and shows it as text. Key presses pass through OnKeyDown,
 * which filters them and hands the accepted ones to SetHotKey. The text form and the test for
 * nameable keys come from two functions shared by all instances, so SetFormatter affects every
 * such control.
 */
#include "toolkit/controls/SHotKeyCtrl.h"

#include "toolkit/host/Accessibility.h"

#include "toolkit/core/Messages.h"
#include "toolkit/host/KeyMap.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

namespace pd7 {
namespace {
SHotKeyCtrl::Formatter g_format;
SHotKeyCtrl::KeyNamer g_name;
} // namespace

void SHotKeyCtrl::SetFormatter(Formatter format, KeyNamer name)
{
    g_format = std::move(format);
    g_name = std::move(name);
}

SHotKeyCtrl::SHotKeyCtrl()
{
    m_focusable = true;
    m_textMode = kTextSingleLine | kTextVCenter;
    m_inset = {6, 0, 6, 0};
}

void SHotKeyCtrl::SetHotKey(int vk, unsigned modifiers)
{
    // Taken before the fields change, because Text builds its result from them.
    const std::string old = Text();
    m_vk = vk;
    m_modifiers = modifiers;
    accessibility::TextChanged(this, old);
    Invalidate();
}

bool SHotKeyCtrl::OnKeyDown(int vk)
{
    // Modifier keys alone change nothing until a real key comes.
    if (vk == 0x10 || vk == 0x11 || vk == 0x12 || vk == 0x14 || vk == 0x90) return true;
    // Tab and Shift+Tab leave the field for the buttons; Return and Escape
    // stay keys it takes, as any key alone.
    if (vk == VK_TAB && !(CurrentHotKeyModifiers() & ~4u)) return false;
    if (vk == VK_BACK) {
        SetHotKey(0, 0);
        return true;
    }
    // A key without a name is consumed but leaves the combination as it was. With no namer
    // installed, this test rejects nothing.
    if (g_name && g_name(vk).empty()) return true;
    SetHotKey(vk, CurrentHotKeyModifiers());
    return true;
}

std::string SHotKeyCtrl::Text() const
{
    // The modifiers sit above the low 16 bits: key 0x41 with modifiers 2 gives 0x20041. Without a
    // formatter, zero shows as empty text.
    int value = static_cast<int>((m_modifiers << 16) | static_cast<unsigned>(m_vk));
    if (g_format) return g_format(value);
    return value ? std::to_string(value) : std::string();
}

void SHotKeyCtrl::OnPaint(SRenderTarget& rt)
{
    if (m_skin) m_skin->Draw(rt, m_rect, GetHost() && GetHost()->GetFocus() == this ? kSkinHover : kSkinNormal);
    rt.DrawText(Text(), InsetRect(), m_textMode.value_or(kTextSingleLine | kTextVCenter), GetFont(), TextColor());
}

} // namespace pd7
