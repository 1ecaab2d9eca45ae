// Hotkey values in the desktop portal's trigger form, and how the desktop's
// own descriptions of a trigger are told from ours.
#include "platform/XdgShortcutTrigger.h"

#include "platform/HotKeyBackend.h"

#include <gtest/gtest.h>

namespace pd7 {
namespace {

// Checks how a modifier mask and virtual-key code become a portal trigger string, and when
// SameTrigger takes a desktop's description for that same trigger. KeypadSpellingFor picks the
// keypad spelling from the desktop's name and feeds XdgShortcutTrigger, while SameTrigger compares
// two texts without being told the desktop.
TEST(XdgShortcutTrigger, NamesModifiersThenTheKeysym)
{
    struct Case {
        unsigned modifiers;
        std::uint16_t vk;
        const char* trigger;
    };
    // Modifiers come out in the fixed order CTRL, ALT, SHIFT, and letters in lower case: kModAlt
    // with 'A' gives "ALT+a". A code without a key yields an empty string even with modifiers set,
    // not a bare "CTRL+".
    const Case cases[] = {
        {0, 0x61, "KP_1"},
        {0, 0x68, "KP_8"},
        {kModControl | kModShift, 0x74, "CTRL+SHIFT+F5"},
        {kModAlt, 'A', "ALT+a"},
        {kModControl | kModAlt | kModShift, '7', "CTRL+ALT+SHIFT+7"},
        {0, 0x6B, "KP_Add"},
        {kModShift, 0x21, "SHIFT+Prior"},
        {0, 0xBA, "semicolon"},
        {0, 0x87, "F24"},
        {kModControl, 0x07, ""}, // no key of ours
        {0, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(XdgShortcutTrigger(c.modifiers, c.vk), c.trigger) << c.trigger;
}

TEST(XdgShortcutTrigger, TheDesktopsSpellingOfTheSameTriggerIsTheSame)
{
    struct Case {
        const char* desktops;
        bool same;
    };
    // Order, letter case, spaces and Control for Ctrl make no difference, but the set of modifiers
    // must match exactly: one missing or one extra is another trigger.
    const Case cases[] = {
        {"CTRL+SHIFT+F5", true},  {"Ctrl+Shift+F5", true}, {"Shift+Control+F5", true},
        {"ctrl + shift + f5", true}, {"Ctrl+F5", false},   {"Ctrl+Shift+F6", false},
        {"Ctrl+Alt+Shift+F5", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameTrigger("CTRL+SHIFT+F5", c.desktops), c.same) << c.desktops;
}

TEST(XdgShortcutTrigger, KeypadKeysAreSpelledAsEachDesktopReadsThem)
{
    struct Case {
        const char* currentDesktop;
        unsigned modifiers;
        std::uint16_t vk;
        const char* trigger;
    };
    // The desktop name is a colon-separated list matched by whole entries, so "ubuntu:KDE" counts
    // as KDE and "KDEX" does not. NUM stands after the other modifiers, right before the key.
    const Case cases[] = {
        {"KDE", 0, 0x61, "NUM+KP_1"},
        {"ubuntu:KDE", kModControl, 0x68, "CTRL+NUM+KP_8"},
        {"KDE", 0, 0x6B, "NUM+KP_Add"},
        {"KDE", kModControl | kModShift, 0x74, "CTRL+SHIFT+F5"}, // not a keypad key
        {"KDE", 0, '1', "1"},
        {"GNOME", 0, 0x61, "KP_1"},
        {"ubuntu:GNOME", 0, 0x61, "KP_1"},
        {"", 0, 0x61, "KP_1"},
        {"KDEX", 0, 0x61, "KP_1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgShortcutTrigger(c.modifiers, c.vk, KeypadSpellingFor(c.currentDesktop)), c.trigger)
            << c.currentDesktop << " " << c.trigger;
}

TEST(XdgShortcutTrigger, EverySpellingOfAKeypadKeyIsTheSameKey)
{
    struct Case {
        const char* ours;
        const char* desktops;
        bool same;
    };
    // Num before a bare digit means the keypad key, so "Num+1" equals KP_1, while "1" alone does
    // not.
    const Case cases[] = {
        {"KP_1", "kp_1", true},
        {"NUM+KP_1", "Num+1", true}, // KDE's description of its keypad key
        {"KP_1", "Num+1", true},
        {"NUM+KP_1", "KP_1", true},
        {"CTRL+NUM+KP_8", "Ctrl+Num+8", true},
        {"KP_1", "1", false},          // the digit row
        {"NUM+KP_1", "Num+2", false},
        {"NUM+KP_1", "Ctrl+Num+1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameTrigger(c.ours, c.desktops), c.same) << c.ours << " / " << c.desktops;
}

TEST(XdgShortcutTrigger, GnomesSentenceNamesTheKeyInGtksSpelling)
{
    struct Case {
        const char* ours;
        const char* desktops;
        bool same;
    };
    // The words before the key are skipped, whatever their language. Modifiers in angle brackets
    // must match ours, except that mod2, usually NumLock, adds nothing to a keypad key; an unknown
    // one such as hyper9 makes the trigger different.
    const Case cases[] = {
        {"KP_1", "Press KP_1", true}, // GNOME 48's description of its keypad key
        {"KP_8", "按 KP_8", true},     // the same sentence in another language
        {"CTRL+SHIFT+F5", "Press <ctrl><shift>F5", true},
        {"CTRL+ALT+p", "Press <Control><Alt>p", true},
        {"KP_1", "Press <mod2>KP_1", true},
        {"KP_1", "Press KP_2", false},
        {"KP_1", "Press 1", false},              // the digit row
        {"KP_1", "Press KP_1 or KP_2", false},  // two keys are another trigger
        {"KP_1", "Press <ctrl>KP_1", false},
        {"KP_1", "Press <hyper9>KP_1", false},
        {"KP_1", "Press", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameTrigger(c.ours, c.desktops), c.same) << c.ours << " / " << c.desktops;
}

} // namespace
} // namespace pd7
