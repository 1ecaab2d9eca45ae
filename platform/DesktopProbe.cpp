/*
 * Answers questions about the session, the X server and the session bus for callers that only want
 * to look. Each probe class tries to connect once, in its constructor, and closes its connection
 * in its destructor. After a failed connection the queries still work and give a negative or empty
 * answer, so callers who must tell "no" from "could not ask" check the connection first. X queries
 * use the screen number and root window stored on connecting; bus queries block for at most the
 * time given to the constructor.
 */
#include "platform/DesktopProbe.h"

#include "platform/X11HotKeys.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace pd7 {

// Either variable is enough, and an empty WAYLAND_DISPLAY counts as unset.
bool WaylandSession()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (wayland && *wayland) || (type && std::strcmp(type, "wayland") == 0);
}

X11Probe::X11Probe()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // xcb_connect reports failure through an error state on the object it returns, and even a
    // failed connection has to be disconnected to free it.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the screen that DISPLAY names: for ":0.1" screen is 1 and the iterator moves once.
    // If rem reaches 0 there is no such screen, and it.data must not be read.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    // Stored only after every check has passed, so a non-null m_connection guarantees a valid
    // screen number and root window.
    m_connection = connection;
    m_screen = screen;
    m_root = it.data->root;
}

X11Probe::~X11Probe()
{
    if (m_connection) xcb_disconnect(m_connection);
}

bool X11Probe::ScreenSelectionOwned(const std::string& prefix)
{
    if (!m_connection) return false;
    // These selections exist once per screen, with the number at the end: on screen 0 the tray's
    // is "_NET_SYSTEM_TRAY_S0".
    const std::string name = prefix + std::to_string(m_screen);
    // xcb hands out replies allocated with malloc, so they are released with free; a failed
    // request gives null.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(m_connection,
                              xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    if (!atom) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

std::vector<bool> X11Probe::TryGrabs(const std::vector<std::pair<unsigned, std::uint16_t>>& combinations)
{
    // The result has one entry per combination in the same order, and all are false without a
    // connection.
    std::vector<bool> grabbable(combinations.size(), false);
    if (!m_connection) return grabbable;
    X11HotKeys grabs(m_connection, m_root);
    for (std::size_t i = 0; i < combinations.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        grabbable[i] = grabs.Register(id, combinations[i].first, combinations[i].second);
        // Released before the next one is tried, so the probe keeps no key and a combination
        // listed twice does not collide with itself.
        if (grabbable[i]) grabs.Unregister(id);
    }
    // xcb buffers its requests, so any release still queued is sent now rather than at some later
    // call.
    xcb_flush(m_connection);
    return grabbable;
}

SessionBusProbe::SessionBusProbe(int callTimeoutMs) : m_name("pd7-probe"), m_timeoutMs(callTimeoutMs)
{
    // Only a bus that is there: without an address the bus library would
    // start one for the X display, with files of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        m_problem = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
        return;
    }
    // Qt registers the connection under this name, and the queries find it again by the name
    // instead of keeping an object.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), QString::fromStdString(m_name));
    m_connected = bus.isConnected();
    if (!m_connected) m_problem = "cannot connect to the session bus: " + bus.lastError().message().toStdString();
}

SessionBusProbe::~SessionBusProbe() { QDBusConnection::disconnectFromBus(QString::fromStdString(m_name)); }

bool SessionBusProbe::NameHasOwner(const std::string& name)
{
    if (!m_connected) return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "NameHasOwner");
    call << QString::fromStdString(name);
    QDBusMessage reply = QDBusConnection(QString::fromStdString(m_name)).call(call, QDBus::Block, m_timeoutMs);
    // An error, a timeout and a name without an owner all give false.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

std::optional<unsigned> SessionBusProbe::GlobalShortcutsVersion()
{
    if (!m_connected) return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.freedesktop.portal.GlobalShortcuts") << QString("version");
    QDBusMessage reply = QDBusConnection(QString::fromStdString(m_name)).call(get, QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Properties.Get wraps the value in a D-Bus variant, which has to be unwrapped before it can
    // be converted.
    QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    // toUInt gives 0 on failure too, so ok is what tells a real version 0 from a value that is no
    // number.
    bool ok = false;
    unsigned version = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(version) : std::nullopt;
}

} // namespace pd7
