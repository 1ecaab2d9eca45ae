// The sound output: opened and closed again, nothing played.
#include "diagnose/Probes.h"
#include "player/AudioOutput.h"

namespace pd7 {

void ProbeSound(DiagnosticReport& report)
{
    const AudioOutputProbe probe = AudioOutput::Probe();
    if (probe.driver.empty()) {
        report.AddProblem("sound driver", "none (" + probe.error + ")",
                          "start the sound server (PipeWire or PulseAudio) or check SDL_AUDIODRIVER");
        report.Add("sound device", "none");
        report.Add("sound buffer", "none");
        return;
    }
    report.Add("sound driver", probe.driver);
    report.Add("sound device", probe.device.empty() ? std::string("default (no name given)") : probe.device);
    if (probe.bufferFrames > 0)
        report.Add("sound buffer", std::to_string(probe.bufferFrames) + " frames");
    else
        report.AddProblem("sound buffer", "none (cannot open the output: " + probe.error + ")",
                          "check that no other program holds the device and that the output is not muted away");
}

} // namespace pd7
