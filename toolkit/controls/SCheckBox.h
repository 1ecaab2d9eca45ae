#pragma once
// "check": a box drawn with its check skin (frames: normal, hover, pressed,
// disabled, then the same four checked) and its text to the right. A click
// toggles the checked state, which fires the state-changed event.
#include "toolkit/controls/SWindow.h"

namespace pd7 {

class SCheckBox : public SWindow {
public:
    SCheckBox();
    bool SetAttribute(std::string_view name, std::string_view value) override;
    void OnInitFinished() override;
    Size GetDesiredSize() override;
    void OnLButtonDown(Point pt) override;
    void OnLButtonUp(Point pt) override;
    bool OnKeyDown(int vk) override;
    void OnPaint(SRenderTarget& rt) override;

private:
    Rect BoxRect() const;
    SSkinObj* m_checkSkin = nullptr;
};

} // namespace pd7
