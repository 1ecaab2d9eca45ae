#pragma once
// A hotkey value in the form the desktop's shortcut settings take: the
// modifiers CTRL, ALT and SHIFT joined by "+", then the key's keysym name
// ("CTRL+SHIFT+F5", "ALT+a", "KP_1").
#include <cstdint>
#include <string>
#include <string_view>

namespace pd7 {

// Empty for a key the program has no keysym for.
std::string XdgShortcutTrigger(unsigned modifiers, std::uint16_t vk);

// Whether the desktop's description of a trigger ("Ctrl+Shift+F5", "KP_1")
// names the same combination as one of ours; case, spaces and the spelling
// of Control do not count.
bool SameTrigger(std::string_view ours, std::string_view desktops);

} // namespace pd7
