#include "toolkit/host/HotKeys.h"

#include "platform/KeyRepeatFilter.h"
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
    // A held hotkey starts its clip once, not at the keyboard's repeat rate.
    KeyRepeatFilter repeats;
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
        // Only the press that activates a grab is sure to come to the root
        // window: while the grab lasts, repeats and the release go to our own
        // window if the pointer is over one. The repeat filter must see them
        // all, and a release whatever modifiers are still down.
        const auto id = key->event == reg->root ? reg->keys->Match(key->detail, key->state) : std::nullopt;
        if (type == XCB_KEY_RELEASE) {
            reg->repeats.Release(key->detail, key->time);
            return id.has_value();
        }
        const bool fresh = reg->repeats.Press(key->detail, key->time);
        if (!id) return false;
        if (fresh) {
            MarkLatency(LatencyPoint::HotKeyMatched);
            if (SApplication* app = SApplication::Get())
                app->MessageLoop().Post(reg->owners[*id], WM_HOTKEY, static_cast<WPARAM>(*id), 0);
        }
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
