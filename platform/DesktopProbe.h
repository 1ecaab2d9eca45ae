#pragma once
// Questions about the desktop the program runs on, each answered without
// changing anything and within a bounded time: which session it is, what the
// X server offers, and what the session bus has.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace pd7 {

// A Wayland session (WAYLAND_DISPLAY, or XDG_SESSION_TYPE says so).
bool WaylandSession();

// One connection to the X server named by DISPLAY, for trial questions.
class X11Probe {
public:
    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool Connected() const { return m_connection != nullptr; }
    // Whether some client owns the selection "<prefix><screen>", e.g.
    // "_NET_WM_CM_S" for a compositing manager.
    bool ScreenSelectionOwned(const std::string& prefix);
    // For each (modifiers, vk) combination: whether a passive grab of it on
    // the root window succeeds now (every grab made is released at once).
    // A combination without a key on this keyboard counts as not grabbable.
    std::vector<bool> TryGrabs(const std::vector<std::pair<unsigned, std::uint16_t>>& combinations);

private:
    xcb_connection_t* m_connection = nullptr;
    int m_screen = 0;
    std::uint32_t m_root = 0;
};

// A private connection to the session bus named by DBUS_SESSION_BUS_ADDRESS
// (never one started for the purpose), whose calls each wait at most the
// given time.
class SessionBusProbe {
public:
    explicit SessionBusProbe(int callTimeoutMs);
    ~SessionBusProbe();
    SessionBusProbe(const SessionBusProbe&) = delete;
    SessionBusProbe& operator=(const SessionBusProbe&) = delete;

    bool Connected() const { return m_connected; }
    // Why there is no connection, when there is none.
    const std::string& Problem() const { return m_problem; }
    bool NameHasOwner(const std::string& name);
    // The desktop portal's GlobalShortcuts interface version; none when the
    // portal or the interface is not there.
    std::optional<unsigned> GlobalShortcutsVersion();

private:
    std::string m_name;
    bool m_connected = false;
    std::string m_problem;
    int m_timeoutMs;
};

} // namespace pd7
