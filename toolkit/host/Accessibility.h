#pragma once
// What screen readers and other assistive tools see of the program. A host
// draws its controls itself, so Qt knows only the one native window; these
// functions give each control of the tree its own accessible object (role,
// name, state, value and actions) under that window, and tell the desktop
// when one changes. Nothing is built until an assistive tool asks.
#include <string>

namespace pd7 {

class SWindow;

namespace accessibility {

// Once, after the QApplication exists.
void Install();
// The application's name as assistive tools show it.
inline constexpr const char* kApplicationName = "HOLVENA PD7";

void FocusMoved(SWindow* window);
void StateChanged(SWindow* window, unsigned oldState, unsigned newState);
void ValueChanged(SWindow* window);
void NameChanged(SWindow* window);
// A field's shown text changed from old.
void TextChanged(SWindow* window, const std::string& old);
// The window is going away: its accessible object goes with it.
void Forget(SWindow* window);

} // namespace accessibility
} // namespace pd7
