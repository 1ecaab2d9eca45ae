#pragma once
// Qt key codes to the Windows virtual-key codes the program speaks.
namespace pd7 {

// 0 when the key has no virtual-key code here. keypad: the key came from
// the numeric keypad.
int VirtualKeyFromQt(int qtKey, bool keypad);

} // namespace pd7

namespace pd7 {

// The unshifted key of an X keycode as a virtual-key code (Shift+1 is the
// key '1'), or 0.
int VirtualKeyFromNative(unsigned keycode);
// Alt, Ctrl and Shift as hotkey flags (1, 2, 4): those of the key event
// being handled, else those held now.
unsigned CurrentHotKeyModifiers();

// Marks the modifiers of the key event being handled for its duration.
class KeyEventModifiers {
public:
    explicit KeyEventModifiers(unsigned flags);
    ~KeyEventModifiers();
    KeyEventModifiers(const KeyEventModifiers&) = delete;
    KeyEventModifiers& operator=(const KeyEventModifiers&) = delete;

private:
    int m_saved;
};

} // namespace pd7
