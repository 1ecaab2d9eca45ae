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
#include <map>
#include <memory>
#include <xcb/xcb.h>

namespace pd7 {
namespace {

using Registry = HotKeyRegistry;

// The application object's registry; none before it stands or once it ends.
Registry* Current()
{
    SApplication* app = SApplication::Get();
    return app ? app->HotKeys() : nullptr;
}

void Post(Registry& reg, int id, UINT message)
{
    auto owner = reg.owners.find(id);
    if (owner == reg.owners.end()) return;
    if (SApplication* app = SApplication::Get()) app->MessageLoop().Post(owner->second, message, static_cast<WPARAM>(id), 0);
}

void Fire(Registry& reg, int id)
{
    if (!reg.owners.count(id)) return;
    MarkLatency(LatencyPoint::HotKeyMatched);
    Post(reg, id, WM_HOTKEY);
}

// The owner hears of each change through the message that also brings a
// new trigger text, and reads the state back.
void SetState(Registry& reg, int id, HotKeyState state)
{
    auto known = reg.states.find(id);
    if (known != reg.states.end() && known->second == state) return;
    reg.states[id] = state;
    Post(reg, id, WM_HOTKEY_TRIGGER);
}

// The application's connection to the X server, if it has one.
xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void InstallKeyFilter(Registry& reg)
{
    if (reg.filterInstalled) return;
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
}

// X11 grabs, as the backend or beside the portal; null without an X display.
std::unique_ptr<X11HotKeys> MakeX11Grabs(Registry& reg)
{
    xcb_connection_t* c = X11Connection();
    if (!c) return nullptr;
    reg.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto keys = std::make_unique<X11HotKeys>(c, reg.root);
    reg.x11 = keys.get();
    InstallKeyFilter(reg);
    return keys;
}

// What an X11 grab is worth here: on a Wayland desktop the keys reach
// XWayland only while one of its windows (ours) has the focus.
HotKeyState GrabbedState() { return WaylandSession() ? HotKeyState::WhileFocused : HotKeyState::InForce; }

void Refused(Registry& reg, int id)
{
    SetState(reg, id, HotKeyState::NotInForce);
    if (reg.refused) reg.refused(id);
}

// A hotkey the portal did not take is grabbed through X11 instead, which
// acts at least while a window of ours has the focus.
void GrabInstead(Registry& reg, int id)
{
    auto binding = reg.bindings.find(id);
    if (binding == reg.bindings.end()) return;
    if (!reg.x11) reg.fallback = MakeX11Grabs(reg);
    if (reg.x11 && (reg.x11->IsRegistered(id) || reg.x11->Register(binding->second)))
        SetState(reg, id, GrabbedState());
    else
        Refused(reg, id);
}

// The portal turned out not to offer shortcuts at all: everything
// registered moves to the X11 grabs.
void FallBackToX11(Registry& reg)
{
    reg.backend.reset();
    reg.portal = false;
    for (const auto& [id, text] : reg.desktopTriggers) Post(reg, id, WM_HOTKEY_TRIGGER);
    reg.desktopTriggers.clear();
    if (!reg.fallback) reg.fallback = MakeX11Grabs(reg);
    reg.backend = std::move(reg.fallback);
    const std::map<int, HotKeyBinding> bindings = reg.bindings;
    for (const auto& [id, binding] : bindings) GrabInstead(reg, id);
}

void UsePortal(Registry& reg)
{
    HotKeyEvents events;
    events.pressed = [&reg](int id) { Fire(reg, id); };
    events.accepted = [&reg](int id) {
        // The desktop has it now: a stand-in grab goes.
        if (reg.fallback && reg.fallback->IsRegistered(id)) reg.fallback->Unregister(id);
        SetState(reg, id, HotKeyState::InForce);
    };
    events.refused = [&reg](int id) { GrabInstead(reg, id); };
    events.triggerChanged = [&reg](int id, const std::string& trigger) {
        auto known = reg.desktopTriggers.find(id);
        if ((known == reg.desktopTriggers.end() ? std::string() : known->second) == trigger) return;
        if (trigger.empty())
            reg.desktopTriggers.erase(known);
        else
            reg.desktopTriggers[id] = trigger;
        Post(reg, id, WM_HOTKEY_TRIGGER);
    };
    // Not from inside the backend's own call.
    events.unavailable = [] {
        if (SApplication* app = SApplication::Get()) app->MessageLoop().PostTask([] {
            if (Registry* reg = Current(); reg && reg->portal) FallBackToX11(*reg);
        });
    };
    reg.backend = std::make_unique<PortalHotKeys>(std::move(events), PortalHotKeys::kAppId);
    reg.portal = true;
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
        case HotKeyWay::X11Grabs: registry->backend = MakeX11Grabs(*registry); break;
        case HotKeyWay::None: break;
        }
    }
    return registry->backend ? registry : nullptr;
}

} // namespace

bool RegisterHotKey(HWND owner, int id, unsigned modifiers, unsigned vk, const std::string& description)
{
    Registry* reg = TheRegistry();
    if (!reg || vk == 0 || vk > 0xFFFF || reg->owners.count(id)) return false;
    HotKeyBinding binding{id, modifiers, static_cast<std::uint16_t>(vk), description};
    reg->owners[id] = owner;
    reg->bindings[id] = binding;
    if (reg->backend->Register(binding)) {
        // The portal answers later, and counts as taking it until then.
        reg->states[id] = reg->portal ? HotKeyState::InForce : GrabbedState();
        return true;
    }
    if (reg->portal) {
        // A combination the portal cannot name may still be grabbed.
        GrabInstead(*reg, id);
        if (reg->states[id] != HotKeyState::NotInForce) return true;
    }
    reg->owners.erase(id);
    reg->bindings.erase(id);
    reg->states[id] = HotKeyState::NotInForce;
    return false;
}

bool UnregisterHotKey(HWND /*owner*/, int id)
{
    Registry* reg = TheRegistry();
    if (!reg) return false;
    reg->states.erase(id);
    if (!reg->owners.count(id)) return false;
    reg->backend->Unregister(id);
    if (reg->fallback && reg->fallback->IsRegistered(id)) reg->fallback->Unregister(id);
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

HotKeyState HotKeyStateOf(int id)
{
    Registry* reg = Current();
    if (!reg) return HotKeyState::Off;
    auto it = reg->states.find(id);
    return it == reg->states.end() ? HotKeyState::Off : it->second;
}

bool SomeHotKeyOnlyWhileFocused()
{
    Registry* reg = Current();
    if (!reg) return false;
    for (const auto& [id, state] : reg->states)
        if (state == HotKeyState::WhileFocused) return true;
    return false;
}

} // namespace pd7
