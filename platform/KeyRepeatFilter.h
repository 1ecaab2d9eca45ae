#pragma once
// Tells a key the user pressed from the keyboard's auto-repeat of a key held
// down, so that a held hotkey starts its clip once instead of restarting it
// at the repeat rate.
//
// X repeats a held key in one of two ways: presses with no release between
// them (XKB detectable auto-repeat, a single release at the end), or a
// release and a press that carry the same server time. Both count as
// repeats here. Releases are tracked by keycode alone, because the user may
// have let go of a modifier first and the release no longer matches the
// hotkey.
//
// A release that never arrives (a grab broken by another client, a lost
// connection) must not lock the key out: a press counts as a repeat only
// while the key's previous press or repeat is recent.
#include <array>
#include <cstdint>

namespace pd7 {

class KeyRepeatFilter {
public:
    // Longer than the slowest repeat delay anyone sets (X's default is
    // 660 ms, then 25 repeats a second), short enough that a hotkey whose
    // release went missing works again after a moment.
    static constexpr std::uint32_t kRepeatWindowMs = 1000;

    // time: the event's X server time in milliseconds (32 bits, wrapping).
    // True when the press is the user's own and should fire.
    bool Press(std::uint8_t keycode, std::uint32_t time);
    void Release(std::uint8_t keycode, std::uint32_t time);

private:
    struct Key {
        bool down = false;     // pressed, and no release seen since
        bool released = false; // releaseTime holds the last release
        std::uint32_t releaseTime = 0;
        std::uint32_t lastPress = 0; // the last press or repeat
    };
    std::array<Key, 256> m_keys{};
};

} // namespace pd7
