// The sound output: opened and closed again, nothing played.
#include "diagnose/Probes.h"
#include "platform/ProgramFolders.h"
#include "player/AudioOutput.h"
#include "player/OutputChoice.h"
#include "settings/DeviceIdFile.h"
#include "settings/MoodConfigSettings.h"

#include <chrono>

namespace pd7 {

namespace {

// Reports which output the stored choice leads to, using the device ids read from the program
// folder to build the list of outputs.
void ProbeOutputChoice(DiagnosticReport& report, const CMoodConfigSettings& settings)
{
    const DeviceIds ids = ReadDeviceIds(ProgramFolder());
    OutputList list(ids.vendorId, ids.productId);
    const auto outputs = list.Outputs(std::chrono::seconds(2));
    const OutputPick pick = PickOutput(settings.OutputChoice(), outputs);
    // Only a chosen output that is not there counts as a problem. The stored choice is added to
    // the text so that the user sees which one to plug in; other reasons are plain information.
    if (pick.reason == OutputReason::ChosenMissing)
        report.AddProblem("sound output", DescribePick(pick) + ": " + settings.OutputChoice(),
                          "plug that output in, or choose another (holvena-pd7 --output lists them)");
    else
        report.Add("sound output", DescribePick(pick));
}

} // namespace

void ProbeSound(DiagnosticReport& report, const CMoodConfigSettings& settings)
{
    const AudioOutputProbe probe = AudioOutput::Probe();
    // Without a driver the device and buffer lines are still written as "none" and the output
    // choice is still examined, so the report has the same lines either way.
    if (probe.driver.empty()) {
        report.AddProblem("sound driver", "none (" + probe.error + ")",
                          "start the sound server (PipeWire or PulseAudio) or check SDL_AUDIODRIVER");
        report.Add("sound device", "none");
        report.Add("sound buffer", "none");
        ProbeOutputChoice(report, settings);
        return;
    }
    report.Add("sound driver", probe.driver);
    report.Add("sound device", probe.device.empty() ? std::string("default (no name given)") : probe.device);
    // A driver can be present while its output does not open; a frame count that is not positive
    // marks that case, and probe.error then says why.
    if (probe.bufferFrames > 0)
        report.Add("sound buffer", std::to_string(probe.bufferFrames) + " frames");
    else
        report.AddProblem("sound buffer", "none (cannot open the output: " + probe.error + ")",
                          "check that no other program holds the device and that the output is not muted away");
    ProbeOutputChoice(report, settings);
}

} // namespace pd7
