/*
 * Checks a WAVE file's format, keeps it as the open stream and starts it on the audio output;
 * OpenStream must succeed before Play can.
 */
#include "player/MoodPlayer.h"

#include "platform/DebugOutput.h"

namespace pd7 {

bool MoodPlayer::OpenStream(std::span<const std::uint8_t> bytes)
{
    // Done before the checks, so refused bytes leave silence and no open stream, and the output
    // has let go of the old clip by then.
    Stop();
    Close();
    WaveClip::Result read = WaveClip::Read(bytes);
    if (!read.Ok()) {
        DebugOutput("MoodPlayer: clip refused: %s\n", WaveErrorText(read.error));
        return false;
    }
    const WaveFormat& f = read.clip.Format();
    if (f.channels != 1 || f.sampleRate != AudioOutput::kSampleRate) {
        DebugOutput("MoodPlayer: clip refused: %u channels at %u Hz\n", f.channels, f.sampleRate);
        return false;
    }
    m_clip = read.clip;
    m_open = true;
    return true;
}

bool MoodPlayer::Play(const std::string& sink, const SdlDeviceNames& sdlNames)
{
    if (!m_open || !m_output.Open(sink, sdlNames)) return false;
    return m_output.Start(m_clip);
}

void MoodPlayer::Stop()
{
    m_output.Stop();
}

void MoodPlayer::Close()
{
    m_clip = WaveClip();
    m_open = false;
}

} // namespace pd7
