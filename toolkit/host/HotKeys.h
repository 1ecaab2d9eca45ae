#pragma once
// System-wide hotkeys in the Win32 shape: registered per owner window and
// id; a press arrives in the message loop as WM_HOTKEY with the id in wParam
// (and modifiers | key << 16 in lParam), and the loop's filters see it first.
//
// On an X11 session they are key grabs; on a Wayland session whose desktop
// offers the global-shortcuts portal they go through the portal, which
// answers later: what it does not take is grabbed through XWayland instead
// (acting only while a window of ours has the focus), what cannot be had at
// all reaches the refusal handler, and a trigger the desktop chose for
// itself or a change of state comes as WM_HOTKEY_TRIGGER to the owner.
// PD7_HOTKEY_BACKEND=x11 or =portal forces one way for desktops that
// misreport themselves. Everything lives in the application object's
// registry and ends with it: no hotkey call does anything without one.
#include "toolkit/host/SMessageLoop.h"

#include <functional>
#include <string>

namespace pd7 {

// modifiers: 1 Alt, 2 Ctrl, 4 Shift; vk: a Windows virtual-key code;
// description: what the desktop may show beside the shortcut. False when the
// combination cannot be had (no such key here, or another program or
// another id holds it). Without a way to get hotkeys nothing registers.
bool RegisterHotKey(HWND owner, int id, unsigned modifiers, unsigned vk, const std::string& description = {});
bool UnregisterHotKey(HWND owner, int id);
// Called for a registration that was accepted at first and refused later.
void SetHotKeyRefusedHandler(std::function<void(int id)> handler);
// What became of a registration. A hotkey the portal did not take (it is
// missing, failed or took fewer than asked) is grabbed through X11 instead:
// on a Wayland desktop such a grab acts only while a window of the program
// has the focus. A state change comes to the owner as WM_HOTKEY_TRIGGER.
enum class HotKeyState {
    Off,          // not registered
    InForce,      // system-wide (or, with the portal, until it says no)
    WhileFocused, // only while a window of ours has the focus
    NotInForce,   // refused: no way to get it here, or another program has it
};
HotKeyState HotKeyStateOf(int id);
// Whether any registered hotkey acts only while a window of ours has the
// focus.
bool SomeHotKeyOnlyWhileFocused();
// The desktop's own words for the trigger of a hotkey, where it uses
// another one than the program asked for; empty otherwise.
std::string HotKeyTrigger(int id);

} // namespace pd7
