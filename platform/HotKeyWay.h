#pragma once
// Which way the program takes to its hotkeys on this desktop. The program
// (toolkit/host/HotKeys) and its self-check (--diagnose) both ask here, so
// the self-check reports what the program does.
//
// A Wayland session whose desktop offers the GlobalShortcuts portal gets the
// portal; any other session with an X display gets X11 key grabs (on
// Wayland, through XWayland, they act while a window of the program has the
// focus). PD7_HOTKEY_BACKEND=x11 or =portal overrides the session's word for
// desktops that misreport themselves; even then the portal is taken only
// where the bus offers it.
#include <functional>
#include <string>
#include <string_view>

namespace pd7 {

enum class HotKeyWay { None, X11Grabs, Portal };

struct HotKeyDesktop {
    bool wayland = false; // a Wayland session (WaylandSession())
    bool x11 = false;     // an X display to grab keys on
    // Whether the session bus offers the portal's GlobalShortcuts; asked
    // only when the choice depends on it (it costs a bus round trip).
    std::function<bool()> portalOffered;
};

// forced: the value of PD7_HOTKEY_BACKEND ("" when unset).
HotKeyWay ChooseHotKeyWay(const HotKeyDesktop& desktop, std::string_view forced);
// The same with PD7_HOTKEY_BACKEND read from the environment.
HotKeyWay ChooseHotKeyWay(const HotKeyDesktop& desktop);
// PD7_HOTKEY_BACKEND, "" when unset.
std::string ForcedHotKeyWay();

} // namespace pd7
