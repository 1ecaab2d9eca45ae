#include "toolkit/host/HotKeys.h"

#include "platform/LatencyTrace.h"
#include "platform/X11HotKeys.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/NativeEventFilter.h"

#include <QGuiApplication>
#include <map>
#include <memory>
#include <xcb/xcb.h>

namespace pd7 {
namespace {

struct Registry {
    std::unique_ptr<X11HotKeys> keys;
    std::map<int, HWND> owners;
    std::uint32_t root = 0;
};

Registry* TheRegistry()
{
    static std::unique_ptr<Registry> registry;
    if (registry) return registry.get();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    xcb_connection_t* c = x11->connection();
    registry = std::make_unique<Registry>();
    registry->root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    registry->keys = std::make_unique<X11HotKeys>(c, registry->root);
    NativeEventFilter::AddHandler([reg = registry.get()](void* message) {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        int type = event->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        auto* key = static_cast<xcb_key_press_event_t*>(message);
        if (key->event != reg->root) return false;
        auto id = reg->keys->Match(key->detail, key->state);
        if (!id) return false;
        if (type == XCB_KEY_PRESS) MarkLatency(LatencyPoint::HotKeyMatched);
        if (type == XCB_KEY_PRESS)
            if (SApplication* app = SApplication::Get()) app->MessageLoop().Post(reg->owners[*id], WM_HOTKEY, static_cast<WPARAM>(*id), 0);
        return true;
    });
    return registry.get();
}

} // namespace

bool RegisterHotKey(HWND owner, int id, unsigned modifiers, unsigned vk)
{
    Registry* reg = TheRegistry();
    if (!reg || vk == 0 || vk > 0xFFFF) return false;
    if (!reg->keys->Register(id, modifiers, static_cast<std::uint16_t>(vk))) return false;
    reg->owners[id] = owner;
    return true;
}

bool UnregisterHotKey(HWND /*owner*/, int id)
{
    Registry* reg = TheRegistry();
    if (!reg || !reg->keys->Unregister(id)) return false;
    reg->owners.erase(id);
    return true;
}

} // namespace pd7
