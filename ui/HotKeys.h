#pragma once
// Registering the moods' hotkeys with the system and the hotkey switch.
#include <cstdint>
#include <string>

namespace pd7 {

// Registers every nonzero entry of the hotkey table for the main window; a
// refused one leaves the trace "RegisterHotKey failed. id=%d" and stays in
// the table.
void RegisterAllHotKeys();
void UnregisterAllHotKeys();
// Marks the text of a hotkey that is switched on but not in force (no way
// to get it here, or another program holds it).
inline constexpr const char* kNotInForceMark = " (未生效)";
// The text under a mood's button: the trigger the desktop really uses where
// it chose another one than the value asks for, else the value's own text
// (empty for no hotkey), marked when the hotkey is not in force.
std::string ShownHotKeyText(std::uint32_t moodId, std::int32_t value);
// Switches all hotkeys and writes "EnableHotKey" at once.
void EnableHotKey(bool enable);

} // namespace pd7
