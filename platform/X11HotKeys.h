#pragma once
// System-wide hotkeys on X11: passive key grabs on the root window, one per
// lock-key variant, so that a combination fires whatever the state of
// NumLock and CapsLock (keypad digits only with NumLock on, as keypad codes
// mean on Windows). A grab the server refuses, because another client holds
// the combination, is a refused registration.
#include "platform/HotKeyBackend.h"

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace pd7 {

class X11HotKeys : public HotKeyBackend {
public:
    X11HotKeys(xcb_connection_t* connection, std::uint32_t rootWindow);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    // False when the key has no keycode here, the value holds no key, the
    // combination is held already (by us or another client); then nothing
    // stays grabbed for it.
    bool Register(int id, unsigned modifiers, std::uint16_t vk);
    bool Register(const HotKeyBinding& binding) override { return Register(binding.id, binding.modifiers, binding.vk); }
    bool Unregister(int id) override;
    bool IsRegistered(int id) const { return m_grabs.count(id) != 0; }

    // The id of a registered hotkey that this key press is, if any.
    std::optional<int> Match(std::uint8_t keycode, std::uint16_t state) const;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    std::uint16_t NumLockMask();
    // Whether each grab was taken (false: another client holds it).
    std::vector<bool> GrabAll(const std::vector<Grab>& grabs);
    void UngrabOne(std::uint8_t keycode, std::uint16_t modifiers);
    std::vector<std::uint8_t> KeycodesOf(std::uint32_t keysym);

    xcb_connection_t* m_connection;
    std::uint32_t m_root;
    _XCBKeySymbols* m_symbols = nullptr; // xcb_key_symbols_t
    std::map<int, std::vector<Grab>> m_grabs;
    std::map<std::pair<std::uint8_t, std::uint16_t>, int> m_owner;
};

} // namespace pd7
