#pragma once
// Everything the hotkeys of one application object hold: the backend in
// force, who owns each id, what each asked for and what the desktop made of
// it. The application object owns the one registry (SApplication::HotKeys),
// so it ends exactly once, before the native application it depends on.
#include "platform/HotKeyBackend.h"
#include "platform/KeyRepeatFilter.h"
#include "platform/X11HotKeys.h"
#include "toolkit/host/HotKeys.h"
#include "toolkit/host/SMessageLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pd7 {

struct HotKeyRegistry {
    std::unique_ptr<HotKeyBackend> backend;
    bool portal = false; // the backend is the desktop portal
    // X11 grabs beside the portal, for what the portal did not take.
    std::unique_ptr<X11HotKeys> fallback;
    X11HotKeys* x11 = nullptr; // the X11 grabs in use (backend or fallback)
    // A held hotkey starts its clip once, not at the keyboard's repeat rate.
    KeyRepeatFilter repeats;
    std::map<int, HWND> owners;
    std::map<int, HotKeyBinding> bindings;
    std::map<int, std::string> desktopTriggers;
    std::map<int, HotKeyState> states;
    std::function<void(int)> refused;
    std::uint32_t root = 0;
    bool chosen = false;         // the way to get hotkeys was decided
    bool filterInstalled = false; // the X key handler is in the event filter
};

} // namespace pd7
