/*
 * Keeps one cached flag for whether the selection has an owner. The constructor interns the atom,
 * subscribes to owner changes on the screen's root window and then reads the owner once. From
 * there the flag moves only through HandleEvent, so whoever reads the connection's events has to
 * pass them in. If XFixes is absent, the flag stays at that first answer.
 */
#include "platform/X11Compositor.h"

#include <cstdlib>
#include <string>
#include <xcb/xfixes.h>

namespace pd7 {

X11CompositorWatch::X11CompositorWatch(xcb_connection_t* connection, int screen) : m_connection(connection)
{
    if (!m_connection) return;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // The 0 creates the atom when it does not exist yet, so the selection can be watched before a
    // compositor has ever claimed it.
    auto atomCookie = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    if (auto* reply = xcb_intern_atom_reply(m_connection, atomCookie, nullptr)) {
        m_selection = reply->atom;
        std::free(reply);
    }
    if (m_selection == XCB_ATOM_NONE) return;

    auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // A screen number past the last root runs rem down to 0, and the subscription below is
    // skipped.
    for (int i = 0; i < screen && roots.rem; ++i) xcb_screen_next(&roots);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (roots.rem && xfixes && xfixes->present) {
        // XFixes answers nothing before the client has said which version
        // it speaks.
        auto version = xcb_xfixes_query_version(m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
        if (auto* reply = xcb_xfixes_query_version_reply(m_connection, version, nullptr)) {
            std::free(reply);
            xcb_xfixes_select_selection_input(m_connection, roots.data->root, m_selection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            m_selectionNotify = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        }
    }
    // Asked after the selection is watched, so that no change falls between.
    m_active = QueryOwner();
}

bool X11CompositorWatch::QueryOwner()
{
    auto cookie = xcb_get_selection_owner(m_connection, m_selection);
    auto* reply = xcb_get_selection_owner_reply(m_connection, cookie, nullptr);
    if (!reply) return false;
    const bool owned = reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

bool X11CompositorWatch::HandleEvent(const xcb_generic_event_t* event)
{
    // The top bit marks an event sent with SendEvent and is masked off: with m_selectionNotify at
    // 87, both 87 and 215 match.
    if (m_selectionNotify == 0 || (event->response_type & 0x7F) != m_selectionNotify) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != m_selection) return false;
    m_active = notify->owner != XCB_NONE;
    return true;
}

} // namespace pd7
