#pragma once
// "hotkey": while it has the focus it takes the pressed key with the state
// of Alt, Ctrl and Shift, or a key alone, and shows the combination as text.
// Backspace clears it. Keys without a name are not taken.
#include "toolkit/controls/SWindow.h"

#include <functional>

namespace pd7 {

class SHotKeyCtrl : public SWindow {
public:
    using Formatter = std::function<std::string(int value)>;
    using KeyNamer = std::function<std::string(int vk)>;
    // The program's text form and key names; set once at start-up.
    static void SetFormatter(Formatter format, KeyNamer name);

    SHotKeyCtrl();
    void SetHotKey(int vk, unsigned modifiers);
    int GetKey() const { return m_vk; }
    unsigned GetModifiers() const { return m_modifiers; }
    bool OnKeyDown(int vk) override;
    void OnPaint(SRenderTarget& rt) override;
    void OnSetFocus() override { Invalidate(); }
    void OnKillFocus() override { Invalidate(); }
    std::string ShownText() const override { return Text(); }

private:
    std::string Text() const;
    int m_vk = 0;
    unsigned m_modifiers = 0;
};

} // namespace pd7
