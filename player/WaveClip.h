#pragma once
// A RIFF WAVE file read in place: the clip keeps a view of its samples inside
// the bytes it was read from (the executable's resource memory), nothing is
// copied or decoded. Only 16-bit PCM is accepted; every chunk size is checked
// against the buffer before anything behind it is touched.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pd7 {

enum class WaveError {
    None,
    TooShort,       // smaller than a RIFF header
    NotRiffWave,    // no "RIFF" ... "WAVE" header
    Truncated,      // RIFF size or a chunk runs past the end of the buffer
    NoFormat,       // no "fmt " chunk before the "data" chunk
    BadFormat,      // "fmt " chunk too short or inconsistent
    NotPcm16,       // any encoding other than 16-bit integer PCM
    NoData,         // no "data" chunk
};

const char* WaveErrorText(WaveError error);

struct WaveFormat {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

class WaveClip {
public:
    struct Result;

    // Reads a whole RIFF WAVE file that lies in `bytes`. The clip refers to
    // `bytes`, which must outlive it.
    static Result Read(std::span<const std::uint8_t> bytes);

    WaveClip() = default;

    const WaveFormat& Format() const { return m_format; }
    // The raw little-endian sample bytes of the "data" chunk, whole frames only.
    std::span<const std::uint8_t> Data() const { return m_data; }
    std::size_t FrameCount() const { return m_format.blockAlign ? m_data.size() / m_format.blockAlign : 0; }
    std::uint32_t LengthMs() const;
    bool Empty() const { return m_data.empty(); }

    // One sample of a mono clip (frame index < FrameCount()).
    std::int16_t Sample(std::size_t frame) const
    {
        const std::uint8_t* p = m_data.data() + frame * 2;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    }

private:
    WaveClip(const WaveFormat& format, std::span<const std::uint8_t> data) : m_format(format), m_data(data) {}

    WaveFormat m_format;
    std::span<const std::uint8_t> m_data;
};

struct WaveClip::Result {
    WaveError error = WaveError::None;
    WaveClip clip;

    bool Ok() const { return error == WaveError::None; }
};

// The first bytes of a WAVE file, at most maxBytes in all, still a WAVE
// file: whole frames of its samples, with the RIFF and "data" sizes told
// the new length. Empty when the file cannot be read.
std::vector<std::uint8_t> CutWaveFile(std::span<const std::uint8_t> wave, std::size_t maxBytes);

} // namespace pd7
