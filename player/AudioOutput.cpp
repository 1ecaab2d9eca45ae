#include "player/AudioOutput.h"

#include "platform/DebugOutput.h"
#include "platform/LatencyTrace.h"
#include "player/SoundLibraries.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pd7 {

namespace {

enum class SoundServer { Unreachable, HasOutput, NoOutput };

// Asks the PulseAudio server (or PipeWire's PulseAudio service) that SDL
// would use whether it has a default output at all. SDL 2.26's PulseAudio
// driver crashes while it starts up against a server without one (it copies
// the missing default sink's name), which a server whose last sink went
// away with its card is. Bounded: a server that does not answer within the
// deadline counts as unreachable, and SDL goes on to its other drivers.
SoundServer AskSoundServer(const SoundLibraries& sl)
{
    if (const char* driver = sl.GetHint(SDL_HINT_AUDIODRIVER); driver && *driver &&
                                                                 std::strcmp(driver, "pulseaudio") != 0)
        return SoundServer::Unreachable;
    struct Loop {
        const SoundLibraries& sl;
        pa_mainloop* loop = sl.mainloop_new();
        pa_context* context = nullptr;
        ~Loop()
        {
            if (context) {
                sl.context_disconnect(context);
                sl.context_unref(context);
            }
            if (loop) sl.mainloop_free(loop);
        }
    } l{sl};
    if (!l.loop) return SoundServer::Unreachable;
    l.context = sl.context_new(sl.mainloop_get_api(l.loop), AudioOutput::kApplicationName);
    if (!l.context || sl.context_connect(l.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return SoundServer::Unreachable;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const auto runUntil = [&](const auto& done) {
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || sl.mainloop_prepare(l.loop, static_cast<int>(left.count())) < 0 ||
                sl.mainloop_poll(l.loop) < 0 || sl.mainloop_dispatch(l.loop) < 0)
                return false;
        }
        return true;
    };
    const auto state = [&] { return sl.context_get_state(l.context); };
    if (!runUntil([&] { return state() == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state()); }) ||
        state() != PA_CONTEXT_READY)
        return SoundServer::Unreachable;

    struct Answer {
        bool done = false;
        bool hasOutput = false;
    } answer;
    pa_operation* op = sl.context_get_server_info(
        l.context,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* a = static_cast<Answer*>(data);
            a->done = true;
            a->hasOutput = info && info->default_sink_name && info->default_source_name;
        },
        &answer);
    if (!op) return SoundServer::Unreachable;
    const bool answered = runUntil([&] { return answer.done; });
    sl.operation_unref(op);
    if (!answered) return SoundServer::Unreachable;
    return answer.hasOutput ? SoundServer::HasOutput : SoundServer::NoOutput;
}

} // namespace

AudioOutput::~AudioOutput()
{
    CloseDevice();
}

void AudioOutput::CloseDevice()
{
    // Closing joins SDL's audio thread, so nothing touches this object after.
    if (m_device != 0) m_libs->CloseAudioDevice(m_device);
    m_device = 0;
    m_bufferFrames = 0;
    m_sink.clear();
    // Leaving the subsystem drops the driver's connection as well (a sound
    // server's, for one), so the next open starts from scratch.
    if (m_subsystem) m_libs->QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystem = false;
}

bool AudioOutput::DeviceLost() const
{
    // SDL stops a device for good when its driver reports it gone.
    return m_device != 0 && m_libs->GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
}

