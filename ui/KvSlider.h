#pragma once
// "kvslider": the program's slider (the mood volume). Unlike the toolkit's
// slider its three skins change frame together with its state, a vertical
// one grows from the bottom, and with showPercent="1" it shows its value
// (the plain number) in the shared value tip while the thumb is hovered or
// dragged.
//
// SetValue(int) from code clamps and repaints without an event; user
// changes fire EventSliderPos (17000) with the new value.
#include "toolkit/controls/SSliderBar.h"
#include "ui/SSimpleToolTip.h"

namespace pd7 {

class KvSlider : public SSliderBar {
public:
    KvSlider();
    ~KvSlider() override;

    void OnPaint(SRenderTarget& rt) override;
    // Frame of all three skins: 3 disabled, 2 dragging, 1 thumb hovered, 0.
    int SliderFrame() const;
    // Where the value tip goes for the current value, in host client
    // coordinates.
    Point ValueTipPoint() const;

protected:
    bool ValueGrowsUpward() const override { return true; }
    void ShowThumbFeedback() override;
    void HideThumbFeedback() override;

private:
    SSimpleToolTip::Ref m_tip;
};

} // namespace pd7
