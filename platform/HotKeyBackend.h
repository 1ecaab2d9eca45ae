#pragma once
// What the program asks of whatever gives it system-wide hotkeys: X11 key
// grabs on an X session, the desktop portal on a Wayland one. The caller
// does not learn which one runs; presses, late refusals and the triggers the
// desktop really uses come back through HotKeyEvents.
#include <cstdint>
#include <functional>
#include <string>

namespace pd7 {

// Hotkey modifier flags, as in the program's hotkey values.
constexpr unsigned kModAlt = 1;
constexpr unsigned kModControl = 2;
constexpr unsigned kModShift = 4;

struct HotKeyBinding {
    int id = 0;
    unsigned modifiers = 0;  // kModAlt | kModControl | kModShift
    std::uint16_t vk = 0;    // a Windows virtual-key code
    std::string description; // what the desktop may show the user
};

struct HotKeyEvents {
    // A registered hotkey was pressed (once per press, never per repeat).
    std::function<void(int id)> pressed;
    // The desktop took a registration and acts on it.
    std::function<void(int id)> accepted;
    // A registration accepted for now was refused later by the desktop.
    std::function<void(int id)> refused;
    // The desktop uses another trigger than asked for (its own words), or
    // the one asked for again (empty text).
    std::function<void(int id, const std::string& trigger)> triggerChanged;
    // The backend cannot give hotkeys at all on this desktop after all.
    std::function<void()> unavailable;
};

class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;
    // False when refused at once. True may still turn into a refusal
    // reported through HotKeyEvents::refused.
    virtual bool Register(const HotKeyBinding& binding) = 0;
    virtual bool Unregister(int id) = 0;
};

} // namespace pd7
