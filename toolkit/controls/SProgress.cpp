/*
 * Shows a value as a bar whose length is its share of the range. SetRange and SetValue both clamp,
 * so painting can rely on a value within bounds. Attributes go through the same two setters and so
 * keep that rule.
 */
#include "toolkit/controls/SProgress.h"

#include "toolkit/host/Accessibility.h"

#include "toolkit/SApplication.h"
#include "toolkit/skins/SSkinObj.h"

#include <algorithm>

namespace pd7 {

bool SProgress::SetAttribute(std::string_view name, std::string_view value)
{
    if (name == "min" || name == "max" || name == "value") {
        auto v = ParseInt(value);
        if (!v) return false;
        // The new minimum wins over an older maximum: 150 on a range of 0 to 100 gives 150 to 150.
        // A new maximum pushes the minimum down in the same way.
        if (name == "min") SetRange(*v, std::max(*v, m_max));
        else if (name == "max") SetRange(std::min(m_min, *v), *v);
        else SetValue(*v);
        return true;
    }
    if (name == "posSkin") {
        SApplication* app = SApplication::Get();
        m_posSkin = app ? app->GetSkin(value) : nullptr;
        return m_posSkin != nullptr;
    }
    if (name == "vertical") {
        m_vertical = ParseIntPrefix(value) != 0;
        return true;
    }
    // Accepted without effect here; the slider handles this name before it gets this far.
    if (name == "showPercent") return true;
    return SWindow::SetAttribute(name, value);
}

void SProgress::SetRange(int min, int max)
{
    m_min = min;
    m_max = std::max(min, max);
    m_value = std::clamp(m_value, m_min, m_max);
    Invalidate();
}

void SProgress::GetRange(int* min, int* max) const
{
    if (min) *min = m_min;
    if (max) *max = m_max;
}

void SProgress::SetValue(int value)
{
    value = std::clamp(value, m_min, m_max);
    if (value == m_value) return;
    m_value = value;
    accessibility::ValueChanged(this);
    Invalidate();
}

Size SProgress::GetDesiredSize()
{
    if (m_bkgndSkin) return m_bkgndSkin->GetSkinSize();
    return SWindow::GetDesiredSize();
}

void SProgress::OnPaint(SRenderTarget& rt)
{
    if (m_bkgndSkin) m_bkgndSkin->Draw(rt, m_rect, kSkinNormal);
    // An empty range stops here, which also keeps the division below from a zero divisor.
    if (!m_posSkin || m_max <= m_min || m_value <= m_min) return;
    // Rounded to the nearest pixel: value 25 of 0 to 100 on a width of 202 gives 50.5, drawn as
    // 51.
    double part = static_cast<double>(m_value - m_min) / (m_max - m_min);
    Rect bar = m_rect;
    if (m_vertical) bar.top = bar.bottom - static_cast<int>(m_rect.Height() * part + 0.5);
    else bar.right = bar.left + static_cast<int>(m_rect.Width() * part + 0.5);
    m_posSkin->Draw(rt, bar, kSkinNormal);
}

} // namespace pd7
