// The display, the tray and the hotkeys.
#include "diagnose/Probes.h"
#include "platform/DesktopProbe.h"
#include "platform/HotKeyBackend.h"
#include "platform/HotKeyWay.h"
#include "platform/PortalHotKeys.h"
#include "ui/HotKeyText.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pd7 {
namespace {

// A variable that is unset and one that is set but empty both come back as an empty string, so
// callers need only test empty().
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void ProbeTray(DiagnosticReport& report, X11Probe& x11, SessionBusProbe& bus)
{
    // The two kinds of tray are looked for independently, one on the X screen and one on the
    // session bus, and either is enough. With both present the value reads "xembed,
    // statusnotifier".
    std::string found;
    if (x11.ScreenSelectionOwned("_NET_SYSTEM_TRAY_S")) found = "xembed";
    if (bus.NameHasOwner("org.kde.StatusNotifierWatcher")) found += found.empty() ? "statusnotifier" : ", statusnotifier";
    if (!found.empty()) {
        report.Add("system tray", found);
        return;
    }
    // The value also says which question could not be asked: without an X display and without a
    // bus it reads "none (no X display); " followed by the bus's own problem text.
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
BackendChoice ChooseBackend(X11Probe& x11, SessionBusProbe& bus)
{
    BackendChoice choice;
    HotKeyDesktop desktop;
    desktop.wayland = WaylandSession();
    desktop.x11 = x11.Connected();
    // Given as a function so that the bus is asked only if the rule calls it. The version is kept
    // as a side effect, which saves the report line a second bus call.
    desktop.portalOffered = [&] {
        choice.portalVersion = bus.GlobalShortcutsVersion();
        return choice.portalVersion.has_value();
    };
    choice.way = ChooseHotKeyWay(desktop);
    return choice;
}

// A bind may wait for the user's answer in a dialog of the desktop; the
// report does not.
constexpr int kPortalTrialMs = 8000;

// The ids of bindings the desktop already holds for the program, asked in a
// session of the trial's own that is closed again at once.
std::set<int> TryPortal(const std::vector<HotKeyBinding>& bindings)
{
    // Both sets and the loop are used by reference in the callbacks below. They must stay declared
    // before the portal object, so that it is destroyed first. open holds the ids still waiting
    // for an answer, taken those the desktop said yes to.
    std::set<int> taken;
    std::set<int> open;
    QEventLoop loop;
    // An id counts once: a repeated answer, or one for an id no longer waiting, finds nothing to
    // erase and is dropped. With ids 1 and 2 waiting, accepted(1) gives taken {1} and open {2};
    // refused(2) then empties open and ends the loop.
    auto settle = [&](int id, bool ok) {
        if (!open.erase(id)) return;
        if (ok) taken.insert(id);
        if (open.empty()) loop.quit();
    };
    HotKeyEvents events;
    events.accepted = [&](int id) { settle(id, true); };
    events.refused = [&](int id) { settle(id, false); };
    // No more answers are expected, so the waiting ids are given up at once instead of at the
    // deadline. Those already accepted stay in taken.
    events.unavailable = [&] {
        open.clear();
        loop.quit();
    };
    // Only asked, never bound: a bind could open the desktop's dialog or its
    // shortcut settings for a mere look.
    PortalHotKeys portal(std::move(events), PortalHotKeys::kAppId, PortalHotKeys::Missing::OnlyAsk);
    for (const HotKeyBinding& binding : bindings)
        if (portal.Register(binding)) open.insert(binding.id);
    // With no id waiting, no answer could end the loop and the whole trial time would pass for
    // nothing.
    if (open.empty()) return taken;
    // Ids still unanswered at the deadline are simply absent from the result, so the caller treats
    // them like refused ones.
    QTimer::singleShot(kPortalTrialMs, &loop, &QEventLoop::quit);
    loop.exec();
    return taken;
}

// How many configured combinations another program holds (on X11).
std::size_t ProbeTakenHotKeys(DiagnosticReport& report, const CMoodConfigSettings& settings, X11Probe& x11,
                              HotKeyWay way, const RunningProgram& running)
{
    const char* name = "hotkeys held by other programs";
    if (way != HotKeyWay::X11Grabs) {
        report.Add(name, way == HotKeyWay::Portal ? "not tried (the desktop assigns the keys)" : "not tried (no X display)");
        return 0;
    }
    // The running program's own grabs would make its combinations look as if some other program
    // held them.
    if (running.state != RunningProgram::State::None) {
        report.Add(name, "not tried (a running program holds its own hotkeys)");
        return 0;
    }
    std::vector<std::pair<unsigned, std::uint16_t>> combinations;
    std::vector<std::pair<std::uint32_t, std::int32_t>> entries;
    // A value of 0 is an entry without a key. Filtering here, before the combinations are built,
    // keeps entries, combinations and the grab results parallel, so one index serves all three.
    for (const auto& entry : settings.HotKeys())
        if (entry.second != 0) entries.push_back(entry);
    // The modifiers sit in the upper 16 bits and the key in the lower 16: 0x00030041 becomes
    // modifiers 3 and key 0x41. The cast to unsigned comes first so that the shift brings in
    // zeros.
    for (const auto& [mood, value] : entries)
        combinations.emplace_back(static_cast<unsigned>(value) >> 16, static_cast<std::uint16_t>(value & 0xFFFF));
    const std::vector<bool> grabbable = x11.TryGrabs(combinations);
    std::string taken;
    std::size_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (grabbable[i]) continue;
        ++count;
        if (!taken.empty()) taken += ", ";
        taken += FormatHotKey(entries[i].second) + " (mood " + std::to_string(entries[i].first) + ")";
    }
    if (taken.empty())
        report.Add(name, "none");
    else
        report.AddProblem(name, taken, "free them in the other program or give these moods other keys");
    // The early returns also give 0, but there it means "not tried". The caller must rule those
    // cases out before it subtracts this count.
    return count;
}

} // namespace

