/*
 * Text of one to nine digits is looked up as an id, and other text is compared whole with the
 * names; DescribeMismatch words the result when no single mood was found.
 */
#include "remote/MoodLookup.h"

#include "settings/Utf16Text.h"

namespace pd7 {

MoodMatch FindMoodByIdOrName(std::string_view text, std::span<const MoodPage> pages,
                             std::span<const UserSound> userSounds)
{
    MoodMatch match;
    // Nine digits reach 999999999 at most, which fits 32 bits; longer numbers are tried as names.
    bool digits = !text.empty() && text.size() <= 9 &&
                  text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
        MoodId id = 0;
        // For "3601" the id grows 3, 36, 360, 3601.
        for (char c : text) id = id * 10 + static_cast<MoodId>(c - '0');
        for (const MoodPage& page : pages)
            if (page.Contains(id)) {
                match.kind = MoodMatch::Kind::Found;
                match.id = id;
            }
        for (const UserSound& sound : userSounds)
            if (sound.id == id) {
                match.kind = MoodMatch::Kind::Found;
                match.id = id;
            }
        // Digits that match no id end here as Unknown, without a search of the names.
        return match;
    }
    for (const MoodPage& page : pages)
        for (std::size_t row = 0; row < page.rows.size(); ++row)
            if (Utf16ToUtf8(page.rows[row].name) == text) match.sharing.push_back(page.IdOf(row));
    for (const UserSound& sound : userSounds)
        if (sound.name == text) match.sharing.push_back(sound.id);
    // A single hit moves to id, leaving sharing filled for Ambiguous alone; with no hit kind stays
    // Unknown.
    if (match.sharing.size() == 1) {
        match.kind = MoodMatch::Kind::Found;
        match.id = match.sharing.front();
        match.sharing.clear();
    } else if (match.sharing.size() > 1) {
        match.kind = MoodMatch::Kind::Ambiguous;
    }
    return match;
}

// Meant for a match that is not Found: whatever is not Ambiguous is worded as "no mood".
std::string DescribeMismatch(std::string_view text, const MoodMatch& match)
{
    std::string line;
    if (match.kind == MoodMatch::Kind::Ambiguous) {
        line = "the name \"" + std::string(text) + "\" belongs to several moods:";
        for (MoodId id : match.sharing) line += ' ' + std::to_string(id);
        line += "; give one id instead";
    } else {
        line = "no mood \"" + std::string(text) + "\"";
    }
    return line + " (holvena-pd7 --list shows every mood)";
}

} // namespace pd7
