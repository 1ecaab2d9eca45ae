// The conversion runs as a pipeline over blocks of frames, so that memory
// stays bounded by the output (at most ten minutes of 16-bit mono, 57.6 MB)
// whatever the source: decode (libsndfile) -> mix down to mono -> resample
// to 48 kHz (libsoxr, streaming) -> dither to 16 bits -> WAVE bytes.
#include "usersounds/SoundImport.h"

#include "platform/FileDescriptor.h"
#include "usersounds/ClipWave.h"
#include "usersounds/SourceLayout.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sndfile.h>
#include <soxr.h>
#include <span>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace pd7 {

namespace {

constexpr sf_count_t kBlockFrames = 4096;
constexpr int kMaxChannels = 64;
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;

// ---- Opening -----------------------------------------------------------------

// The file as libsndfile reads it (its virtual I/O): from the first byte
// after leading tags on, and a WAVE "data" size of 0 that stands for "up to
// the end" read as the size of what follows (see SourceLayout.h).
class SourceView {
public:
    // Reads through a descriptor of its own (a duplicate of fd).
    SourceView(int fd, std::uint64_t fileSize, const SourceLayout& layout)
        : m_fd(::dup(fd)), m_begin(layout.begin), m_length(fileSize - layout.begin)
    {
        if (layout.openDataSizeAt) {
            m_patchAt = *layout.openDataSizeAt - m_begin;
            const std::uint64_t rest = m_length - (m_patchAt + 4);
            const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(rest, 0xFFFFFFFEu));
            for (int i = 0; i < 4; ++i) m_patch[i] = static_cast<std::uint8_t>(size >> (8 * i));
            m_patched = true;
        }
    }

    bool Ok() const { return m_fd.Get() >= 0; }

    static SF_VIRTUAL_IO Io()
    {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* view) { return static_cast<sf_count_t>(Of(view).m_length); };
        io.seek = [](sf_count_t offset, int whence, void* view) { return Of(view).Seek(offset, whence); };
        io.read = [](void* out, sf_count_t count, void* view) { return Of(view).Read(out, count); };
        io.write = [](const void*, sf_count_t, void*) { return sf_count_t{0}; };
        io.tell = [](void* view) { return static_cast<sf_count_t>(Of(view).m_position); };
        return io;
    }

private:
    static SourceView& Of(void* view) { return *static_cast<SourceView*>(view); }

    sf_count_t Seek(sf_count_t offset, int whence)
    {
        const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(m_position)
                                : whence == SEEK_END ? static_cast<sf_count_t>(m_length)
                                                     : 0;
        if (offset < -base) return -1;
        m_position = static_cast<std::uint64_t>(base + offset);
        return static_cast<sf_count_t>(m_position);
    }

    sf_count_t Read(void* out, sf_count_t count)
    {
        if (count <= 0 || m_position >= m_length) return 0;
        auto* bytes = static_cast<std::uint8_t*>(out);
        const std::uint64_t wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), m_length - m_position);
        std::uint64_t got = 0;
        while (got < wanted) {
            const ssize_t n = ::pread(m_fd.Get(), bytes + got, wanted - got, static_cast<off_t>(m_begin + m_position + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::uint64_t>(n);
        }
        if (m_patched)
            for (std::uint64_t i = 0; i < 4; ++i)
                if (m_patchAt + i >= m_position && m_patchAt + i < m_position + got)
                    bytes[m_patchAt + i - m_position] = m_patch[i];
        m_position += got;
        return static_cast<sf_count_t>(got);
    }

    FileDescriptor m_fd;
    std::uint64_t m_begin;
    std::uint64_t m_length;
    std::uint64_t m_position = 0;
    bool m_patched = false;
    std::uint64_t m_patchAt = 0;
    std::array<std::uint8_t, 4> m_patch{};
};

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

// A source file opened for decoding, or why it cannot be.
struct OpenedSource {
    UserSoundError error = UserSoundError::None;
    SourceLayout layout;
    std::unique_ptr<SourceView> view; // read by file: declared first, gone last
    SndFilePtr file;
    SF_INFO info{};
};

