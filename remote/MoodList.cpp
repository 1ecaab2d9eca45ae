/*
 * Builds the whole list as one string in two passes, with HotKeyOf supplying the last column in
 * both.
 */
#include "remote/MoodList.h"

#include "settings/Utf16Text.h"
#include "ui/HotKeyText.h"
#include "ui/MoodCatalogue.h"

namespace pd7 {

namespace {
// Empty for a mood without a hotkey; its line then ends in a tab and keeps four columns.
std::string HotKeyOf(const HotKeyTable& hotKeys, MoodId id)
{
    auto hotKey = hotKeys.find(id);
    return hotKey != hotKeys.end() ? FormatHotKey(hotKey->second) : std::string();
}
} // namespace

std::string FormatMoodList(const HotKeyTable& hotKeys, std::span<const UserSound> userSounds)
{
    std::string text;
    for (const MoodPage& page : MoodCatalogue::Pages()) {
        std::string title = Utf16ToUtf8(page.title);
        for (std::size_t row = 0; row < page.rows.size(); ++row) {
            MoodId id = page.IdOf(row);
            text += std::to_string(id) + '\t' + title + '\t' + Utf16ToUtf8(page.rows[row].name) + '\t' +
                    HotKeyOf(hotKeys, id) + '\n';
        }
    }
    // sound.name goes in as it is, while the catalogue's UTF-16 text had to be converted.
    for (const UserSound& sound : userSounds)
        text += std::to_string(sound.id) + "\t自定义\t" + sound.name + '\t' + HotKeyOf(hotKeys, sound.id) + '\n';
    return text;
}

} // namespace pd7
