#pragma once
// The list of moods that "--list" prints: one line per mood, in catalogue
// order, "id<TAB>page<TAB>name<TAB>hotkey text".
#include "settings/MoodConfigSettings.h"

#include <string>

namespace pd7 {

std::string FormatMoodList(const HotKeyTable& hotKeys);

} // namespace pd7
