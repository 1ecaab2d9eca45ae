/*
 * Translates between virtual-key codes and X keysyms through one table, built on first use and
 * kept for the life of the program. Both lookups scan it from the start and return the first
 * match. VirtualKeyCharacter goes from code to keysym and lets xkbcommon turn that into text.
 */
#include "platform/VirtualKeys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <xkbcommon/xkbcommon.h>

namespace pd7 {

const std::vector<VirtualKeyMapping>& VirtualKeyTable()
{
    static const std::vector<VirtualKeyMapping> table = [] {
        std::vector<VirtualKeyMapping> t = {
            {0x08, XK_BackSpace, false, 0},
            {0x09, XK_Tab, false, 0},
            {0x0D, XK_Return, false, XK_KP_Enter},
            {0x13, XK_Pause, false, 0},
            {0x1B, XK_Escape, false, 0},
            {0x20, XK_space, false, 0},
            {0x21, XK_Prior, false, XK_KP_Prior},
            {0x22, XK_Next, false, XK_KP_Next},
            {0x23, XK_End, false, XK_KP_End},
            {0x24, XK_Home, false, XK_KP_Home},
            {0x25, XK_Left, false, XK_KP_Left},
            {0x26, XK_Up, false, XK_KP_Up},
            {0x27, XK_Right, false, XK_KP_Right},
            {0x28, XK_Down, false, XK_KP_Down},
            {0x2D, XK_Insert, false, XK_KP_Insert},
            {0x2E, XK_Delete, false, XK_KP_Delete},
            // The keypad's operator keys type the same with NumLock on or
            // off, as their virtual-key codes come either way.
            {0x6A, XK_KP_Multiply, false, 0},
            {0x6B, XK_KP_Add, false, 0},
            {0x6D, XK_KP_Subtract, false, 0},
            {0x6E, XK_KP_Decimal, true, 0},
            {0x6F, XK_KP_Divide, false, 0},
            {0xBA, XK_semicolon, false, 0},
            {0xBB, XK_equal, false, 0},
            {0xBC, XK_comma, false, 0},
            {0xBD, XK_minus, false, 0},
            {0xBE, XK_period, false, 0},
            {0xBF, XK_slash, false, 0},
            {0xC0, XK_grave, false, 0},
            {0xDB, XK_bracketleft, false, 0},
            {0xDC, XK_backslash, false, 0},
            {0xDD, XK_bracketright, false, 0},
            {0xDE, XK_apostrophe, false, 0},
        };
        // Digits give two rows each: for 3, code 0x33 maps to XK_3 and code 0x63 to XK_KP_3, the
        // latter marked as needing NumLock.
        for (int i = 0; i < 10; ++i) {
            t.push_back({static_cast<std::uint16_t>('0' + i), static_cast<std::uint32_t>(XK_0 + i), false, 0});
            t.push_back({static_cast<std::uint16_t>(0x60 + i), static_cast<std::uint32_t>(XK_KP_0 + i), true, 0});
        }
        // Codes are those of the capital letters but keysyms those of the small ones: 0x43 goes
        // with XK_c. VirtualKeyFromKeysym relies on this.
        for (int i = 0; i < 26; ++i)
            t.push_back({static_cast<std::uint16_t>('A' + i), static_cast<std::uint32_t>(XK_a + i), false, 0});
        // F1 to F24 take the codes 0x70 to 0x87.
        for (int i = 0; i < 24; ++i)
            t.push_back({static_cast<std::uint16_t>(0x70 + i), static_cast<std::uint32_t>(XK_F1 + i), false, 0});
        return t;
    }();
    return table;
}

// The pointer refers into the static table, so it stays valid and the caller must not free it;
// null means an unknown code.
const VirtualKeyMapping* FindVirtualKey(std::uint16_t vk)
{
    for (const auto& m : VirtualKeyTable())
        if (m.vk == vk) return &m;
    return nullptr;
}

std::uint16_t VirtualKeyFromKeysym(std::uint32_t keysym)
{
    // The table holds only small letters, so XK_C becomes XK_c before the search and yields 0x43.
    if (keysym >= XK_A && keysym <= XK_Z) keysym = keysym - XK_A + XK_a;
    for (const auto& m : VirtualKeyTable()) {
        if (m.keysym == keysym) return m.vk;
        // Zero marks a row without a twin. Without the first test, keysym 0 would match the first
        // such row and return 0x08 instead of 0.
        if (m.keypadTwin && m.keypadTwin == keysym) return m.vk;
    }
    return 0;
}

std::string VirtualKeyCharacter(std::uint16_t vk)
{
    const VirtualKeyMapping* key = FindVirtualKey(vk);
    if (!key) return {};
    char text[8] = {};
    // For the minus key the length is 2, one byte and the zero, so one byte is returned. A key
    // without a character gives 0.
    const int length = xkb_keysym_to_utf8(key->keysym, text, sizeof text);
    // xkb counts the terminating zero; control characters (Tab, Return,
    // Escape, BackSpace) are not something a key types into a name.
    if (length <= 1 || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F) return {};
    return std::string(text, static_cast<std::size_t>(length - 1));
}

} // namespace pd7