bool AudioOutput::Open(const std::string& sink, const std::string& sdlName)
{
    if (m_device != 0 && sink != m_sink) {
        // Leaving the subsystem makes SDL list the outputs afresh on the
        // next open, so that the name asked for is the one SDL knows now.
        DebugOutput("AudioOutput: moving to output '%s'\n", sink.empty() ? "(default)" : sink.c_str());
        CloseDevice();
    }
    if (DeviceLost()) {
        // The output that is there now (the same one back again, or another)
        // is opened at once below: only when none can be opened is this play
        // reported as failed.
        DebugOutput("AudioOutput: the output device went away; opening the one there is now\n");
        CloseDevice();
        Stop();
    }
    if (m_device != 0) return true;
    if (!m_libs && !(m_libs = SoundLibraries::Get())) {
        DebugOutput("AudioOutput: SDL2 or the PulseAudio client library is missing\n");
        return false;
    }
    if (!m_subsystem) {
        // SDL would otherwise take SIGINT and SIGTERM for a quit event that
        // nobody reads, and the program could no longer be terminated.
        m_libs->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        NameTheStream();
        if (AskSoundServer(*m_libs) == SoundServer::NoOutput) {
            DebugOutput("AudioOutput: the sound server has no output device\n");
            return false;
        }
        if (m_libs->InitSubSystem(SDL_INIT_AUDIO) != 0) {
            DebugOutput("AudioOutput: SDL audio unavailable: %s\n", m_libs->GetError());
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
    // the callback always fills 16-bit mono at 48 kHz. No device name: the
    // stream goes to the sound server's default output and follows it when
    // the user picks another one.
    // A named output: SDL opens the sink it listed under that name, and the
    // stream stays there.
    m_sink.clear();
    if (!sdlName.empty()) {
        m_device = m_libs->OpenAudioDevice(sdlName.c_str(), 0, &want, &have, 0);
        if (m_device != 0) m_sink = sink;
        else DebugOutput("AudioOutput: cannot open '%s': %s\n", sdlName.c_str(), m_libs->GetError());
    }
    if (m_device == 0) m_device = m_libs->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        DebugOutput("AudioOutput: cannot open an output device: %s\n", m_libs->GetError());
        // Let the next attempt start from scratch, with whatever driver is
        // usable by then.
        CloseDevice();
        return false;
    }
    m_bufferFrames = have.samples;
    m_libs->PauseAudioDevice(m_device, 0);
    return true;
}

void AudioOutput::NameTheStream() const
{
    // What the desktop's volume mixer shows for our stream, and what the
    // sound server files the user's volume and output choice for it under.
    m_libs->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kApplicationName);
    m_libs->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kStreamName);
    // No media role: PulseAudio and PipeWire's session manager file the
    // remembered volume and output under the role when a stream has one,
    // shared with every other program of that role, and under the
    // application name otherwise. SDL's PulseAudio driver sets none.
    // SDL has no hint for the icon; the PulseAudio client library (also the
    // one that talks to PipeWire's PulseAudio service) adds properties named
    // in the environment to the program's streams. A value the user set
    // stays. This runs on the main thread before SDL's threads exist.
    setenv("PULSE_PROP_application.icon_name", kIconName, 0);
}

AudioOutputProbe AudioOutput::Probe()
{
    AudioOutputProbe probe;
    const SoundLibraries* sdl = SoundLibraries::Get();
    if (!sdl) {
        probe.error = "SDL2 or the PulseAudio client library is missing";
        return probe;
    }
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        probe.error = sdl->GetError();
        return probe;
    }
    if (const char* driver = sdl->GetCurrentAudioDriver()) probe.driver = driver;
    char* name = nullptr;
    SDL_AudioSpec defaultSpec{};
    if (sdl->GetDefaultAudioInfo(&name, &defaultSpec, 0) == 0 && name) probe.device = name;
    sdl->Free(name);
    if (probe.device.empty() && sdl->GetNumAudioDevices(0) > 0)
        if (const char* first = sdl->GetAudioDeviceName(0, 0)) probe.device = first;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = [](void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<std::size_t>(len)); };
    SDL_AudioSpec have{};
    // Left paused: the callback never runs, so nothing is played.
    SDL_AudioDeviceID device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device != 0) {
        probe.bufferFrames = have.samples;
        sdl->CloseAudioDevice(device);
    } else {
        probe.error = sdl->GetError();
    }
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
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