OpenedSource OpenSource(const std::string& path)
{
    OpenedSource source;
    // O_NONBLOCK: a FIFO put where a file was expected must not hang us.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) {
        source.error = UserSoundError::Unreadable;
        return source;
    }
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) {
        source.error = UserSoundError::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        source.error = UserSoundError::NotAFile;
    } else if (st.st_size == 0) {
        source.error = UserSoundError::Empty;
    }
    if (source.error != UserSoundError::None) return source;

    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    source.layout = ReadSourceLayout(fd.Get(), fileSize);
    source.view = std::make_unique<SourceView>(fd.Get(), fileSize, source.layout);
    if (!source.view->Ok()) {
        source.error = UserSoundError::Unreadable;
        return source;
    }
    SF_VIRTUAL_IO io = SourceView::Io();
    source.file.reset(sf_open_virtual(&io, SFM_READ, &source.info, source.view.get()));
    if (!source.file) {
        // libsndfile refuses some containers cut short as malformed.
        source.error = source.layout.cutShort         ? UserSoundError::Truncated
                       : sf_error(nullptr) == SF_ERR_SYSTEM ? UserSoundError::Unreadable
                                                            : UserSoundError::NotAudio;
        return source;
    }
    if (source.info.channels < 1 || source.info.channels > kMaxChannels ||
        source.info.samplerate < kMinSampleRate || source.info.samplerate > kMaxSampleRate)
        source.error = UserSoundError::NotAudio;
    return source;
}

// ---- What the header promises ------------------------------------------------

// The frame count libsndfile announces is exact for most formats (read from
// the header: WAVE, FLAC's stream info, the last Ogg page). For MP3 it is an
// estimate: from a Xing/Info/VBRI header when the encoder wrote one, else
// from the file size and the first frame's bit rate, which can be far off
// for variable bit rates (the leading ID3v2 tags are not counted: the view
// libsndfile reads starts after them). So an MP3 counts as cut short only when the
// decoder reports an error or when less than 90% of its announced length
// decodes; a shorter gap is what an estimate's error looks like, and
// refusing a good file would be worse than taking a cut one (which then
// sounds the way it is).
struct Announced {
    bool known = false;
    bool estimate = false;
    sf_count_t frames = 0;

    explicit Announced(const SF_INFO& info)
        : known(info.frames > 0 && info.frames != SF_COUNT_MAX),
          estimate((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG),
          frames(known ? info.frames : 0)
    {
    }

    bool LongerThan(sf_count_t maxFrames) const
    {
        // An estimate gets some room; the decoded count decides in the end.
        return known && (estimate ? frames / 11 * 10 : frames) > maxFrames;
    }

    bool CutShort(sf_count_t decoded) const
    {
        if (!known) return false;
        return estimate ? decoded < frames / 10 * 9 : decoded < frames;
    }
};

// ---- The pipeline ------------------------------------------------------------

using FloatSink = std::function<void(std::span<const float>)>;

// libsoxr at high quality, fed and drained block by block.
class Resampler {
public:
    Resampler(double inRate, double outRate)
    {
        if (inRate == outRate) return; // passes the samples through
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        m_soxr.reset(soxr_create(inRate, outRate, 1, &error, &io, &quality, nullptr));
        m_failed = error != nullptr || !m_soxr;
    }

    bool Failed() const { return m_failed; }

    // False when libsoxr failed.
    bool Push(std::span<const float> in, const FloatSink& sink)
    {
        if (m_failed) return false;
        if (!m_soxr) {
            sink(in);
            return true;
        }
        while (!in.empty()) {
            std::size_t used = 0;
            std::size_t made = 0;
            if (soxr_process(m_soxr.get(), in.data(), in.size(), &used, m_out.data(), m_out.size(), &made) != nullptr)
                return Fail();
            in = in.subspan(used);
            if (made) sink(std::span<const float>(m_out.data(), made));
            if (used == 0 && made == 0) return Fail();
        }
        return true;
    }

    // Drains what the filter still holds at the end of the input.
    bool Flush(const FloatSink& sink)
    {
        if (m_failed) return false;
        if (!m_soxr) return true;
        for (;;) {
            std::size_t made = 0;
            if (soxr_process(m_soxr.get(), nullptr, 0, nullptr, m_out.data(), m_out.size(), &made) != nullptr)
                return Fail();
            if (made == 0) return true;
            sink(std::span<const float>(m_out.data(), made));
        }
    }

private:
    bool Fail()
    {
        m_failed = true;
        return false;
    }