void ProbeDisplay(DiagnosticReport& report, X11Probe& x11, SessionBusProbe& bus)
{
    const std::string display = Env("DISPLAY");
    // Wayland is asked about first because a session with XWayland has DISPLAY set as well and
    // would otherwise be reported as x11.
    if (WaylandSession())
        report.Add("session", "wayland");
    else if (!display.empty())
        report.Add("session", "x11");
    else
        report.AddProblem("session", "none (neither DISPLAY nor WAYLAND_DISPLAY is set)", "run it in a desktop session");

    // An explicit choice in the environment wins and is reported as it stands, even without an X
    // display; only without it does DISPLAY decide.
    const std::string platform = Env("QT_QPA_PLATFORM");
    if (!platform.empty())
        report.Add("qt platform", platform + " (QT_QPA_PLATFORM)");
    else if (!display.empty())
        report.Add("qt platform", "xcb");
    else
        report.AddProblem("qt platform", "none (no X display)", "set DISPLAY; on Wayland XWayland must run");

    // Three states are told apart: no DISPLAY, a DISPLAY that cannot be reached, and a working
    // connection. The first two need different advice.
    if (display.empty())
        report.AddProblem("x display", "not set", "set DISPLAY");
    else if (!x11.Connected())
        report.AddProblem("x display", display + " (cannot connect)", "check DISPLAY and that the X server lets this user in (xhost, XAUTHORITY)");
    else
        report.Add("x display", display + " (connected)");

    // The selection query also answers false when there is no connection, so the connection is
    // tested first; otherwise "unknown" would be shown as "no".
    if (x11.Connected())
        report.Add("compositor", x11.ScreenSelectionOwned("_NET_WM_CM_S") ? "yes" : "no");
    else
        report.Add("compositor", "unknown (no X display)");
    ProbeTray(report, x11, bus);
}

