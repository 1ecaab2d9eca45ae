#pragma once
// "scrollview": children laid out on a view that can be taller than the
// window; the wheel moves it by scrollSpeed a notch and a vertical bar is
// drawn with the scroll-bar skin (sbSkin).
#include "toolkit/controls/SWindow.h"

namespace pd7 {

class SSkinScrollbar;

class SScrollView : public SWindow {
public:
    bool SetAttribute(std::string_view name, std::string_view value) override;
    void UpdateChildrenLayout() override;
    void OnPaintOverlay(SRenderTarget& rt) override;
    SWindow* HitTest(Point pt) override;
    bool OnMouseWheel(Point pt, int delta) override;
    void OnLButtonDown(Point pt) override;
    void OnLButtonUp(Point pt) override;
    void OnMouseMove(Point pt) override;
    void OnMouseLeave() override;

    int ViewHeight() const { return m_viewHeight; }
    int ScrollPos() const { return m_scrollY; }
    void SetScrollPos(int y);
    int ScrollSpeed() const { return m_scrollSpeed; }
    Rect ThumbRect() const;
    Rect BarRect() const;

private:
    int MaxScroll() const { return std::max(0, m_viewHeight - m_rect.Height()); }

    int m_scrollSpeed = 60;
    int m_viewHeight = 0;
    int m_scrollY = 0;
    int m_fixedViewWidth = -1;
    int m_fixedViewHeight = -1;
    SSkinScrollbar* m_sbSkin = nullptr;
    int m_barState = 0;
    bool m_draggingThumb = false;
    int m_dragStartY = 0;
    int m_dragStartScroll = 0;
};

} // namespace pd7
