#include "platform/X11HotKeys.h"

#include "platform/VirtualKeys.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#define XK_MISCELLANY
#include <X11/keysymdef.h>

namespace pd7 {

X11HotKeys::X11HotKeys(xcb_connection_t* connection, std::uint32_t rootWindow)
    : m_connection(connection), m_root(rootWindow)
{
    if (m_connection) m_symbols = xcb_key_symbols_alloc(m_connection);
}

X11HotKeys::~X11HotKeys()
{
    while (!m_grabs.empty()) Unregister(m_grabs.begin()->first);
    if (m_symbols) xcb_key_symbols_free(m_symbols);
}

std::vector<std::uint8_t> X11HotKeys::KeycodesOf(std::uint32_t keysym)
{
    std::vector<std::uint8_t> codes;
    if (!m_symbols) return codes;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> list(xcb_key_symbols_get_keycode(m_symbols, keysym), &std::free);
    if (!list) return codes;
    // Keycode 0 ends the list; it would grab every key, so never use it.
    for (xcb_keycode_t* k = list.get(); *k != 0; ++k) codes.push_back(*k);
    return codes;
}

std::uint16_t X11HotKeys::NumLockMask()
{
    // Which modifier NumLock is depends on the server's modifier map.
    auto codes = KeycodesOf(XK_Num_Lock);
    if (codes.empty()) return 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply) return 0;
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> owned(reply, &std::free);
    xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
    int perMod = reply->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < perMod; ++i)
            for (auto code : codes)
                if (map[mod * perMod + i] == code) return static_cast<std::uint16_t>(1u << mod);
    return 0;
}

std::vector<bool> X11HotKeys::GrabAll(const std::vector<Grab>& grabs)
{
    // All requests go out before the first answer is awaited: one round trip
    // to the server for the lot, not one per grab.
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(grabs.size());
    for (const Grab& g : grabs)
        cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, g.modifiers, g.keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    std::vector<bool> taken;
    taken.reserve(grabs.size());
    for (xcb_void_cookie_t cookie : cookies) {
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        taken.push_back(error == nullptr);
        std::free(error);
    }
    return taken;
}

void X11HotKeys::UngrabOne(std::uint8_t keycode, std::uint16_t modifiers)
{
    xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
}

bool X11HotKeys::Register(int id, unsigned modifiers, std::uint16_t vk)
{
    if (!m_connection || m_grabs.count(id)) return false;
    const VirtualKeyMapping* key = FindVirtualKey(vk);
    if (!key) return false;
    std::uint16_t base = 0;
    if (modifiers & kModAlt) base |= XCB_MOD_MASK_1;
    if (modifiers & kModControl) base |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModShift) base |= XCB_MOD_MASK_SHIFT;
    std::uint16_t numLock = NumLockMask();
    const std::uint16_t caps = XCB_MOD_MASK_LOCK;

    // The key itself: keypad keys only with NumLock on; others in all four
    // lock states. The keypad twin of a navigation key only with it off.
    std::vector<Grab> wanted;
    for (auto code : KeycodesOf(key->keysym)) {
        if (key->keypad) {
            if (!numLock) continue;
            for (std::uint16_t lock : {numLock, static_cast<std::uint16_t>(numLock | caps)})
                wanted.push_back({code, static_cast<std::uint16_t>(base | lock)});
        } else {
            for (std::uint16_t lock : {std::uint16_t(0), numLock, caps, static_cast<std::uint16_t>(numLock | caps)})
                wanted.push_back({code, static_cast<std::uint16_t>(base | lock)});
        }
    }
    if (key->keypadTwin)
        for (auto code : KeycodesOf(key->keypadTwin))
            for (std::uint16_t lock : {std::uint16_t(0), caps})
                wanted.push_back({code, static_cast<std::uint16_t>(base | lock)});
    if (wanted.empty()) return false;
    // Duplicate variants (NumLock unmapped) collapse to one.
    std::map<std::pair<std::uint8_t, std::uint16_t>, bool> unique;
    std::vector<Grab> grabs;
    for (const Grab& g : wanted)
        if (unique.emplace(std::make_pair(g.keycode, g.modifiers), true).second) grabs.push_back(g);

    // The server does not refuse a second grab of ours, so refuse it here.
    for (const Grab& g : grabs)
        if (m_owner.count({g.keycode, g.modifiers})) return false;
    // Another client holding any one of them refuses the hotkey: the grabs
    // that were taken go back.
    const std::vector<bool> taken = GrabAll(grabs);
    if (std::find(taken.begin(), taken.end(), false) != taken.end()) {
        for (std::size_t i = 0; i < grabs.size(); ++i)
            if (taken[i]) UngrabOne(grabs[i].keycode, grabs[i].modifiers);
        xcb_flush(m_connection);
        return false;
    }
    for (const Grab& g : grabs) m_owner[{g.keycode, g.modifiers}] = id;
    m_grabs[id] = std::move(grabs);
    xcb_flush(m_connection);
    return true;
}

bool X11HotKeys::Unregister(int id)
{
    auto it = m_grabs.find(id);
    if (it == m_grabs.end()) return false;
    for (const Grab& g : it->second) {
        UngrabOne(g.keycode, g.modifiers);
        m_owner.erase({g.keycode, g.modifiers});
    }
    m_grabs.erase(it);
    xcb_flush(m_connection);
    return true;
}

std::optional<int> X11HotKeys::Match(std::uint8_t keycode, std::uint16_t state) const
{
    constexpr std::uint16_t kRelevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                        XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
    auto it = m_owner.find({keycode, static_cast<std::uint16_t>(state & kRelevant)});
    if (it == m_owner.end()) return std::nullopt;
    return it->second;
}

} // namespace pd7
