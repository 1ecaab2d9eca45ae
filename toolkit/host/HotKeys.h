#pragma once
// System-wide hotkeys in the Win32 shape: registered per owner window and
// id; a press arrives in the message loop as WM_HOTKEY with the id in wParam
// (and modifiers | key << 16 in lParam), and the loop's filters see it first.
#include "toolkit/host/SMessageLoop.h"

namespace pd7 {

// modifiers: 1 Alt, 2 Ctrl, 4 Shift; vk: a Windows virtual-key code. False
// when the combination cannot be had (no such key here, or another program
// or another id holds it). Without an X11 display nothing registers.
bool RegisterHotKey(HWND owner, int id, unsigned modifiers, unsigned vk);
bool UnregisterHotKey(HWND owner, int id);

} // namespace pd7
