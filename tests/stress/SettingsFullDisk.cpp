// Settings writes on a file system that is full: every change the program
// makes must leave the settings file as it was (the old settings) or as
// changed (the new ones), never empty, cut short or unreadable; once space
// is free again, the next change lands.
//
//   pd7_settings_fulldisk FOLDER [--changes N]
// FOLDER should be on a small file system of its own (a tmpfs of a few
// hundred KiB): the program fills it up.
#include "settings/MoodConfigSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pd7;

namespace {

struct State {
    HotKeyTable hotKeys;
    int volume = 0;
    bool operator==(const State&) const = default;
};

// The settings as a fresh start of the program would read them.
bool ReadBack(const std::string& folder, State& out)
{
    CMoodConfigSettings reader;
    if (reader.LoadConfig(folder) != SettingsSource::File) return false;
    out.hotKeys = reader.HotKeys();
    out.volume = reader.Volume();
    return true;
}

// Fills the file system until it refuses another byte; returns the filler.
std::string FillUp(const std::string& folder)
{
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return filler;
    std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    for (;;) // the last partial block
        if (::write(fd, block.data(), 1) <= 0) break;
    ::fsync(fd);
    ::close(fd);
    return filler;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--changes N]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int changes = 200;
    if (argc >= 4 && std::strcmp(argv[2], "--changes") == 0) changes = std::atoi(argv[3]);

    State current;
    {
        CMoodConfigSettings settings;
        settings.LoadConfig(folder);
        for (std::uint32_t mood = 3600; mood < 3640; ++mood) settings.SetHotKey(mood, static_cast<std::int32_t>(0x20000 | (0x41 + mood % 26)));
        settings.WriteVolume(33);
        settings.FlushWrites(10000);
    }
    if (!ReadBack(folder, current)) {
        std::printf("settings-fulldisk: the first settings did not read back\n");
        return 1;
    }

    const std::string filler = FillUp(folder);
    int failures = 0, asOld = 0, asNew = 0;
    for (int i = 0; i < changes; ++i) {
        State wanted = current;
        {
            CMoodConfigSettings settings;
            settings.LoadConfig(folder);
            if (i % 2 == 0) {
                const std::uint32_t mood = 3700 + static_cast<std::uint32_t>(i); // grows the file
                settings.SetHotKey(mood, 0x10000 | (0x30 + i % 10));
                wanted.hotKeys[mood] = 0x10000 | (0x30 + i % 10);
            } else {
                settings.WriteVolume(i % 101);
                wanted.volume = i % 101;
            }
            settings.FlushWrites(10000);
        }
        State now;
        if (!ReadBack(folder, now)) {
            std::printf("settings-fulldisk: change %d left a file that does not read as settings\n", i);
            ++failures;
            break;
        }
        if (now == wanted) {
            ++asNew;
            current = now;
        } else if (now == current) {
            ++asOld;
        } else {
            std::printf("settings-fulldisk: change %d left settings that are neither the old nor the new ones\n", i);
            ++failures;
            break;
        }
    }
    // Space again: the next change lands.
    ::unlink(filler.c_str());
    State wanted = current;
    {
        CMoodConfigSettings settings;
        settings.LoadConfig(folder);
        settings.WriteVolume(64);
        settings.SetHotKey(3999, 0x40058);
        settings.FlushWrites(10000);
        wanted.volume = 64;
        wanted.hotKeys[3999] = 0x40058;
    }
    State after;
    if (!ReadBack(folder, after) || !(after == wanted)) {
        std::printf("settings-fulldisk: with space again the change did not land\n");
        ++failures;
    }
    std::printf("settings-fulldisk: %d changes on a full file system: %d kept the old settings, %d landed, "
                "%d broken; recovery after freeing space %s\n",
                changes, asOld, asNew, failures, failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
