#pragma once
// The self-check's probes. Each adds its lines to the report; none writes,
// creates or removes a file, takes the single-instance lock or waits long
// for a server that is missing.
#include "diagnose/DiagnosticReport.h"
#include "settings/MoodConfigSettings.h"

#include <optional>
#include <string>

namespace pd7 {

class X11Probe;
class SessionBusProbe;

// What a running program said about itself over its control channel.
struct RunningProgram {
    enum class State { None, Answered, Silent } state = State::None;
    bool cardOpen = false;
};

// Asks the running program, if any, within a short deadline; takes no lock.
RunningProgram AskRunningProgram();

void ProbeProgram(DiagnosticReport& report);
// Reads the settings file (never writes it) into settings for the later
// probes.
void ProbeDataFolder(DiagnosticReport& report, CMoodConfigSettings& settings);
void ProbeDisplay(DiagnosticReport& report, X11Probe& x11, SessionBusProbe& bus);
void ProbeHotKeys(DiagnosticReport& report, const CMoodConfigSettings& settings, X11Probe& x11, SessionBusProbe& bus,
                  const RunningProgram& running);
// The output and where the moods would play, by the stored choice.
void ProbeSound(DiagnosticReport& report, const CMoodConfigSettings& settings);
// The user's own sounds: how many, and which clips are missing or unreadable.
void ProbeUserSounds(DiagnosticReport& report);
void ProbeCard(DiagnosticReport& report, const RunningProgram& running);

} // namespace pd7
