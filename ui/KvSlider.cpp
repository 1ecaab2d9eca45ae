/*
 * Draws the slider's three skins in one shared frame and places the value tip beside the thumb.
 * The tip is acquired on first use and then reused, so a slider that never shows its value takes
 * none.
 */
#include "ui/KvSlider.h"

#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

#include <string>

namespace pd7 {

KvSlider::KvSlider() = default;

// The reference to the value tip goes with the slider; the last one takes
// the tip window with it.
KvSlider::~KvSlider() = default;

int KvSlider::SliderFrame() const
{
    // The order is the priority: disabled wins over dragging, and dragging over hover.
    if (IsDisabled(true)) return kSkinDisabled;
    if (m_dragging) return kSkinPushed;
    if (m_hoverPart == kPartThumb) return kSkinHover;
    return kSkinNormal;
}

void KvSlider::OnPaint(SRenderTarget& rt)
{
    const int frame = SliderFrame();
    if (m_bkgndSkin) m_bkgndSkin->Draw(rt, GetPartRect(kPartBackground), frame);
    if (m_posSkin && m_value != m_min) m_posSkin->Draw(rt, GetPartRect(kPartFilled), frame);
    if (m_thumbSkin) m_thumbSkin->Draw(rt, GetPartRect(kPartThumb), frame);
    DrawFocus(rt);
}

Point KvSlider::ValueTipPoint() const
{
    const int w = 6 * static_cast<int>(std::to_string(m_value).size());
    const Rect r = GetPartRect(kPartThumb);
    if (m_vertical) return {r.left - w - 15, r.top + (r.bottom - r.top) / 2 - 11};
    // Centres a box w + 10 wide under the thumb: for "100" w is 18, so a thumb from 50 to 62 gives
    // 50 + (62 - 18 - 50 - 10) / 2 = 42, and 42 to 70 has the same middle, 56.
    return {r.left + (r.right - w - r.left - 10) / 2, r.bottom + 10};
}

void KvSlider::ShowThumbFeedback()
{
    if (!m_showValue) return;
    if (!m_tip) m_tip = SSimpleToolTip::Acquire();
    Point pt = ValueTipPoint();
    if (SHostWnd* host = GetHost()) pt = host->ClientToScreen(pt);
    m_tip->ShowTip(std::to_string(m_value), pt.x, pt.y);
}

void KvSlider::HideThumbFeedback()
{
    if (m_tip) m_tip->HideTip();
}

} // namespace pd7
