#pragma once
// The player object behind the mood player: one in-memory WAVE stream at a
// time, a per-player volume, play, stop, close and the stream's length.
// Opening a stream stops and closes the one before, so a clip that plays is
// cut off by the next.
#include "player/AudioOutput.h"
#include "player/WaveClip.h"

#include <cstdint>
#include <span>
#include <string>

namespace pd7 {

class MoodPlayer {
public:
    // Reads a RIFF WAVE file in place; false if it is not 16-bit PCM mono at
    // the output's rate. The bytes must outlive the stream.
    bool OpenStream(std::span<const std::uint8_t> bytes);
    // Length of the open stream in milliseconds (0 with none).
    std::uint32_t LengthMs() const { return m_open ? m_clip.LengthMs() : 0; }
    // Starts the open stream from its beginning on the output device, which
    // is opened on first use. Returns at once; false without a device or a
    // stream.
    bool Play() { return Play({}, {}); }
    // The same on one output of the sound server (AudioOutput::Open).
    bool Play(const std::string& sink, const SdlDeviceNames& sdlNames);
    void Stop();
    void Close();
    // 0-100 (values outside are clamped); reaches a clip that plays.
    void SetVolume(int volume) { m_output.SetVolume(volume); }

    const AudioOutput& Output() const { return m_output; }

private:
    AudioOutput m_output;
    WaveClip m_clip;
    bool m_open = false;
};

} // namespace pd7
