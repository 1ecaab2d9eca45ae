#include "toolkit/host/HotKeys.h"

#include "platform/DesktopProbe.h"
#include "platform/HotKeyWay.h"
#include "platform/KeyRepeatFilter.h"
#include "platform/LatencyTrace.h"
#include "platform/PortalHotKeys.h"
#include "platform/X11HotKeys.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/HotKeyRegistry.h"
#include "toolkit/host/NativeEventFilter.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <xcb/xcb.h>

namespace pd7 {
namespace {

// The installed desktop file's name: how the desktop names the program
// beside its shortcuts.
constexpr const char* kDesktopAppId = "holvena-pd7";

using Registry = HotKeyRegistry;

// The application object's registry; none before it stands or once it ends.
Registry* Current()
{
    SApplication* app = SApplication::Get();
    return app ? app->HotKeys() : nullptr;
}

void Fire(Registry& reg, int id)
{
    auto owner = reg.owners.find(id);
    if (owner == reg.owners.end()) return;
    MarkLatency(LatencyPoint::HotKeyMatched);
    if (SApplication* app = SApplication::Get()) app->MessageLoop().Post(owner->second, WM_HOTKEY, static_cast<WPARAM>(id), 0);
}

// The application's connection to the X server, if it has one.
xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool UseX11Grabs(Registry& reg)
{
    xcb_connection_t* c = X11Connection();
    if (!c) return false;
    reg.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto keys = std::make_unique<X11HotKeys>(c, reg.root);
    reg.x11 = keys.get();
    reg.backend = std::move(keys);
    if (reg.filterInstalled) return true;
    reg.filterInstalled = true;
    NativeEventFilter::AddHandler([](void* message) {
        Registry* reg = Current();
        if (!reg || !reg->x11) return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        int type = event->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        auto* key = static_cast<xcb_key_press_event_t*>(message);
        // Only the press that activates a grab is sure to come to the root
        // window: while the grab lasts, repeats and the release go to our own
        // window if the pointer is over one. The repeat filter must see them
        // all, and a release whatever modifiers are still down.
        const auto id = key->event == reg->root ? reg->x11->Match(key->detail, key->state) : std::nullopt;
        if (type == XCB_KEY_RELEASE) {
            reg->repeats.Release(key->detail, key->time);
            return id.has_value();
        }
        const bool fresh = reg->repeats.Press(key->detail, key->time);
        if (!id) return false;
        if (fresh) Fire(*reg, *id);
        return true;
    });
    return true;
}

void Refused(Registry& reg, int id)
{
    if (reg.refused) reg.refused(id);
}

// The portal turned out not to offer shortcuts: what was registered moves
// to the X11 grabs, which act at least while a window of ours has the focus.
void FallBackToX11(Registry& reg)
{
    reg.backend.reset();
    for (const auto& [id, text] : reg.desktopTriggers)
        if (auto owner = reg.owners.find(id); owner != reg.owners.end() && SApplication::Get())
            SApplication::Get()->MessageLoop().Post(owner->second, WM_HOTKEY_TRIGGER, static_cast<WPARAM>(id), 0);
    reg.desktopTriggers.clear();
    if (!UseX11Grabs(reg)) {
        for (const auto& [id, binding] : reg.bindings) Refused(reg, id);
        reg.bindings.clear();
        reg.owners.clear();
        return;
    }
    for (auto it = reg.bindings.begin(); it != reg.bindings.end();) {
        if (reg.backend->Register(it->second)) {
            ++it;
            continue;
        }
        Refused(reg, it->first);
        reg.owners.erase(it->first);
        it = reg.bindings.erase(it);
    }
}

void UsePortal(Registry& reg)
{
    HotKeyEvents events;
    events.pressed = [&reg](int id) { Fire(reg, id); };
    events.refused = [&reg](int id) { Refused(reg, id); };
    events.triggerChanged = [&reg](int id, const std::string& trigger) {
        auto known = reg.desktopTriggers.find(id);
        if ((known == reg.desktopTriggers.end() ? std::string() : known->second) == trigger) return;
        if (trigger.empty())
            reg.desktopTriggers.erase(known);
        else
            reg.desktopTriggers[id] = trigger;
        auto owner = reg.owners.find(id);
        if (owner != reg.owners.end() && SApplication::Get())
            SApplication::Get()->MessageLoop().Post(owner->second, WM_HOTKEY_TRIGGER, static_cast<WPARAM>(id), 0);
    };
    // Not from inside the backend's own call.
    events.unavailable = [&reg] {
        if (SApplication* app = SApplication::Get()) app->MessageLoop().PostTask([] {
            if (Registry* reg = Current()) FallBackToX11(*reg);
        });
    };
    reg.backend = std::make_unique<PortalHotKeys>(std::move(events), kDesktopAppId);
}

Registry* TheRegistry()
{
    Registry* registry = Current();
    if (!registry) return nullptr;
    if (!registry->chosen) {
        registry->chosen = true;
        HotKeyDesktop desktop;
        desktop.wayland = WaylandSession();
        desktop.x11 = X11Connection() != nullptr;
        desktop.portalOffered = &PortalHotKeys::Offered;
        switch (ChooseHotKeyWay(desktop)) {
        case HotKeyWay::Portal: UsePortal(*registry); break;
        case HotKeyWay::X11Grabs: UseX11Grabs(*registry); break;
        case HotKeyWay::None: break;
        }
    }
    return registry->backend ? registry : nullptr;
}

} // namespace

bool RegisterHotKey(HWND owner, int id, unsigned modifiers, unsigned vk, const std::string& description)
{
    Registry* reg = TheRegistry();
    if (!reg || vk == 0 || vk > 0xFFFF) return false;
    HotKeyBinding binding{id, modifiers, static_cast<std::uint16_t>(vk), description};
    if (!reg->backend->Register(binding)) return false;
    reg->owners[id] = owner;
    reg->bindings[id] = std::move(binding);
    return true;
}

bool UnregisterHotKey(HWND /*owner*/, int id)
{
    Registry* reg = TheRegistry();
    if (!reg || !reg->backend->Unregister(id)) return false;
    reg->owners.erase(id);
    reg->bindings.erase(id);
    return true;
}

void SetHotKeyRefusedHandler(std::function<void(int id)> handler)
{
    TheRegistry();
    if (Registry* reg = Current()) reg->refused = std::move(handler);
}

std::string HotKeyTrigger(int id)
{
    Registry* reg = Current();
    if (!reg) return {};
    auto it = reg->desktopTriggers.find(id);
    return it == reg->desktopTriggers.end() ? std::string() : it->second;
}

} // namespace pd7
