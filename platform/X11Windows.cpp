/*
 * Opens a short-lived connection of its own, searches the window tree of one screen after another
 * and sends a client message to the first window whose class and title both match. The search
 * queries the server window by window, so a window may vanish midway; its failed reply then reads
 * as no children or an empty string, and the walk goes on.
 */
#include "platform/X11Windows.h"

#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace pd7 {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct Connection {
    // xcb_connect returns a non-null object even when it fails, so Ok() asks for the error state,
    // and a failed connection still has to be disconnected.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection()
    {
        if (c) xcb_disconnect(c);
    }
    bool Ok() const { return c && xcb_connection_has_error(c) == 0; }
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
{
    // The length counts 32-bit units: at most 4096 bytes come back, and a longer value is cut. A
    // missing property, or one of another type, gives an empty string.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1024), nullptr));
    if (!reply) return {};
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool Matches(xcb_connection_t* c, xcb_window_t w, const std::string& cls, const std::string& title, xcb_atom_t netName,
             xcb_atom_t utf8)
{
    // WM_CLASS holds "instance\0class\0".
    std::string wmClass = Property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    auto nul = wmClass.find('\0');
    if (nul == std::string::npos) return false;
    // For "pd7\0Main\0" the first NUL is at 3, the rest is "Main\0", and dropping its closing NUL
    // leaves "Main".
    std::string classPart = wmClass.substr(nul + 1);
    if (!classPart.empty() && classPart.back() == '\0') classPart.pop_back();
    if (classPart != cls) return false;
    std::string name = Property(c, w, netName, utf8);
    // WM_NAME may be stored under more than one text type, so the fallback accepts whichever it
    // has.
    if (name.empty()) name = Property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    return name == title;
}

xcb_window_t Find(xcb_connection_t* c, xcb_window_t parent, const std::string& cls, const std::string& title,
                  xcb_atom_t netName, xcb_atom_t utf8, int depth)
{
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree) return XCB_WINDOW_NONE;
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
    // A whole level is compared before the search goes deeper. Depth 0 looks at the root's
    // children and depth 2 is the last, so a match can lie up to three levels below the root.
    for (int i = 0; i < count; ++i)
        if (Matches(c, children[i], cls, title, netName, utf8)) return children[i];
    // Window managers reparent clients one or two levels down.
    if (depth < 2)
        for (int i = 0; i < count; ++i)
            if (xcb_window_t w = Find(c, children[i], cls, title, netName, utf8, depth + 1)) return w;
    return XCB_WINDOW_NONE;
}

} // namespace

bool RequestActivation(const std::string& windowClass, const std::string& title)
{
    Connection conn;
    if (!conn.Ok()) return false;
    xcb_connection_t* c = conn.c;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
    xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    xcb_atom_t activate = Atom(c, kActivateAtomName);
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        xcb_window_t target = Find(c, it.data->root, windowClass, title, netName, utf8, 0);
        if (target == XCB_WINDOW_NONE) continue;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = target;
        event.type = activate;
        // Checked, so that the server has handled the request before this
        // short-lived connection closes: a request still in flight when the
        // caller exits right after could be dropped with the connection.
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            c, xcb_send_event_checked(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event))));
        // True means the server took the event, not that the window reacted. A refused send also
        // ends the search; later screens are not tried.
        return !error;
    }
    return false;
}

} // namespace pd7
