#pragma once
// Telling the user, once per start, that the hotkeys act only while the
// program's window has the focus: on a Wayland desktop whose portal gave no
// global shortcuts (none there, it failed, or it took fewer than asked) the
// program grabs them through XWayland, which sees keys only then. Without
// this the buttons would read as if the keys worked everywhere.
#include <string>

namespace pd7 {

class SHostWnd;

std::string HotKeyFocusNoticeText();

// In the tip bubble at the window, when some hotkey acts only while the
// window has the focus and the window is up; at most once per start (a
// hidden window hears it when it comes up).
void TellIfHotKeysNeedTheFocus(SHostWnd& window);

} // namespace pd7
