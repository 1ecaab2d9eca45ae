// The one rule for the way to the hotkeys, which the program and its
// self-check share.
#include "platform/HotKeyWay.h"

#include <gtest/gtest.h>

#include <string>

namespace pd7 {
namespace {

// Runs ChooseHotKeyWay over a table of desktops and checks both the way it picks and how often it
// asks whether a portal is offered. Each row fills a HotKeyDesktop whose portalOffered callback
// counts its calls and answers from the row. Name turns the enum into text so that a mismatch
// prints as words.
const char* Name(HotKeyWay way)
{
    switch (way) {
    case HotKeyWay::Portal: return "portal";
    case HotKeyWay::X11Grabs: return "x11";
    case HotKeyWay::None: return "none";
    }
    return "?";
}

TEST(HotKeyWay, PortalOnlyOnAWaylandSessionThatOffersIt)
{
    struct Case {
        const char* forced;
        bool wayland;
        bool x11;
        bool portal;
        HotKeyWay way;
        bool asksThePortal;
    };
    // A forced value other than "x11" or "portal" counts as none: "something else" on Wayland
    // gives Portal, as the empty string does.
    const Case cases[] = {
        {"", false, true, true, HotKeyWay::X11Grabs, false}, // an X11 session never asks the bus
        {"", false, false, true, HotKeyWay::None, false},
        {"", true, true, true, HotKeyWay::Portal, true},
        {"", true, true, false, HotKeyWay::X11Grabs, true},   // no portal: XWayland grabs
        {"", true, false, false, HotKeyWay::None, true},
        {"", true, false, true, HotKeyWay::Portal, true},
        {"x11", true, true, true, HotKeyWay::X11Grabs, false},
        {"x11", true, false, true, HotKeyWay::None, false},
        {"portal", false, true, true, HotKeyWay::Portal, true},
        {"portal", false, true, false, HotKeyWay::X11Grabs, true}, // forced, but there is none
        {"something else", true, true, true, HotKeyWay::Portal, true},
    };
    for (const Case& c : cases) {
        int asked = 0;
        HotKeyDesktop desktop;
        desktop.wayland = c.wayland;
        desktop.x11 = c.x11;
        // Captures by reference, so the choice has to be made within this iteration.
        desktop.portalOffered = [&] {
            ++asked;
            return c.portal;
        };
        const std::string what = std::string("forced=") + c.forced + " wayland=" + std::to_string(c.wayland) +
                                 " x11=" + std::to_string(c.x11) + " portal=" + std::to_string(c.portal);
        EXPECT_STREQ(Name(ChooseHotKeyWay(desktop, c.forced)), Name(c.way)) << what;
        // Exactly one call, so a second probe fails too.
        EXPECT_EQ(asked, c.asksThePortal ? 1 : 0) << what;
    }
}

} // namespace
} // namespace pd7
