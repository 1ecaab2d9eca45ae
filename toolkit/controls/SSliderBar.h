#pragma once
// "sliderbar": a progress bar with a thumb the user moves by clicking the
// rail, dragging the thumb, the wheel and the keys. Every change the user
// makes fires the slider-position event (17000) with the new value;
// SetValue from code fires nothing.
//
// Parts: 0 the rail (where clicks map to values), 1 the filled part from
// the start to the thumb, 2 the thumb, 3 the whole background. A vertical
// slider here measures from its top edge; a derived slider can make the
// value grow from the bottom instead (ValueGrowsUpward).
#include "toolkit/controls/SProgress.h"

namespace pd7 {

class SSliderBar : public SProgress {
public:
    enum Part { kPartNone = -1, kPartRail = 0, kPartFilled = 1, kPartThumb = 2, kPartBackground = 3 };

    SSliderBar();
    bool SetAttribute(std::string_view name, std::string_view value) override;
    Size GetDesiredSize() override;

    // Part rectangles in host client coordinates, for the current value.
    Rect GetPartRect(int part) const;
    // kPartThumb, else kPartFilled, else kPartRail, else kPartNone.
    int HitTestPart(Point pt) const;
    int HoveredPart() const { return m_hoverPart; }
    bool IsDragging() const { return m_dragging; }
    bool ShowsValue() const { return m_showValue; }
    bool IsVertical() const { return m_vertical; }
    SSkinObj* ThumbSkin() const { return m_thumbSkin; }

    void OnPaint(SRenderTarget& rt) override;
    void OnLButtonDown(Point pt) override;
    void OnLButtonUp(Point pt) override;
    void OnMouseMove(Point pt) override;
    void OnMouseLeave() override;
    bool OnMouseWheel(Point pt, int delta) override;
    bool OnKeyDown(int vk) override;
    // A value chosen by the user another way (an assistive tool): clamped,
    // and fires the position event like a drag.
    void SetValueByUser(int value) { ChangeByUser(value, false); }

protected:
    // False: a vertical slider's minimum is at the top.
    virtual bool ValueGrowsUpward() const { return false; }
    // Called while the thumb is hovered or dragged (show) and when that
    // ends (hide); derived sliders show their value there.
    virtual void ShowThumbFeedback() {}
    virtual void HideThumbFeedback() {}
    // The value a point on the rail stands for (not clamped).
    int ValueFromPoint(Point pt) const;
    // Sets the value (clamped) and fires the position event.
    void ChangeByUser(int value, bool fireWhenUnchanged);
    Size ThumbSize() const;
    Size BackgroundSize() const;
    void DrawFocus(SRenderTarget& rt);

    SSkinObj* m_thumbSkin = nullptr;
    bool m_thumbInRail = false;
    bool m_showValue = false;
    bool m_drawFocusRect = true;
    bool m_dragging = false;
    Point m_dragStart;
    int m_dragValue = 0;
    int m_hoverPart = kPartNone;
};

} // namespace pd7
