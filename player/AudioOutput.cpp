#include "player/AudioOutput.h"

#include "platform/DebugOutput.h"
#include "platform/LatencyTrace.h"

#include <algorithm>
#include <cstring>

namespace pd7 {

AudioOutput::~AudioOutput()
{
    CloseDevice();
}

void AudioOutput::CloseDevice()
{
    // Closing joins SDL's audio thread, so nothing touches this object after.
    if (m_device != 0) SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_bufferFrames = 0;
    // Leaving the subsystem drops the driver's connection as well (a sound
    // server's, for one), so the next open starts from scratch.
    if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystem = false;
}

bool AudioOutput::DeviceLost() const
{
    // SDL stops a device for good when its driver reports it gone.
    return m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
}

bool AudioOutput::Open()
{
    if (DeviceLost()) {
        DebugOutput("AudioOutput: the output device went away\n");
        CloseDevice();
        Stop();
        return false;
    }
    if (m_device != 0) return true;
    if (!m_subsystem) {
        // SDL would otherwise take SIGINT and SIGTERM for a quit event that
        // nobody reads, and the program could no longer be terminated.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            DebugOutput("AudioOutput: SDL audio unavailable: %s\n", SDL_GetError());
            return false;
        }
        m_subsystem = true;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = &AudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants, and
    // the callback always fills 16-bit mono at 48 kHz.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        DebugOutput("AudioOutput: cannot open an output device: %s\n", SDL_GetError());
        // Let the next attempt start from scratch, with whatever driver is
        // usable by then.
        CloseDevice();
        return false;
    }
    m_bufferFrames = have.samples;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

AudioOutputProbe AudioOutput::Probe()
{
    AudioOutputProbe probe;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        probe.error = SDL_GetError();
        return probe;
    }
    if (const char* driver = SDL_GetCurrentAudioDriver()) probe.driver = driver;
    char* name = nullptr;
    SDL_AudioSpec defaultSpec{};
    if (SDL_GetDefaultAudioInfo(&name, &defaultSpec, 0) == 0 && name) probe.device = name;
    SDL_free(name);
    if (probe.device.empty() && SDL_GetNumAudioDevices(0) > 0)
        if (const char* first = SDL_GetAudioDeviceName(0, 0)) probe.device = first;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = [](void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<std::size_t>(len)); };
    SDL_AudioSpec have{};
    // Left paused: the callback never runs, so nothing is played.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device != 0) {
        probe.bufferFrames = have.samples;
        SDL_CloseAudioDevice(device);
    } else {
        probe.error = SDL_GetError();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return probe;
}

bool AudioOutput::Start(const WaveClip& clip)
{
    if (clip.Format().channels != 1 || clip.Format().bitsPerSample != 16) return false;
    std::lock_guard lock(m_mutex);
    m_clip = clip;
    m_position = 0;
    return true;
}

void AudioOutput::Stop()
{
    std::lock_guard lock(m_mutex);
    m_clip = WaveClip();
    m_position = 0;
}

void AudioOutput::SetVolume(int volume)
{
    std::lock_guard lock(m_mutex);
    m_volume = ClampVolume(volume);
}

std::chrono::steady_clock::time_point AudioOutput::LastClipStart() const
{
    return std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(m_lastStartNs.load(std::memory_order_acquire)));
}

void SDLCALL AudioOutput::Callback(void* self, Uint8* stream, int len)
{
    // SDL hands a byte buffer of whole 16-bit frames; it is suitably aligned.
    static_cast<AudioOutput*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                          static_cast<std::size_t>(len) / sizeof(std::int16_t));
}

void AudioOutput::Fill(std::int16_t* out, std::size_t frames)
{
    std::size_t played = 0;
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        const std::size_t left = m_clip.FrameCount() - m_position;
        played = std::min(frames, left);
        first = played > 0 && m_position == 0;
        for (std::size_t i = 0; i < played; ++i) out[i] = Scale(m_clip.Sample(m_position + i), m_volume);
        m_position += played;
    }
    std::memset(out + played, 0, (frames - played) * sizeof(std::int16_t));
    if (first) {
        MarkLatency(LatencyPoint::FirstSamples);
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        m_lastStartNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(),
                            std::memory_order_release);
        m_clipsStarted.fetch_add(1, std::memory_order_acq_rel);
    }
}

} // namespace pd7
