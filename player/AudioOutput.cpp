#include "player/AudioOutput.h"

#include "platform/DebugOutput.h"
#include "platform/LatencyTrace.h"
#include "player/SoundLibraries.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace pd7 {

namespace {

enum class SoundServer { Unreachable, HasOutput, NoOutput };

struct ServerAnswer {
    SoundServer state = SoundServer::Unreachable;
    bool pipeWire = false; // PipeWire's PulseAudio service answered
};

// A device that has not asked for samples for this long has stopped under
// us. SDL's PipeWire driver says nothing when the server goes away: its
// stream just stops calling back, where SDL's PulseAudio driver reports the
// device gone. The stream calls back every few milliseconds while it is
// open, silence or not, so a second is far beyond any stall of a busy
// machine.
constexpr std::chrono::milliseconds kSilentDeviceIsLost{1000};

// The driver the user named through SDL's own variable, if any.
std::string DriverTheUserChose()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver ? driver : "";
}

// SDL's native PipeWire connection goes to this machine's PipeWire (the one
// in the user's runtime folder). That is the server the PulseAudio client
// asked only when it reached it through a local socket, not over the
// network.
bool ServerIsOnThisMachine()
{
    const char* address = std::getenv("PULSE_SERVER");
    if (!address || !*address) return true;
    const std::string_view a(address);
    return a.starts_with("unix:") || a.starts_with("/");
}

// Asks the PulseAudio server (or PipeWire's PulseAudio service) that SDL
// would use whether it has a default output at all. SDL 2.26's PulseAudio
// driver crashes while it starts up against a server without one (it copies
// the missing default sink's name), which a server whose last sink went
// away with its card is. Bounded: a server that does not answer within the
// deadline counts as unreachable, and SDL goes on to its other drivers.
ServerAnswer AskSoundServer(const SoundLibraries& sl)
{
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
    if (!l.loop) return {};
    l.context = sl.context_new(sl.mainloop_get_api(l.loop), AudioOutput::kApplicationName);
    if (!l.context || sl.context_connect(l.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return {};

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
        return {};

    struct Answer {
        bool done = false;
        bool hasOutput = false;
        bool pipeWire = false;
    } answer;
    pa_operation* op = sl.context_get_server_info(
        l.context,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* a = static_cast<Answer*>(data);
            a->done = true;
            a->hasOutput = info && info->default_sink_name && info->default_source_name;
            // "PulseAudio (on PipeWire 1.4.2)"
            a->pipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
        },
        &answer);
    if (!op) return {};
    const bool answered = runUntil([&] { return answer.done; });
    sl.operation_unref(op);
    if (!answered) return {};
    return {answer.hasOutput ? SoundServer::HasOutput : SoundServer::NoOutput, answer.pipeWire};
}

// What a start of SDL's audio knows before it begins.
struct AudioStart {
    bool serverWithoutOutput = false;
    const char* preferredDriver = nullptr; // nullptr: SDL's own order
};

// SDL 2 reaches a PipeWire server through its PulseAudio service unless
// told otherwise. SDL's PulseAudio driver leaves the request size to the
// server, and that service then holds a request of its default 20 ms on top
// of our buffer: a mood is heard after about 29 ms, against 13 ms on
// PulseAudio itself. SDL's own PipeWire driver asks the graph for our buffer
// as its latency and is heard as soon as on PulseAudio. A driver the user
// named is left alone.
AudioStart PrepareAudioStart(const SoundLibraries& sl)
{
    const std::string chosen = DriverTheUserChose();
    if (!chosen.empty() && chosen != "pulseaudio") return {};
    const ServerAnswer server = AskSoundServer(sl);
    AudioStart start;
    start.serverWithoutOutput = server.state == SoundServer::NoOutput;
    if (chosen.empty() && server.state == SoundServer::HasOutput && server.pipeWire && ServerIsOnThisMachine())
        start.preferredDriver = "pipewire";
    return start;
}

// Starts SDL's audio on the preferred driver, or in SDL's own order when
// there is none or it does not start.
bool InitSdlAudio(const SoundLibraries& sl, const char* preferredDriver)
{
    // A hint never overrides the user's SDL_AUDIODRIVER; nullptr clears
    // what an earlier start preferred.
    sl.SetHint(SDL_HINT_AUDIODRIVER, preferredDriver);
    if (sl.InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    if (!preferredDriver) return false;
    DebugOutput("AudioOutput: SDL's %s driver did not start (%s); trying the others\n", preferredDriver,
                sl.GetError());
    sl.SetHint(SDL_HINT_AUDIODRIVER, nullptr);
    return sl.InitSubSystem(SDL_INIT_AUDIO) == 0;
}

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
    m_driver.clear();
    // Leaving the subsystem drops the driver's connection as well (a sound
    // server's, for one), so the next open starts from scratch.
    if (m_subsystem) m_libs->QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystem = false;
}

bool AudioOutput::DeviceLost() const
{
    if (m_device == 0) return false;
    // SDL stops a device for good when its driver reports it gone.
    if (m_libs->GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED) return true;
    return m_driver == "pipewire" &&
           NowNs() - m_lastCallbackNs.load(std::memory_order_acquire) >
               std::chrono::duration_cast<std::chrono::nanoseconds>(kSilentDeviceIsLost).count();
}

bool AudioOutput::Open(const std::string& sink, const SdlDeviceNames& sdlNames)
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
        const AudioStart start = PrepareAudioStart(*m_libs);
        if (start.serverWithoutOutput) {
            DebugOutput("AudioOutput: the sound server has no output device\n");
            return false;
        }
        if (!InitSdlAudio(*m_libs, start.preferredDriver)) {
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
    // The device counts as alive until it had time to call back.
    m_lastCallbackNs.store(NowNs(), std::memory_order_release);
    const char* driver = m_libs->GetCurrentAudioDriver();
    const std::string& sdlName =
        driver && std::strcmp(driver, "pipewire") == 0 ? sdlNames.pipeWire : sdlNames.pulseAudio;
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
    if (driver) m_driver = driver;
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
    // SDL's PipeWire driver gives every stream a media role ("Game" unless
    // hinted, and a hint cannot be empty); the PipeWire client library
    // applies the properties in PIPEWIRE_PROPS after SDL's, where null
    // removes one. The icon goes the same way.
    const std::string pipeWireProps =
        std::string("{ media.role = null application.icon_name = \"") + kIconName + "\" }";
    setenv("PIPEWIRE_PROPS", pipeWireProps.c_str(), 0);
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
    const AudioStart start = PrepareAudioStart(*sdl);
    if (start.serverWithoutOutput) {
        probe.error = "the sound server has no output device";
        return probe;
    }
    if (!InitSdlAudio(*sdl, start.preferredDriver)) {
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
    m_lastCallbackNs.store(NowNs(), std::memory_order_release);
    if (first) {
        MarkLatency(LatencyPoint::FirstSamples);
        m_lastStartNs.store(NowNs(), std::memory_order_release);
        m_clipsStarted.fetch_add(1, std::memory_order_acq_rel);
    }
}

} // namespace pd7
