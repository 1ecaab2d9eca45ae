/*
 * Paints the background skin over the whole bar and the position skin over the part that
 * FilledRect works out from the value's share of the range.
 */
#include "ui/KvProgress.h"

#include "toolkit/skins/SSkinObj.h"

namespace pd7 {

Rect KvProgress::FilledRect() const
{
    Rect bar = GetClientRect();
    const long long span = static_cast<long long>(m_max) - m_min;
    if (span <= 0) return {};
    // Widened to keep the product below from overflowing int; 25 in 0..100 over 200 pixels fills
    // 50.
    const long long done = static_cast<long long>(m_value) - m_min;
    if (m_vertical) bar.top = bar.bottom - static_cast<int>(done * bar.Height() / span);
    else bar.right = bar.left + static_cast<int>(done * bar.Width() / span);
    return bar;
}

void KvProgress::OnPaint(SRenderTarget& rt)
{
    if (m_bkgndSkin) m_bkgndSkin->Draw(rt, GetClientRect(), kSkinNormal);
    if (m_posSkin && m_value > m_min) m_posSkin->Draw(rt, FilledRect(), kSkinNormal);
}

} // namespace pd7
