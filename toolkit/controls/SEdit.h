#pragma once
// "edit": a one-line text field. It takes typed and input-method text while
// it has the focus; Left, Right, Home, End, Backspace and Delete move and
// erase, Ctrl+A selects everything and Ctrl+V pastes the clipboard's first
// line. Text set from outside starts selected, so typing replaces it.
#include "toolkit/controls/SWindow.h"

#include <string>

namespace pd7 {

class SEdit : public SWindow {
public:
    SEdit();
    void SetWindowText(std::string_view text) override;
    bool SetAttribute(std::string_view name, std::string_view value) override;
    bool WantsTextInput() const override { return true; }
    void OnTextInput(std::string_view text) override;
    bool OnKeyDown(int vk) override;
    void OnPaint(SRenderTarget& rt) override;
    void OnSetFocus() override { Invalidate(); }
    void OnKillFocus() override { Invalidate(); }
    // Where the caret is, in host coordinates (the input method's popup
    // goes there).
    Rect CaretRect() const;

    std::size_t CaretPosition() const { return m_caret; }
    bool AllSelected() const { return m_allSelected; }

private:
    void Replace(const std::u32string& text);
    void Changed();
    int TextWidth(std::size_t chars) const;

    std::u32string m_chars;
    std::size_t m_caret = 0;
    bool m_allSelected = false;
    std::size_t m_maxLength = 256;
};

} // namespace pd7
