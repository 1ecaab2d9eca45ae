#pragma once
// The program's one sound output: an SDL2 audio device opened on first use
// and kept open for the rest of the run, whose callback thread plays the
// current clip at the current volume. Starting a clip replaces the one that
// plays; stopping silences it before the next buffer.
//
// Only SDL's audio subsystem is used. The device runs from the moment it is
// opened (silence when nothing plays), so a new clip waits for at most one
// buffer of 512 frames (10.7 ms) before it is heard.
#include "player/OutputList.h"
#include "player/WaveClip.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace pd7 {

struct SoundLibraries;

// What a trial open of the default output gave.
struct AudioOutputProbe {
    std::string driver;  // SDL's audio driver, empty when none starts
    std::string device;  // the default output's name, when the driver names it
    int bufferFrames = 0; // frames per callback obtained; 0 when no open
    std::string error;   // SDL's reason when something failed
};

class AudioOutput {
public:
    // Opens the default output as Open does and closes it at once, without
    // playing anything.
    static AudioOutputProbe Probe();

    static constexpr int kSampleRate = 48000;
    static constexpr int kBufferFrames = 512;
    // How the sound server and the desktop's volume mixer know our stream.
    static constexpr const char* kApplicationName = "HOLVENA PD7";
    static constexpr const char* kIconName = "holvena-pd7";
    static constexpr const char* kStreamName = "Sound effects";

    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device if it is not open yet. False when SDL has no usable
    // output; a later call tries again. A device that went away since it was
    // opened (unplugged, sound server gone) is closed and the output there is
    // now opened in its place: false only when there is none.
    bool Open() { return Open({}, {}); }
    // The same on one output of the sound server: `sink` is its server name
    // and `sdlNames` what SDL's drivers list it as; empty ones mean the
    // default output. A device open on another output is closed first; an
    // output that cannot be opened by name gives the default one.
    bool Open(const std::string& sink, const SdlDeviceNames& sdlNames);
    bool IsOpen() const { return m_device != 0; }
    // The server name of the output the device was opened on; empty for
    // the default output (which the stream follows when the user changes it).
    const std::string& Sink() const { return m_sink; }
    // True once the open device has stopped for good under us.
    bool DeviceLost() const;
    // Frames per callback that the device was opened with (0 before).
    int BufferFrames() const { return m_bufferFrames; }
    // SDL's driver of the open device ("pulseaudio", "pipewire", ...);
    // empty while none is open.
    const std::string& Driver() const { return m_driver; }

    // Plays a mono clip from its first frame, replacing whatever plays.
    // The clip's bytes must stay valid until another clip replaces it or
    // Stop returns.
    bool Start(const WaveClip& clip);
    void Stop();
    // 0-100; values above act as 100, negative ones as 0.
    void SetVolume(int volume);

    // Linear gain applied to every sample at a volume of 0-100.
    static std::int16_t Scale(std::int16_t sample, int volume)
    {
        return static_cast<std::int16_t>(sample * volume / 100);
    }
    static int ClampVolume(int volume) { return volume < 0 ? 0 : volume > 100 ? 100 : volume; }

    // How many clips have had their first samples handed to the device, and
    // when the last one was: for tests and latency measurements.
    std::uint64_t ClipsStarted() const { return m_clipsStarted.load(std::memory_order_acquire); }
    std::chrono::steady_clock::time_point LastClipStart() const;

private:
    void CloseDevice();
    void NameTheStream() const;
    static void SDLCALL Callback(void* self, Uint8* stream, int len);
    void Fill(std::int16_t* out, std::size_t frames);

    // Shared with the callback thread; guarded by m_mutex. The callback holds
    // the lock only while it copies one buffer (512 samples, no calls out).
    std::mutex m_mutex;
    WaveClip m_clip;
    std::size_t m_position = 0;
    int m_volume = 100;

    std::atomic<std::uint64_t> m_clipsStarted{0};
    std::atomic<std::int64_t> m_lastStartNs{0};
    // When SDL last asked for samples; how a driver's silent loss is seen.
    std::atomic<std::int64_t> m_lastCallbackNs{0};

    const SoundLibraries* m_libs = nullptr;
    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
    int m_bufferFrames = 0;
    std::string m_sink;
    std::string m_driver;
};

} // namespace pd7
