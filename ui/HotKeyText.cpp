/*
 * Turns a packed hotkey value, modifiers in the high 16 bits and virtual key in the low 16, into
 * readable text. FormatHotKey picks the modifier prefix and appends what HotKeyName returns for
 * the key.
 */
#include "ui/HotKeyText.h"

#include "platform/VirtualKeys.h"

namespace pd7 {

std::string HotKeyName(std::uint16_t vk)
{
    switch (vk) {
    case 13: return "Enter";
    case 27: return "ESC";
    case 33: return "PageUp";
    case 34: return "PageDown";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 45: return "Insert";
    case 106: return "Num *";
    case 107: return "Num +";
    case 110: return "Num Del";
    default: break;
    }
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
    if (vk >= 96 && vk <= 105) return std::string("Num ").append(std::to_string(vk - 96));
    if (vk >= 112 && vk <= 123) return std::string("F").append(std::to_string(vk - 111));
    // Punctuation reads as the character the keyboard mapping gives for the
    // key: "-" for the main minus key and the keypad's alike.
    static const std::string punctuation = "',-./;=[\\]`";
    if (std::string character = VirtualKeyCharacter(vk);
        character.size() == 1 && punctuation.find(character[0]) != std::string::npos)
        return character;
    // An unnamed key leaves FormatHotKey with the prefix alone, such as "Ctrl+".
    return {};
}

std::string FormatHotKey(std::int32_t hotKey)
{
    auto modifiers = static_cast<std::uint32_t>(hotKey) >> 16;
    auto key = static_cast<std::uint16_t>(hotKey & 0xFFFF);
    if (modifiers == 0 && key == 0) return "无";
    // Indexed by the low three modifier bits: 1 Alt, 2 Ctrl, 4 Shift. For 0x00060074 the modifiers
    // are 6, "Ctrl+Shift+", and key 116 gives 116 - 111 = 5, so the text is "Ctrl+Shift+F5".
    static const char* const kPrefix[8] = {"", "Alt+", "Ctrl+", "Ctrl+Alt+", "Shift+", "Shift+Alt+", "Ctrl+Shift+",
                                           "Ctrl+Shift+Alt+"};
    std::string text = kPrefix[modifiers & 7];
    text.append(HotKeyName(key));
    return text;
}

} // namespace pd7
