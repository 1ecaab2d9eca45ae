#pragma once
// A hotkey value in the form the desktop's shortcut settings take: the
// modifiers CTRL, ALT and SHIFT joined by "+", then the key's keysym name
// ("CTRL+SHIFT+F5", "ALT+a", "KP_1").
//
// Desktops read keypad keys differently: KDE takes "KP_1" for the digit row's
// "1" and needs the Num Lock modifier, "NUM+KP_1", to mean the keypad, while
// GNOME takes "KP_1" as it stands and disables "NUM+KP_1".
#include <cstdint>
#include <string>
#include <string_view>

namespace pd7 {

enum class KeypadSpelling { Plain, WithNumModifier };

// Empty for a key the program has no keysym for.
std::string XdgShortcutTrigger(unsigned modifiers, std::uint16_t vk, KeypadSpelling keypad = KeypadSpelling::Plain);

// How the desktop named by XDG_CURRENT_DESKTOP (a colon-separated list)
// reads keypad keys.
KeypadSpelling KeypadSpellingFor(std::string_view currentDesktop);

// Whether the desktop's description of a trigger ("Ctrl+Shift+F5", "KP_1")
// names the same combination as one of ours; case, spaces, the spelling
// of Control and the two spellings of a keypad key ("KP_1", KDE's "Num+1")
// do not count.
bool SameTrigger(std::string_view ours, std::string_view desktops);

} // namespace pd7
