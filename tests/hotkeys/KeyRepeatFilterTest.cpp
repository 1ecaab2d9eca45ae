// Telling a hotkey press from the keyboard's auto-repeat: sequences of key
// events as X delivers them, and which presses fire.
#include "platform/KeyRepeatFilter.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using namespace pd7;

namespace {

struct Step {
    bool press;
    std::uint8_t keycode;
    std::uint32_t time;
    bool fires; // presses only
};

Step Press(std::uint8_t keycode, std::uint32_t time, bool fires) { return {true, keycode, time, fires}; }
Step Release(std::uint8_t keycode, std::uint32_t time) { return {false, keycode, time, false}; }

using Steps = std::vector<Step>;

Steps operator+(Steps a, const Steps& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A key held from `from` to `to`, repeating every `every` ms after X's
// usual delay of 660 ms: presses alone (detectable auto-repeat) or release
// and press pairs at one time (classic). None of the repeats fires.
Steps Repeats(std::uint8_t keycode, std::uint32_t from, std::uint32_t to, std::uint32_t every, bool pairs)
{
    Steps steps;
    for (std::uint32_t t = from + 660; t - from <= to - from; t += every) {
        if (pairs) steps.push_back(Release(keycode, t));
        steps.push_back(Press(keycode, t, false));
    }
    return steps;
}

constexpr std::uint8_t kA = 87;    // keypad 1
constexpr std::uint8_t kB = 88;    // keypad 2
constexpr std::uint8_t kCtrl = 37; // Control_L
constexpr std::uint32_t kNearWrap = 0xFFFFFF00u;

struct Case {
    std::string name;
    Steps steps;
};

const Case kCases[] = {
    {"DetectableRepeatFiresOnceUntilTheRelease",
     Steps{Press(kA, 1000, true)} + Repeats(kA, 1000, 4000, 40, false) + Steps{Release(kA, 4010), Press(kA, 4100, true)}},
    {"ClassicPairsAtOneTimeAreRepeats",
     Steps{Press(kA, 1000, true)} + Repeats(kA, 1000, 4000, 40, true) + Steps{Release(kA, 4010), Press(kA, 4100, true)}},
    {"QuickTapsAllFire",
     {Press(kA, 1000, true), Release(kA, 1030), Press(kA, 1060, true), Release(kA, 1090), Press(kA, 1091, true)}},
    // Ctrl+keypad 1 held, Ctrl let go first: the key's release no longer
    // matches the hotkey but still ends the hold.
    {"ReleaseAfterTheModifierWasLetGo",
     {Press(kCtrl, 900, true), Press(kA, 1000, true), Release(kCtrl, 1100), Press(kA, 1660, false), Release(kA, 1700),
      Press(kCtrl, 1800, true), Press(kA, 1900, true)}},
    {"TwoKeysInterleaved",
     Steps{Press(kA, 1000, true), Press(kB, 1100, true), Press(kB, 1760, false), Release(kA, 1780),
           Press(kB, 1800, false), Press(kA, 1810, true), Release(kB, 1820), Press(kB, 1830, true)} +
         // Alternating taps as fast as the server stamps them; one key's
         // release at the other's press time is no repeat.
         Steps{Release(kA, 2000), Release(kB, 2000), Press(kA, 2001, true), Release(kA, 2002), Press(kB, 2002, true),
               Release(kB, 2003), Press(kA, 2003, true), Release(kA, 2004)}},
    // A release that never came: the key fires again once it has been quiet
    // for longer than any repeat delay, and a repeat keeps the hold alive.
    {"MissedReleaseLocksNothingOut",
     {Press(kA, 1000, true), Press(kA, 2000, false), Press(kA, 3001, true), Press(kA, 3040, false),
      Release(kB, 3050), Press(kB, 5000, true)}},
    {"ClassicPairAfterALongQuietFires", {Press(kA, 1000, true), Release(kA, 5000), Press(kA, 5000, true)}},
    {"ServerTimeWraps",
     Steps{Press(kA, kNearWrap, true)} + Repeats(kA, kNearWrap, kNearWrap + 1500, 40, true) +
         Steps{Release(kA, kNearWrap + 1510), Press(kA, kNearWrap + 1600, true), Press(kB, 0xFFFFFFF0u, true),
               Press(kB, 0x00000400u, true), Press(kB, 0x00000401u, false)}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RepeatFilter : public testing::TestWithParam<Case> {};

TEST_P(RepeatFilter, FiresOnTheUsersPressesOnly)
{
    KeyRepeatFilter filter;
    const Steps& steps = GetParam().steps;
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (!s.press) {
            filter.Release(s.keycode, s.time);
            continue;
        }
        EXPECT_EQ(filter.Press(s.keycode, s.time), s.fires)
            << "step " << i << ": press of " << int(s.keycode) << " at " << s.time;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, RepeatFilter, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
