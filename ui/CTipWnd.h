#pragma once
// The tip bubble: a speech bubble that tells the user something next to a
// control for a few seconds (a refused hotkey, for example). There is at
// most one; showing a new tip replaces the text, moves the bubble and
// restarts its countdown. The bubble's tail (its bottom-left corner) stays
// on the anchor however the text resizes it, so a longer text makes it grow
// upward. It is shown without taking the focus, above other windows.
#include "toolkit/host/SHostWnd.h"

#include <string>
#include <string_view>

namespace pd7 {

class CTipWnd : public SHostWnd {
public:
    static constexpr UINT kTimerClose = 100;

    // Shows text with the bubble's bottom-left corner at the screen point
    // (x, y) for durationMs. Nonzero when the bubble is shown and its timer
    // runs, 0 when it could not be made.
    static int ShowTip(int x, int y, std::string_view text, unsigned durationMs);
    // Stops and destroys the bubble if there is one.
    static void CloseTip();
    // The bubble that is up, or null.
    static CTipWnd* Current();

    explicit CTipWnd(std::string layoutName);
    ~CTipWnd() override;

    Point Anchor() const { return {m_anchorX, m_anchorY}; }

protected:
    bool ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    int m_anchorX = 0;
    int m_anchorY = 0;
    // 1: the bottom-left corner sits on the anchor (the only mode in use).
    int m_anchorMode = 0;
};

} // namespace pd7
