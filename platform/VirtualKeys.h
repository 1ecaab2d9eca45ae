#pragma once
// The Windows virtual-key codes that hotkey values carry, and the X keysyms
// that stand for them here. One table serves both directions, so a settings
// file moves between systems unchanged.
#include <cstdint>
#include <string>
#include <vector>

namespace pd7 {

struct VirtualKeyMapping {
    std::uint16_t vk;
    std::uint32_t keysym;       // the key as X names it
    bool keypad;                // a keypad key: it counts only with NumLock on
    std::uint32_t keypadTwin;   // the keypad key that also means vk with NumLock off, or 0
};

// Every key a hotkey can use; empty result for an unknown code.
const VirtualKeyMapping* FindVirtualKey(std::uint16_t vk);
// The virtual-key code of an X keysym (the unshifted key), or 0.
std::uint16_t VirtualKeyFromKeysym(std::uint32_t keysym);
const std::vector<VirtualKeyMapping>& VirtualKeyTable();
// The character the keyboard mapping gives for the key, in UTF-8 ("-" for
// the keypad's minus as for the main minus key); empty for a key that types
// none (F1, Home, ...) or an unknown code.
std::string VirtualKeyCharacter(std::uint16_t vk);

} // namespace pd7
