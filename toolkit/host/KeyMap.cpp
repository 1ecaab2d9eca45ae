/*
 * Turns key presses as Qt and X report them into Windows virtual-key codes, and tells which of
 * Alt, Ctrl and Shift go with a press. The host's key handler tries the Qt code first and falls
 * back to the X keycode when that gives 0. While it handles the event, a KeyEventModifiers object
 * keeps the event's flags in one file-wide variable, which CurrentHotKeyModifiers reads before
 * asking Qt for the keys held now.
 */
#include "toolkit/host/KeyMap.h"

#include <Qt>

namespace pd7 {

int VirtualKeyFromQt(int key, bool keypad)
{
    // Keypad digits have codes of their own: keypad 7 gives 0x60 + 7 = 0x67, the 7 of the main row
    // 0x37. Keypad keys without an entry below, such as Enter, go on to the common table.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk: return 0x6A;
        case Qt::Key_Plus: return 0x6B;
        case Qt::Key_Minus: return 0x6D;
        case Qt::Key_Period: return 0x6E;
        case Qt::Key_Slash: return 0x6F;
        default: break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    // Qt names the character typed, so both characters of a key share one code. A shifted digit
    // such as '!' is not listed and gives 0, which leaves it to the keycode lookup.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    default: return 0;
    }
}

} // namespace pd7

#include "platform/VirtualKeys.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace pd7 {

int VirtualKeyFromNative(unsigned keycode)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || keycode == 0 || keycode > 255) return 0;
    // Allocated once, on the first call that finds an X11 connection, and kept for later calls.
    static xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x11->connection());
    if (!symbols) return 0;
    xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, static_cast<xcb_keycode_t>(keycode), 0);
    return VirtualKeyFromKeysym(keysym);
}

namespace {
// -1 outside a key event.
int g_eventModifiers = -1;
} // namespace

// The previous value is saved, so a key event handled inside another one gives the outer event its
// flags back.
KeyEventModifiers::KeyEventModifiers(unsigned flags) : m_saved(g_eventModifiers) { g_eventModifiers = static_cast<int>(flags); }
KeyEventModifiers::~KeyEventModifiers() { g_eventModifiers = m_saved; }

unsigned CurrentHotKeyModifiers()
{
    // The keys may be up again by the time a queued key event is handled.
    if (g_eventModifiers >= 0) return static_cast<unsigned>(g_eventModifiers);
    Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    unsigned flags = 0;
    if (held & Qt::AltModifier) flags |= 1;
    if (held & Qt::ControlModifier) flags |= 2;
    if (held & Qt::ShiftModifier) flags |= 4;
    return flags;
}

} // namespace pd7
