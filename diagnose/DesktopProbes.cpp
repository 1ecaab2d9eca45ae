// The display, the tray and the hotkeys.
#include "diagnose/Probes.h"
#include "platform/DesktopProbe.h"
#include "platform/HotKeyBackend.h"
#include "platform/HotKeyWay.h"
#include "ui/HotKeyText.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pd7 {
namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void ProbeTray(DiagnosticReport& report, X11Probe& x11, SessionBusProbe& bus)
{
    std::string found;
    if (x11.ScreenSelectionOwned("_NET_SYSTEM_TRAY_S")) found = "xembed";
    if (bus.NameHasOwner("org.kde.StatusNotifierWatcher")) found += found.empty() ? "statusnotifier" : ", statusnotifier";
    if (!found.empty()) {
        report.Add("system tray", found);
        return;
    }
    std::string why = x11.Connected() ? "none" : "none (no X display)";
    if (!bus.Connected()) why += "; " + bus.Problem();
    report.AddProblem("system tray", why,
                      "start a panel with a tray (on GNOME the AppIndicator extension); without one, -hide leaves no way back to the window");
}

struct BackendChoice {
    HotKeyWay way = HotKeyWay::None;
    std::optional<unsigned> portalVersion;
};

// The way the program takes for its hotkeys here, by the program's own rule.
BackendChoice ChooseBackend(DiagnosticReport& report, X11Probe& x11, SessionBusProbe& bus)
{
    const char* name = "hotkey backend";
    const std::string forced = ForcedHotKeyWay();
    BackendChoice choice;
    HotKeyDesktop desktop;
    desktop.wayland = WaylandSession();
    desktop.x11 = x11.Connected();
    desktop.portalOffered = [&] {
        choice.portalVersion = bus.GlobalShortcutsVersion();
        return choice.portalVersion.has_value();
    };
    choice.way = ChooseHotKeyWay(desktop, forced);
    switch (choice.way) {
    case HotKeyWay::Portal:
        report.Add(name, "portal (GlobalShortcuts version " + std::to_string(*choice.portalVersion) + ")");
        break;
    case HotKeyWay::None:
        report.AddProblem(name, "none (no X display)", "run the program in an X11 or Wayland session with XWayland");
        break;
    case HotKeyWay::X11Grabs:
        if (desktop.wayland && forced != "x11")
            report.AddProblem(name, "x11 grabs (no GlobalShortcuts portal: hotkeys act only while the window has the focus)",
                              "bind holvena-pd7 --play in the desktop's shortcut settings (see README, Remote control)");
        else
            report.Add(name, "x11 grabs");
        break;
    }
    return choice;
}

void ProbeTakenHotKeys(DiagnosticReport& report, const CMoodConfigSettings& settings, X11Probe& x11, HotKeyWay way,
                       const RunningProgram& running)
{
    const char* name = "hotkeys held by other programs";
    if (way != HotKeyWay::X11Grabs) {
        report.Add(name, way == HotKeyWay::Portal ? "not tried (the desktop assigns the keys)" : "not tried (no X display)");
        return;
    }
    if (running.state != RunningProgram::State::None) {
        report.Add(name, "not tried (a running program holds its own hotkeys)");
        return;
    }
    std::vector<std::pair<unsigned, std::uint16_t>> combinations;
    std::vector<std::pair<std::uint32_t, std::int32_t>> entries(settings.HotKeys().begin(), settings.HotKeys().end());
    for (const auto& [mood, value] : entries)
        combinations.emplace_back(static_cast<unsigned>(value) >> 16, static_cast<std::uint16_t>(value & 0xFFFF));
    const std::vector<bool> grabbable = x11.TryGrabs(combinations);
    std::string taken;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (grabbable[i]) continue;
        if (!taken.empty()) taken += ", ";
        taken += FormatHotKey(entries[i].second) + " (mood " + std::to_string(entries[i].first) + ")";
    }
    if (taken.empty())
        report.Add(name, "none");
    else
        report.AddProblem(name, taken, "free them in the other program or give these moods other keys");
}

} // namespace

void ProbeDisplay(DiagnosticReport& report, X11Probe& x11, SessionBusProbe& bus)
{
    const std::string display = Env("DISPLAY");
    if (WaylandSession())
        report.Add("session", "wayland");
    else if (!display.empty())
        report.Add("session", "x11");
    else
        report.AddProblem("session", "none (neither DISPLAY nor WAYLAND_DISPLAY is set)", "run it in a desktop session");

    const std::string platform = Env("QT_QPA_PLATFORM");
    if (!platform.empty())
        report.Add("qt platform", platform + " (QT_QPA_PLATFORM)");
    else if (!display.empty())
        report.Add("qt platform", "xcb");
    else
        report.AddProblem("qt platform", "none (no X display)", "set DISPLAY; on Wayland XWayland must run");

    if (display.empty())
        report.AddProblem("x display", "not set", "set DISPLAY");
    else if (!x11.Connected())
        report.AddProblem("x display", display + " (cannot connect)", "check DISPLAY and that the X server lets this user in (xhost, XAUTHORITY)");
    else
        report.Add("x display", display + " (connected)");

    if (x11.Connected())
        report.Add("compositor", x11.ScreenSelectionOwned("_NET_WM_CM_S") ? "yes" : "no");
    else
        report.Add("compositor", "unknown (no X display)");
    ProbeTray(report, x11, bus);
}

void ProbeHotKeys(DiagnosticReport& report, const CMoodConfigSettings& settings, X11Probe& x11, SessionBusProbe& bus,
                  const RunningProgram& running)
{
    const BackendChoice choice = ChooseBackend(report, x11, bus);
    if (settings.HotKeysEnabled())
        report.Add("hotkeys switch", "on");
    else
        report.AddProblem("hotkeys switch", "off", "check \"热键\" in the window or run holvena-pd7 --hotkeys on");
    ProbeTakenHotKeys(report, settings, x11, choice.way, running);
}

} // namespace pd7
