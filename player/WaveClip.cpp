/*
 * Reads a RIFF WAVE file by walking its chunks in order, and can cut one down to a byte limit.
 * Read checks the header, takes the format from "fmt " and returns a view of the samples at the
 * first "data" chunk, which must come after the format. CutWaveFile relies on that view lying
 * inside its input to find where the samples start, then copies the front of the file and patches
 * the two sizes.
 */
#include "player/WaveClip.h"

#include <algorithm>
#include <cstring>

namespace pd7 {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
// "RIFF", a 32-bit size and "WAVE", 4 bytes each.
constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
// Reaches to the end of bitsPerSample, the last field read: offset 14 plus 2 bytes.
constexpr std::size_t kFormatChunkMinSize = 16;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 0x10 0x27
// gives 0x2710, 10000.
std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift; as an int, a top byte of 0x80 or more would run into the
// sign bit.
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The array of 5 admits only four-letter literals with their terminator, which is not compared.
// The caller makes sure that 4 bytes can be read at p.
bool IsTag(const std::uint8_t* p, const char (&tag)[5])
{
    return std::memcmp(p, tag, 4) == 0;
}

} // namespace

const char* WaveErrorText(WaveError error)
{
    switch (error) {
    case WaveError::None: return "ok";
    case WaveError::TooShort: return "shorter than a RIFF header";
    case WaveError::NotRiffWave: return "not a RIFF WAVE file";
    case WaveError::Truncated: return "a size runs past the end of the file";
    case WaveError::NoFormat: return "no format chunk before the data chunk";
    case WaveError::BadFormat: return "malformed format chunk";
    case WaveError::NotPcm16: return "not 16-bit PCM";
    case WaveError::NoData: return "no data chunk";
    }
    return "unknown";
}

// Rounds down: 22050 frames at 44100 Hz are 500 ms. The product is taken in 64 bits because 32
// would overflow after 4294967 frames, some 89 seconds at 48 kHz. A default clip has rate 0 and
// length 0.
std::uint32_t WaveClip::LengthMs() const
{
    if (m_format.sampleRate == 0) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(FrameCount()) * 1000u / m_format.sampleRate);
}

WaveClip::Result WaveClip::Read(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kRiffHeaderSize) return {WaveError::TooShort, {}};
    const std::uint8_t* base = bytes.data();
    if (!IsTag(base, "RIFF") || !IsTag(base + 8, "WAVE")) return {WaveError::NotRiffWave, {}};

    // The RIFF size may claim less than the buffer holds (trailing bytes are
    // ignored) but never more. Sizes are compared in 64 bits so that a size
    // near 4 GiB cannot wrap past the check.
    const std::uint64_t riffEnd = static_cast<std::uint64_t>(U32(base + 4)) + kChunkHeaderSize;
    if (riffEnd > bytes.size()) return {WaveError::Truncated, {}};
    const std::size_t end = static_cast<std::size_t>(riffEnd);

    WaveFormat format;
    bool haveFormat = false;
    std::size_t pos = kRiffHeaderSize;
    // Fewer than 8 bytes left cannot hold a chunk header and end the walk. A RIFF size too small
    // for any chunk never enters it and ends as NoFormat.
    while (pos + kChunkHeaderSize <= end) {
        const std::uint8_t* chunk = base + pos;
        const std::uint64_t size = U32(chunk + 4);
        const std::size_t body = pos + kChunkHeaderSize;
        // The loop condition keeps body at or below end, so the subtraction cannot wrap.
        if (size > end - body) return {WaveError::Truncated, {}};

        if (IsTag(chunk, "fmt ")) {
            if (size < kFormatChunkMinSize) return {WaveError::BadFormat, {}};
            const std::uint8_t* f = base + body;
            if (U16(f) != kFormatPcm) return {WaveError::NotPcm16, {}};
            format.channels = U16(f + 2);
            format.sampleRate = U32(f + 4);
            format.blockAlign = U16(f + 12);
            format.bitsPerSample = U16(f + 14);
            if (format.bitsPerSample != 16) return {WaveError::NotPcm16, {}};
            // Stereo must have a blockAlign of 4. This also keeps blockAlign from being zero,
            // which the division for the "data" chunk depends on.
            if (format.channels == 0 || format.sampleRate == 0 || format.blockAlign != format.channels * 2u)
                return {WaveError::BadFormat, {}};
            haveFormat = true;
        } else if (IsTag(chunk, "data")) {
            if (!haveFormat) return {WaveError::NoFormat, {}};
            // Drops a partial frame at the end: 10 bytes at blockAlign 4 leave 8.
            const std::size_t whole = static_cast<std::size_t>(size) / format.blockAlign * format.blockAlign;
            return {WaveError::None, WaveClip(format, bytes.subspan(body, whole))};
        }
        // Chunks are word-aligned: an odd size is followed by a pad byte.
        pos = body + static_cast<std::size_t>(size) + (size & 1u);
    }
    return {haveFormat ? WaveError::NoData : WaveError::NoFormat, {}};
}

namespace {
void PutLittleEndian32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace

// With samples at offset 44, blockAlign 4 and maxBytes 51, 7 bytes are left, of which 4 are kept:
// the result has 48 bytes, RIFF size 40 and data size 4. Chunks behind the samples are left out
// even when everything would fit.
std::vector<std::uint8_t> CutWaveFile(std::span<const std::uint8_t> wave, std::size_t maxBytes)
{
    const WaveClip::Result read = WaveClip::Read(wave);
    if (!read.Ok() || read.clip.Format().blockAlign == 0) return {};
    const std::span<const std::uint8_t> data = read.clip.Data();
    const auto dataOffset = static_cast<std::size_t>(data.data() - wave.data());
    // Asks for room for one frame at least, and so keeps maxBytes - dataOffset below from
    // wrapping.
    if (dataOffset + read.clip.Format().blockAlign > maxBytes) return {};
    std::size_t keep = std::min(data.size(), maxBytes - dataOffset);
    keep -= keep % read.clip.Format().blockAlign;
    std::vector<std::uint8_t> cut(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(dataOffset + keep));
    // The RIFF size does not count the tag and the size field in front of it, 8 bytes. blockAlign
    // is even, so the cut samples need no pad byte.
    PutLittleEndian32(cut.data() + 4, static_cast<std::uint32_t>(cut.size() - 8));
    // The data size is the 4 bytes right before the first sample.
    PutLittleEndian32(cut.data() + dataOffset - 4, static_cast<std::uint32_t>(keep));
    return cut;
}

} // namespace pd7
