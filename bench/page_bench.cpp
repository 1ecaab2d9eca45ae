// How long the mood panel takes to build its five pages (123 items from
// markup), in process and offscreen: the main window is created as at
// start-up (which builds the pages once), then BuildPages runs again and
// again.
//
//   QT_QPA_PLATFORM=offscreen pd7-page-bench [rebuilds]
//
// Prints "create <ms>" (the main window with its first build) and
// "build <median ms> <min ms> <max ms> <rebuilds>".
#include "app/CAppContext.h"
#include "ui/CMainDlg.h"
#include "ui/MoodCatalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace pd7;
using Clock = std::chrono::steady_clock;

namespace {
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
} // namespace

int main(int argc, char** argv)
{
    const int rebuilds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    std::string dir = (std::filesystem::temp_directory_path() / "pd7-page-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    int code = 0;
    if (!App().InitUi(argc, argv)) return 1;
    App().m_moodConfig.LoadConfig(dir);
    {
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
            for (std::uint32_t id = kMoodIdFirst; id <= kMoodIdLast; ++id)
                if (dialog.FindChildByID(static_cast<int>(id))) ++buttons;
            std::printf("buttons %d\n", buttons);
            if (buttons != static_cast<int>(MoodCatalogue::MoodCount())) code = 1;
            const double first = times.front();
            std::sort(times.begin(), times.end());
            std::printf("build %.3f %.3f %.3f %d first %.3f\n", times[times.size() / 2], times.front(), times.back(),
                        rebuilds, first);
        }
    }
    App().Shutdown();
    std::filesystem::remove_all(dir);
    return code;
}
