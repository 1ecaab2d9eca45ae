/*
 * Judges each press against the state earlier events left for its keycode, so events must arrive
 * in order.
 */
#include "platform/KeyRepeatFilter.h"

namespace pd7 {

bool KeyRepeatFilter::Press(std::uint8_t keycode, std::uint32_t time)
{
    Key& key = m_keys[keycode];
    const bool held = key.down || (key.released && key.releaseTime == time);
    // Unsigned subtraction: the server clock wraps after 49.7 days.
    const bool repeat = held && time - key.lastPress <= kRepeatWindowMs;
    key.down = true;
    key.released = false;
    // Repeats move this too, so a key held for minutes stays filtered.
    key.lastPress = time;
    return !repeat;
}

void KeyRepeatFilter::Release(std::uint8_t keycode, std::uint32_t time)
{
    Key& key = m_keys[keycode];
    key.down = false;
    key.released = true;
    key.releaseTime = time;
}

} // namespace pd7
