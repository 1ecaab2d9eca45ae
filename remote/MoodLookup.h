#pragma once
// Finding a mood by what a user types: its id ("3601") or its name as its
// button shows it ("出场音效"). A name that several moods share names none
// of them; the caller lists their ids instead.
#include "ui/MoodCatalogue.h"
#include "usersounds/UserSounds.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

struct MoodMatch {
    enum class Kind { Found, Unknown, Ambiguous } kind = Kind::Unknown;
    MoodId id = 0;               // Found
    std::vector<MoodId> sharing; // Ambiguous: every mood of that name, in id order
};

// Looks in pages, by default the built-in catalogue, and in the user's own
// sounds.
MoodMatch FindMoodByIdOrName(std::string_view text, std::span<const MoodPage> pages = MoodCatalogue::Pages(),
                             std::span<const UserSound> userSounds = {});

// One line for a mood that was not found or not found alone, telling how to
// list the moods.
std::string DescribeMismatch(std::string_view text, const MoodMatch& match);

} // namespace pd7
