#pragma once
// The list of moods that "--list" prints: one line per mood, in catalogue
// order and then the user's own sounds (page "自定义"),
// "id<TAB>page<TAB>name<TAB>hotkey text".
#include "settings/MoodConfigSettings.h"
#include "usersounds/UserSounds.h"

#include <span>
#include <string>

namespace pd7 {

std::string FormatMoodList(const HotKeyTable& hotKeys, std::span<const UserSound> userSounds = {});

} // namespace pd7
