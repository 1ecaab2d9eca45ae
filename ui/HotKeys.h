#pragma once
// Registering the moods' hotkeys with the system and the hotkey switch.
#include <cstdint>

namespace pd7 {

// Registers every nonzero entry of the hotkey table for the main window; a
// refused one leaves the trace "RegisterHotKey failed. id=%d" and stays in
// the table.
void RegisterAllHotKeys();
void UnregisterAllHotKeys();
// Switches all hotkeys and writes "EnableHotKey" at once.
void EnableHotKey(bool enable);

} // namespace pd7
