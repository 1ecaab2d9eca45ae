#pragma once
// The text form of a hotkey value, shown under each mood button and in the
// hotkey dialog: a prefix for the modifiers and the key's name.
#include <cstdint>
#include <string>

namespace pd7 {

// "无" for no modifiers and no key; "Ctrl+Shift+F5", "Num 1", "Shift+Alt+A".
std::string FormatHotKey(std::int32_t hotKey);
// The key's name alone; empty for a key that has none (such keys cannot be
// taken by the hotkey control).
std::string HotKeyName(std::uint16_t vk);

} // namespace pd7