void ProbeHotKeys(DiagnosticReport& report, const CMoodConfigSettings& settings, X11Probe& x11, SessionBusProbe& bus,
                  const RunningProgram& running)
{
    const BackendChoice choice = ChooseBackend(x11, bus);
    // Leaves out entries with value 0, just as ProbeTakenHotKeys does. The two counts therefore
    // cover the same entries, and held can never exceed bindings.size() in the subtraction below.
    std::vector<HotKeyBinding> bindings;
    for (const auto& [mood, value] : settings.HotKeys())
        if (value != 0)
            bindings.push_back({static_cast<int>(mood), static_cast<unsigned>(value) >> 16,
                                static_cast<std::uint16_t>(value & 0xFFFF), std::to_string(mood)});
    const std::string total = std::to_string(bindings.size());
    const bool wayland = WaylandSession();
    const char* backendLine = "hotkey backend";
    const char* inForceLine = "hotkeys in force";
    const char* focusFix = "bind holvena-pd7 --play in the desktop's shortcut settings (see README, Hotkeys on Wayland desktops)";
    // The portal is asked only when the answer would mean something: the switch is on, no running
    // program has hotkeys of its own, and there is at least one key to ask for.
    const bool tryThem = settings.HotKeysEnabled() && running.state == RunningProgram::State::None && !bindings.empty();

    // Stays empty while the backend alone does not settle the answer; the chain after the switch
    // line then fills it in.
    std::string inForce;
    switch (choice.way) {
    case HotKeyWay::None:
        report.AddProblem(backendLine, "none (no X display)", "run the program in an X11 or Wayland session with XWayland");
        inForce = "0 of " + total + " (no X display)";
        break;
    case HotKeyWay::X11Grabs:
        // On Wayland, falling back to X11 grabs is a problem to report, unless x11 was forced, in
        // which case it is the expected result.
        if (wayland && ForcedHotKeyWay() != "x11")
            report.AddProblem(backendLine,
                              "x11 grabs (no GlobalShortcuts portal: hotkeys act only while the window has the focus)",
                              focusFix);
        else
            report.Add(backendLine, "x11 grabs");
        break;
    case HotKeyWay::Portal: {
        const std::string portal = "portal (GlobalShortcuts version " + std::to_string(*choice.portalVersion) + ")";
        // Leaving here without a trial keeps inForce empty, so the later chain gives the reason
        // instead of a number.
        if (!tryThem) {
            report.Add(backendLine, portal);
            break;
        }
        const std::set<int> taken = TryPortal(bindings);
        std::vector<std::pair<unsigned, std::uint16_t>> rest;
        // What the portal does not hold is left to X11 grabs, so exactly these are tried there.
        for (const HotKeyBinding& b : bindings)
            if (!taken.count(b.id)) rest.emplace_back(b.modifiers, b.vk);
        std::size_t grabbed = 0;
        for (bool ok : x11.TryGrabs(rest)) grabbed += ok ? 1 : 0;
        // An empty rest means the portal holds them all. An empty taken means every key depends on
        // X11 grabs, and anything else is a mixture whose two shares are named.
        if (rest.empty())
            report.Add(backendLine, portal);
        else if (taken.empty())
            report.AddProblem(backendLine,
                              "x11 grabs (the desktop holds none of them through the GlobalShortcuts portal: the program "
                              "asks for them when it starts; until the desktop takes them, hotkeys act only while the "
                              "window has the focus)",
                              focusFix);
        else
            report.AddProblem(backendLine,
                              portal + " for " + std::to_string(taken.size()) + ", x11 grabs for the other " +
                                  std::to_string(rest.size()) + " (they act only while the window has the focus)",
                              focusFix);
        // Counts both ways together: of 5 bindings with 3 held by the portal and 1 of the other 2
        // grabbable, the line reads "4 of 5 (1 only while the window has the focus)".
        inForce = std::to_string(taken.size() + grabbed) + " of " + total;
        if (grabbed) inForce += " (" + std::to_string(grabbed) + " only while the window has the focus)";
        break;
    }
    }
    if (settings.HotKeysEnabled())
        report.Add("hotkeys switch", "on");
    else
        report.AddProblem("hotkeys switch", "off", "check \"热键\" in the window or run holvena-pd7 --hotkeys on");
    // Called before the chain below for two reasons: its count is needed there, and its own line
    // belongs between the switch and the keys in force.
    const std::size_t held = ProbeTakenHotKeys(report, settings, x11, choice.way, running);
    // The order of the tests matters. With the switch off or a program running, no count of
    // grabbable keys describes what is in force, so both cases come before the subtraction.
    if (!inForce.empty()) {
    } else if (!settings.HotKeysEnabled()) {
        inForce = "0 of " + total + " (the hotkeys switch is off)";
    } else if (running.state != RunningProgram::State::None) {
        inForce = "not tried (a running program holds its own hotkeys)";
    } else if (choice.way == HotKeyWay::X11Grabs) {
        // With 5 bindings and 1 held elsewhere this gives "4 of 5". The focus remark is added only
        // if at least one key is left for it to apply to.
        inForce = std::to_string(bindings.size() - held) + " of " + total;
        if (wayland && bindings.size() > held) inForce += " (all only while the window has the focus)";
    } else {
        inForce = "unknown (the desktop assigns the keys)";
    }
    report.Add(inForceLine, inForce);
}

} // namespace pd7
