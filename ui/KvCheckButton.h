#pragma once
// "kvcheckbtn": a check box drawn as one skin over its whole rectangle
// (the check-box frame of its state) with its text over the same
// rectangle, centred. With autoCheck a click or Space toggles it; Space
// always fires the command event, other keys are swallowed. Optional
// state-dependent tips, texts and text colours follow the checked state.
#include "toolkit/controls/SCheckBox.h"

#include <optional>
#include <string>

namespace pd7 {

class KvCheckButton : public SCheckBox {
public:
    KvCheckButton();
    bool SetAttribute(std::string_view name, std::string_view value) override;
    Size GetDesiredSize() override;
    void OnLButtonUp(Point pt) override;
    bool OnKeyDown(int vk) override;
    void OnPaint(SRenderTarget& rt) override;
    // The check-box frame of the current state (0..3, 4..7 when checked).
    int CheckFrame() const;

protected:
    void OnStateChanged(unsigned oldState, unsigned newState) override;

private:
    void ApplyStateLook();
    void Toggle();

    SSkinObj* m_look = nullptr;
    SSkinObj* m_focusSkin = nullptr;
    bool m_autoCheck = false;
    bool m_multiTip = false;
    bool m_multiText = false;
    bool m_multiColor = false;
    std::string m_tips[2];
    std::string m_texts[2];
    std::optional<Color> m_colors[2];
};

} // namespace pd7