    struct SoxrDeleter {
        void operator()(soxr_t soxr) const { soxr_delete(soxr); }
    };
    std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter> m_soxr;
    std::array<float, kBlockFrames * 2> m_out{};
    bool m_failed = false;
};

// Float samples (full scale +-1) to 16 bits with triangular (TPDF) dither of
// one step either way, clamped: a peak above full scale, as resampling
// makes of a square wave, stays at the top instead of wrapping to the bottom.
// The noise source is fixed, so a file always converts to the same bytes.
class Dither16 {
public:
    void Append(std::span<const float> in, std::vector<std::int16_t>& out)
    {
        for (float sample : in) {
            if (std::isnan(sample)) sample = 0.0f;
            const double noise = Uniform() - Uniform();
            const double scaled = std::nearbyint(static_cast<double>(sample) * 32768.0 + noise);
            out.push_back(static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0)));
        }
    }

private:
    // xorshift64*: plenty for noise, and the same on every machine.
    double Uniform()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<double>((m_state * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
    }
    std::uint64_t m_state = 0x9E3779B97F4A7C15ULL;
};

// Averages the channels of interleaved frames.
void MixDown(std::span<const float> interleaved, int channels, std::vector<float>& mono)
{
    const auto frames = interleaved.size() / static_cast<std::size_t>(channels);
    mono.resize(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            sum += interleaved[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        mono[frame] = sum / static_cast<float>(channels);
    }
}

} // namespace

ImportedSound ImportSoundFile(const std::string& path)
{
    ImportedSound result;
    OpenedSource source = OpenSource(path);
    if (source.error != UserSoundError::None) {
        result.error = source.error;
        return result;
    }
    const int channels = source.info.channels;
    const int rate = source.info.samplerate;
    const Announced announced(source.info);
    const sf_count_t maxFrames = static_cast<sf_count_t>(rate) * (kMaxUserSoundMs / 1000);
    // A three-hour file is refused before a single frame is decoded.
    if (announced.LongerThan(maxFrames)) {
        result.error = UserSoundError::TooLong;
        return result;
    }
    if (source.info.frames == 0 && !source.layout.cutShort) {
        result.error = UserSoundError::Empty;
        return result;
    }

    Resampler resampler(rate, kClipSampleRate);
    if (resampler.Failed()) {
        result.error = UserSoundError::ImportFailed;
        return result;
    }
    Dither16 dither;
    std::vector<std::int16_t> samples;
    if (announced.known)
        samples.reserve(static_cast<std::size_t>(
            static_cast<double>(std::min(announced.frames, maxFrames)) * kClipSampleRate / rate + 1024));
    const FloatSink toSamples = [&](std::span<const float> block) { dither.Append(block, samples); };

    std::vector<float> interleaved(static_cast<std::size_t>(kBlockFrames * channels));
    std::vector<float> mono;
    sf_count_t decoded = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(source.file.get(), interleaved.data(), kBlockFrames);
        if (got <= 0) break;
        decoded += got;
        // The header may lie about the length; the decoded frames decide.
        if (decoded > maxFrames) {
            result.error = UserSoundError::TooLong;
            return result;
        }
        MixDown(std::span<const float>(interleaved.data(), static_cast<std::size_t>(got * channels)), channels, mono);
        if (!resampler.Push(mono, toSamples)) {
            result.error = UserSoundError::ImportFailed;
            return result;
        }
    }
    // A container cut short decodes to what it holds, often without a word
    // from libsndfile: its header decides.
    if (sf_error(source.file.get()) != SF_ERR_NO_ERROR || announced.CutShort(decoded) || source.layout.cutShort) {
        result.error = UserSoundError::Truncated;
        return result;
    }
    if (decoded == 0) {
        result.error = UserSoundError::Empty;
        return result;
    }
    if (!resampler.Flush(toSamples)) {
        result.error = UserSoundError::ImportFailed;
        return result;
    }
    result.lengthMs = static_cast<std::uint32_t>(samples.size() * 1000u / kClipSampleRate);
    result.wave = ClipWaveFile(samples);
    return result;
}

} // namespace pd7
