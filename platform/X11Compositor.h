#pragma once
// Whether a compositing manager runs on an X screen: the owner of the
// selection _NET_WM_CM_S<screen>. Only a compositor blends a window's
// translucent pixels with what lies below; without one their colour shows
// as it is, and a transparent shadow margin is painted black. XFixes tells
// of the selection changing hands, so a compositor that starts or quits
// later is noticed.
#include <cstdint>
#include <xcb/xcb.h>

namespace pd7 {

class X11CompositorWatch {
public:
    X11CompositorWatch(xcb_connection_t* connection, int screen);
    X11CompositorWatch(const X11CompositorWatch&) = delete;
    X11CompositorWatch& operator=(const X11CompositorWatch&) = delete;

    bool Active() const { return m_active; }
    // Looks at one event of the connection; true when it told of the
    // selection changing hands (Active() is then up to date). The event is
    // not consumed: others may want it too.
    bool HandleEvent(const xcb_generic_event_t* event);

private:
    bool QueryOwner();

    xcb_connection_t* m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    std::uint8_t m_selectionNotify = 0; // 0: XFixes missing, changes go unnoticed
    bool m_active = false;
};

} // namespace pd7
