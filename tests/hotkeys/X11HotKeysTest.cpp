// System-wide hotkeys as passive grabs on a real X server: refusals, the
// program's own duplicates, keypad keys and the lock-key variants.
#include "platform/X11HotKeys.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

using namespace pd7;

namespace {

struct Display {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Display()
    {
        if (c) xcb_disconnect(c);
    }
    bool Ok() const { return c && !xcb_connection_has_error(c); }
    std::uint32_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    std::uint8_t Keycode(std::uint32_t keysym) const
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        std::uint8_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return code;
    }
};

class Grabs : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !m_display.Ok()) GTEST_SKIP() << "no X display";
    }
    Display m_display;
};

constexpr std::uint16_t kShift = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t kCtrl = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t kLock = XCB_MOD_MASK_LOCK;

TEST_F(Grabs, ACombinationAnotherClientHoldsIsRefused)
{
    Display other;
    ASSERT_TRUE(other.Ok());
    X11HotKeys theirs(other.c, other.Root());
    X11HotKeys mine(m_display.c, m_display.Root());
    ASSERT_TRUE(theirs.Register(1, kModControl | kModShift, 0x74)); // Ctrl+Shift+F5
    EXPECT_FALSE(mine.Register(3600, kModControl | kModShift, 0x74));
    EXPECT_FALSE(mine.IsRegistered(3600));
    // Nothing of the refused registration stays behind: once the other
    // client lets go, the combination is ours to take.
    ASSERT_TRUE(theirs.Unregister(1));
    EXPECT_TRUE(mine.Register(3600, kModControl | kModShift, 0x74));
}

TEST_F(Grabs, AnotherClientHoldingOneLockVariantRefusesAllAndLeavesNoneTaken)
{
    // The other client holds only Ctrl+Shift+F5 with CapsLock on.
    Display other;
    ASSERT_TRUE(other.Ok());
    const std::uint8_t f5 = other.Keycode(XK_F5);
    ASSERT_NE(f5, 0);
    auto grab = [](Display& d, std::uint8_t key, std::uint16_t mods) {
        xcb_generic_error_t* error = xcb_request_check(
            d.c, xcb_grab_key_checked(d.c, 1, d.Root(), mods, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    };
    ASSERT_TRUE(grab(other, f5, kCtrl | kShift | kLock));
    X11HotKeys mine(m_display.c, m_display.Root());
    EXPECT_FALSE(mine.Register(3600, kModControl | kModShift, 0x74));
    EXPECT_FALSE(mine.IsRegistered(3600));
    // The variants that were free are free again: a third client takes the
    // plain one (once the server has seen all our requests).
    std::free(xcb_get_input_focus_reply(m_display.c, xcb_get_input_focus(m_display.c), nullptr));
    Display third;
    ASSERT_TRUE(third.Ok());
    EXPECT_TRUE(grab(third, f5, kCtrl | kShift));
}

TEST_F(Grabs, OurOwnDuplicateIsRefusedForTheLaterMoodOnly)
{
    X11HotKeys keys(m_display.c, m_display.Root());
    ASSERT_TRUE(keys.Register(3600, kModAlt, 'Q'));
    EXPECT_FALSE(keys.Register(3601, kModAlt, 'Q'));
    EXPECT_FALSE(keys.Unregister(3601));
    // The first mood keeps its grab.
    std::uint8_t q = m_display.Keycode(XK_q);
    EXPECT_EQ(keys.Match(q, XCB_MOD_MASK_1), 3600);
    EXPECT_EQ(keys.Match(q, XCB_MOD_MASK_1 | kLock), 3600);
}

TEST_F(Grabs, MatchesEveryLockVariantAndNothingElse)
{
    X11HotKeys keys(m_display.c, m_display.Root());
    ASSERT_TRUE(keys.Register(3700, kModControl, 'A'));
    std::uint8_t a = m_display.Keycode(XK_a);
    EXPECT_EQ(keys.Match(a, kCtrl), 3700);
    EXPECT_EQ(keys.Match(a, kCtrl | kLock), 3700);
    EXPECT_FALSE(keys.Match(a, 0));
    EXPECT_FALSE(keys.Match(a, kCtrl | kShift));
    ASSERT_TRUE(keys.Unregister(3700));
    EXPECT_FALSE(keys.Match(a, kCtrl));
}

TEST_F(Grabs, KeypadDigitsCountOnlyWithNumLockOn)
{
    X11HotKeys keys(m_display.c, m_display.Root());
    ASSERT_TRUE(keys.Register(3600, 0, 0x61)); // keypad 1
    std::uint8_t kp1 = m_display.Keycode(XK_KP_1);
    ASSERT_NE(kp1, 0);
    // NumLock is Mod2 on Xvfb's default keyboard map.
    EXPECT_EQ(keys.Match(kp1, XCB_MOD_MASK_2), 3600);
    EXPECT_EQ(keys.Match(kp1, XCB_MOD_MASK_2 | kLock), 3600);
    EXPECT_FALSE(keys.Match(kp1, 0)) << "keypad 1 without NumLock is End and must reach the focused window";
    // End itself matches its keypad key with NumLock off.
    ASSERT_TRUE(keys.Register(3601, 0, 0x23));
    std::uint8_t kpEnd = m_display.Keycode(XK_KP_End);
    EXPECT_EQ(keys.Match(kpEnd, 0), 3601);
}

TEST_F(Grabs, KeypadOperatorsCountWithNumLockOnAndOff)
{
    // The keypad's / * - + type the same either way, and their virtual-key
    // codes come either way: a hotkey on them fires whatever NumLock says.
    struct Case {
        std::uint16_t vk;
        std::uint32_t keysym;
    };
    X11HotKeys keys(m_display.c, m_display.Root());
    int id = 3600;
    for (Case c : {Case{0x6F, XK_KP_Divide}, {0x6A, XK_KP_Multiply}, {0x6D, XK_KP_Subtract}, {0x6B, XK_KP_Add}}) {
        SCOPED_TRACE(c.vk);
        ASSERT_TRUE(keys.Register(id, 0, c.vk));
        std::uint8_t code = m_display.Keycode(c.keysym);
        ASSERT_NE(code, 0);
        for (std::uint16_t locks : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_2), kLock,
                                    std::uint16_t(XCB_MOD_MASK_2 | kLock)})
            EXPECT_EQ(keys.Match(code, locks), id) << "locks " << locks;
        EXPECT_FALSE(keys.Match(code, kShift));
        ++id;
    }
}

TEST_F(Grabs, ValuesWithoutAUsableKeyNeverGrab)
{
    X11HotKeys keys(m_display.c, m_display.Root());
    for (std::uint16_t vk : {std::uint16_t(0), std::uint16_t(0x07), std::uint16_t(0xFF), std::uint16_t(0xE5)})
        EXPECT_FALSE(keys.Register(4000 + vk, kModControl, vk)) << vk;
}

} // namespace
