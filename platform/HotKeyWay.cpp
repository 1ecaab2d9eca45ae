/*
 * Turns the session's facts and an optional override into one hotkey way, falling back from the
 * portal to X11 grabs to none.
 */
#include "platform/HotKeyWay.h"

#include <cstdlib>

namespace pd7 {

std::string ForcedHotKeyWay()
{
    const char* forced = std::getenv("PD7_HOTKEY_BACKEND");
    return forced ? forced : "";
}

HotKeyWay ChooseHotKeyWay(const HotKeyDesktop& desktop, std::string_view forced)
{
    // An unknown forced value counts as unset: the session decides.
    const bool wantPortal = forced == "portal" || (forced != "x11" && desktop.wayland);
    if (wantPortal && desktop.portalOffered && desktop.portalOffered()) return HotKeyWay::Portal;
    return desktop.x11 ? HotKeyWay::X11Grabs : HotKeyWay::None;
}

HotKeyWay ChooseHotKeyWay(const HotKeyDesktop& desktop) { return ChooseHotKeyWay(desktop, ForcedHotKeyWay()); }

} // namespace pd7
