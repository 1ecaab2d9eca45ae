#pragma once
// Everything the hotkeys of one application object hold: the backend in
// force, who owns each id, what each asked for and what the desktop made of
// it. The application object owns the one registry (SApplication::HotKeys),
// so it ends exactly once, before the native application it depends on.
#include "platform/HotKeyBackend.h"
#include "platform/KeyRepeatFilter.h"
#include "toolkit/host/SMessageLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pd7 {

class X11HotKeys;

struct HotKeyRegistry {
    std::unique_ptr<HotKeyBackend> backend;
    X11HotKeys* x11 = nullptr; // the backend, when it is the X11 one
    // A held hotkey starts its clip once, not at the keyboard's repeat rate.
    KeyRepeatFilter repeats;
    std::map<int, HWND> owners;
    std::map<int, HotKeyBinding> bindings;
    std::map<int, std::string> desktopTriggers;
    std::function<void(int)> refused;
    std::uint32_t root = 0;
    bool chosen = false;         // the way to get hotkeys was decided
    bool filterInstalled = false; // the X key handler is in the event filter
};

} // namespace pd7
