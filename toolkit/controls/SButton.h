#pragma once
// Buttons: "button" (skin and centred text) and "imgbtn" (state frames of
// its skin, with an optional hover fade). A left click fires the command
// event.
#include "toolkit/controls/SWindow.h"

namespace pd7 {

class SButton : public SWindow {
public:
    SButton();
    bool SetAttribute(std::string_view name, std::string_view value) override;
    void OnLButtonDown(Point pt) override;
    void OnLButtonUp(Point pt) override;
    bool OnKeyDown(int vk) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnNextFrame() override;
    void OnPaint(SRenderTarget& rt) override;
    // 0..255: how far the hover frame has faded in (animate "1").
    int HoverFade() const { return m_fade; }

protected:
    bool m_animate = false;
    int m_fade = 0;
    int m_fadeTarget = 0;
};

class SImageButton : public SButton {
public:
    SImageButton();
};

} // namespace pd7
