#include "diagnose/Diagnose.h"

#include "diagnose/Probes.h"
#include "platform/DesktopProbe.h"

#include <QCoreApplication>
#include <cstdio>
#include <string_view>

namespace pd7 {
namespace {

// Each question to the session bus waits at most this long.
constexpr int kBusCallTimeoutMs = 1000;

} // namespace

bool WantsDiagnosis(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == kDiagnoseOption) return true;
    return false;
}

int RunDiagnosis(int argc, char** argv)
{
    // The bus connection wants an application object; a core one needs no
    // display.
    QCoreApplication application(argc, argv);
    DiagnosticReport report;
    ProbeProgram(report);
    CMoodConfigSettings settings;
    ProbeDataFolder(report, settings);
    ProbeUserSounds(report);
    X11Probe x11;
    SessionBusProbe bus(kBusCallTimeoutMs);
    ProbeDisplay(report, x11, bus);
    const RunningProgram running = AskRunningProgram();
    ProbeHotKeys(report, settings, x11, bus, running);
    ProbeSound(report, settings);
    ProbeCard(report, running);
    report.Print(stdout);
    return 0;
}

} // namespace pd7
