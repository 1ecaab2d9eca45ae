// How long the mood panel takes to build its pages (123 items from markup,
// and with --user-sounds N as many sounds of the user's own on the sixth
// page), in process and offscreen: the main window is created as at
// start-up (which builds the pages once), then BuildPages runs again and
// again.
//
//   QT_QPA_PLATFORM=offscreen pd7-page-bench [rebuilds] [--user-sounds N]
//
// The user's sounds are added to the data folder's list (which must be
// empty) and removed again at the end.
// Prints "create <ms>" (the main window with its first build) and
// "build <median ms> <min ms> <max ms> <rebuilds>".
#include "app/CAppContext.h"
#include "ui/CMainDlg.h"
#include "ui/MoodCatalogue.h"
#include "usersounds/ClipWave.h"
#include "usersounds/UserSoundStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace pd7;
using Clock = std::chrono::steady_clock;

namespace {
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// A tenth of a second of silence in the stored clips' format.
bool AddUserSound(UserSoundStore& store, int n)
{
    const std::string clip = store.NewClipPath();
    if (clip.empty()) return false;
    const std::vector<std::uint8_t> wave = ClipWaveFile(std::vector<std::int16_t>(4800, 0));
    std::ofstream(clip, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
    return store.Commit(clip, "/bench/声音 " + std::to_string(n) + ".wav").error == UserSoundError::None;
}
} // namespace

int main(int argc, char** argv)
{
    int rebuilds = 40;
    int userSounds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--user-sounds") == 0 && i + 1 < argc) userSounds = std::atoi(argv[++i]);
        else rebuilds = std::max(5, std::atoi(argv[i]));
    }
    std::string dir = (std::filesystem::temp_directory_path() / "pd7-page-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    int code = 0;
    if (!App().InitUi(argc, argv)) return 1;
    App().m_moodConfig.LoadConfig(dir);
    UserSoundStore& store = App().m_userSounds;
    store.Load();
    if (userSounds > 0 && !store.Sounds().empty()) {
        std::fprintf(stderr, "the data folder holds sounds of the user's own already: run with an empty XDG_DATA_HOME\n");
        return 2;
    }
    for (int n = 0; n < userSounds; ++n)
        if (!AddUserSound(store, n)) {
            std::fprintf(stderr, "could not add sound %d\n", n);
            return 1;
        }    {
        const auto t0 = Clock::now();
        CMainDlg dialog("LAYOUT:XML_MAINWND");
        if (!dialog.CreateHost(0)) {
            std::fprintf(stderr, "the main window could not be created\n");
            code = 1;
        } else {
            const auto t1 = Clock::now();
            std::printf("create %.3f\n", Ms(t0, t1));
            std::vector<double> times;
            for (int i = 0; i < rebuilds; ++i) {
                const auto a = Clock::now();
                dialog.Panel().BuildPages();
                times.push_back(Ms(a, Clock::now()));
            }
            // Every mood must have its button again after the last build.
            int buttons = 0;
            for (std::uint32_t id = kMoodIdFirst; id <= kUserSoundIdLast; ++id)
                if (dialog.FindChildByID(static_cast<int>(id))) ++buttons;
            std::printf("buttons %d\n", buttons);
            if (buttons != static_cast<int>(MoodCatalogue::MoodCount()) + userSounds) code = 1;
            const double first = times.front();
            std::sort(times.begin(), times.end());
            std::printf("build %.3f %.3f %.3f %d first %.3f\n", times[times.size() / 2], times.front(), times.back(),
                        rebuilds, first);
        }
    }
    for (const UserSound& sound : std::vector<UserSound>(store.Sounds().begin(), store.Sounds().end()))
        store.Remove(sound.id);
    App().Shutdown();
    std::filesystem::remove_all(dir);
    return code;
}
