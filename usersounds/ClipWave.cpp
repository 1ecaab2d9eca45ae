/*
 * Writes and recognises one fixed WAVE layout. ClipWaveFile builds the bytes from samples;
 * ClipWaveFrames compares a header field by field with what that function would write for a file
 * of the given size, and ClipWaveFileFrames feeds it from disk. The two sides must change
 * together, or newly written clips would no longer be recognised.
 */
#include "usersounds/ClipWave.h"

#include "platform/FileDescriptor.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace pd7 {

namespace {

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;

// The array of five is four letters and the terminator, which is not written.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    PutU16(out, static_cast<std::uint16_t>(value));
    PutU16(out, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // The top byte is widened to unsigned before its shift, because a value of 128 or more would
    // reach the sign bit of an int.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t U16At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool TagAt(std::span<const std::uint8_t> bytes, std::size_t at, const char (&tag)[5])
{
    return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

} // namespace

std::vector<std::uint8_t> ClipWaveFile(std::span<const std::int16_t> samples)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * kBlockAlign);
    std::vector<std::uint8_t> out;
    out.reserve(kClipHeaderBytes + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes. 48000 samples give 96000 data
    // bytes, so 96036 here and a file of 96044.
    PutU32(out, static_cast<std::uint32_t>(kClipHeaderBytes - 8 + dataBytes));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, kPcm);
    PutU16(out, kChannels);
    PutU32(out, kClipSampleRate);
    PutU32(out, kClipSampleRate * kBlockAlign);
    PutU16(out, kBlockAlign);
    PutU16(out, kBitsPerSample);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (const std::int16_t sample : samples) PutU16(out, static_cast<std::uint16_t>(sample));
    return out;
}

std::optional<std::uint64_t> ClipWaveFrames(std::span<const std::uint8_t> header, std::uint64_t fileSize)
{
    // Comes first so that the subtraction below cannot wrap and the fixed offsets stay inside the
    // header. The upper bound is what the 32-bit size fields can express.
    if (header.size() < kClipHeaderBytes || fileSize < kClipHeaderBytes ||
        fileSize > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    const std::uint64_t dataBytes = fileSize - kClipHeaderBytes;
    const bool canonical = TagAt(header, 0, "RIFF") && U32At(header, 4) == fileSize - 8 && TagAt(header, 8, "WAVE") &&
                           TagAt(header, 12, "fmt ") && U32At(header, 16) == 16 && U16At(header, 20) == kPcm &&
                           U16At(header, 22) == kChannels && U32At(header, 24) == kClipSampleRate &&
                           U32At(header, 28) == kClipSampleRate * kBlockAlign && U16At(header, 32) == kBlockAlign &&
                           U16At(header, 34) == kBitsPerSample && TagAt(header, 36, "data") &&
                           U32At(header, 40) == dataBytes && dataBytes % kBlockAlign == 0;
    if (!canonical) return std::nullopt;
    // A file of 96044 bytes gives 96000 / 2 = 48000 frames. A bare 44-byte header gives 0, which
    // is a value and not nullopt.
    return dataBytes / kBlockAlign;
}

std::optional<std::uint64_t> ClipWaveFileFrames(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO; the check for a regular file
    // then turns it away.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st{};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::array<std::uint8_t, kClipHeaderBytes> header{};
    if (::pread(fd.Get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) return std::nullopt;
    return ClipWaveFrames(header, static_cast<std::uint64_t>(st.st_size));
}

} // namespace pd7
