// Writes a settings file in which every mood has its own hotkey and the
// hotkeys are on, through the program's own settings engine, and prints one
// line per mood: "<mood id> <key for xdotool>".
//
//   pd7-hotkey-config DATA-FOLDER
//
// The keys are the letters and digits with Ctrl+Alt, Ctrl+Shift, Alt+Shift
// and Ctrl+Alt+Shift: 144 combinations, enough for the 123 moods.
#include "settings/MoodConfigSettings.h"
#include "ui/MoodCatalogue.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace pd7;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA-FOLDER\n", argv[0]);
        return 2;
    }
    CMoodConfigSettings config;
    config.LoadConfig(argv[1]);
    std::vector<std::uint32_t> old;
    for (const auto& entry : config.HotKeys()) old.push_back(entry.first);
    for (std::uint32_t id : old) config.SetHotKey(id, 0);

    struct Modifiers { unsigned bits; const char* name; };
    const Modifiers modifiers[] = {{2 | 1, "ctrl+alt"}, {2 | 4, "ctrl+shift"}, {1 | 4, "alt+shift"}, {1 | 2 | 4, "ctrl+alt+shift"}};
    std::string keys;
    for (char ch = 'a'; ch <= 'z'; ++ch) keys += ch;
    for (char ch = '0'; ch <= '9'; ++ch) keys += ch;

    std::size_t n = 0;
    for (const MoodPage& page : MoodCatalogue::Pages()) {
        for (std::size_t row = 0; row < page.rows.size(); ++row, ++n) {
            const Modifiers& m = modifiers[n / keys.size()];
            const char key = keys[n % keys.size()];
            const unsigned vk = key >= 'a' ? static_cast<unsigned>(key - 'a' + 'A') : static_cast<unsigned>(key);
            config.SetHotKey(page.IdOf(row), static_cast<std::int32_t>((m.bits << 16) | vk));
            std::printf("%u %s+%c\n", page.IdOf(row), m.name, key);
        }
    }
    config.WriteEnableHotKey(true);
    if (!config.FlushWrites(10000)) {
        std::fprintf(stderr, "the settings file was not written\n");
        return 1;
    }
    return n == MoodCatalogue::MoodCount() ? 0 : 1;
}
