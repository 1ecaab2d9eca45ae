#include "remote/MoodList.h"

#include "settings/Utf16Text.h"
#include "ui/HotKeyText.h"
#include "ui/MoodCatalogue.h"

namespace pd7 {

std::string FormatMoodList(const HotKeyTable& hotKeys)
{
    std::string text;
    for (const MoodPage& page : MoodCatalogue::Pages()) {
        std::string title = Utf16ToUtf8(page.title);
        for (std::size_t row = 0; row < page.rows.size(); ++row) {
            MoodId id = page.IdOf(row);
            auto hotKey = hotKeys.find(id);
            text += std::to_string(id) + '\t' + title + '\t' + Utf16ToUtf8(page.rows[row].name) + '\t' +
                    (hotKey != hotKeys.end() ? FormatHotKey(hotKey->second) : std::string()) + '\n';
        }
    }
    return text;
}

} // namespace pd7
