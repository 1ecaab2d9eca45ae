// Real files made with sox at test time, each converted and checked: the
// refusals for what cannot be a user sound, and for good files the format
// of the stored clips with the length, pitch and level of the source kept.
#include "usersounds/SoundImport.h"

#include "player/WaveClip.h"
#include "tests/usersounds/RunProgram.h"
#include "tests/usersounds/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <linux/capability.h>

namespace pd7 {
namespace {

using test::RunProgram;
using test::TempFolder;

void Sox(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{PD7_SOX, "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(argv), 0) << "sox failed for " << args.back();
}

void CopyPrefix(const std::string& from, const std::string& to, double fraction)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(static_cast<double>(bytes.size()) * fraction));
}

// libsndfile (the Debian library the converter reads with) writes what sox
// in Debian 12 cannot: Opus, RF64, W64, CAF.
bool WriteWith(const std::string& from, const std::string& to, int format)
{
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(from.c_str(), SFM_READ, &inInfo);
    if (!in) return false;
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = format;
    SNDFILE* out = sf_open(to.c_str(), SFM_WRITE, &outInfo);
    bool ok = out != nullptr;
    std::vector<float> block(4096 * static_cast<std::size_t>(inInfo.channels));
    sf_count_t got;
    while (ok && (got = sf_readf_float(in, block.data(), 4096)) > 0) ok = sf_writef_float(out, block.data(), got) == got;
    sf_close(in);
    if (out) ok = sf_close(out) == 0 && ok;
    return ok;
}

std::vector<char> BytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The MP3 at from with an ID3v2.3 tag in front that holds a title and a
// cover picture of pictureBytes, as taggers write it.
void TagMp3(const std::string& from, const std::string& to, std::size_t pictureBytes)
{
    const auto frame = [](const char* id, const std::string& body) {
        std::string out(id, 4);
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((body.size() >> shift) & 0xFF);
        return out + std::string(2, '\0') + body;
    };
    std::string picture = std::string("\0image/png\0\x03" "cover\0", 18) + "\x89PNG\r\n\x1a\n";
    std::uint32_t noise = 12345;
    while (picture.size() < pictureBytes) {
        noise = noise * 1103515245u + 12345u;
        picture += static_cast<char>(noise >> 24);
    }
    const std::string frames = frame("TIT2", std::string("\0Intro", 6)) + frame("APIC", picture);
    std::string tag = "ID3\x03";
    tag += '\0', tag += '\0';
    for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((frames.size() >> shift) & 0x7F);
    tag += frames;
    const std::vector<char> audio = BytesOf(from);
    std::vector<char> bytes(tag.begin(), tag.end());
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    WriteBytes(to, bytes);
}

// The WAVE file at from with the size of its "data" chunk set to size.
void SetWaveDataSize(const std::string& from, const std::string& to, std::uint32_t size)
{
    std::vector<char> bytes = BytesOf(from);
    const std::string_view text(bytes.data(), bytes.size());
    const auto data = text.find("data");
    ASSERT_NE(data, std::string_view::npos);
    for (int i = 0; i < 4; ++i) bytes[data + 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    WriteBytes(to, bytes);
}

class Fixtures {
public:
    Fixtures()
    {
        // Tones at 44.1 kHz stereo (both channels alike) in every format.
        Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", At("tone.wav"), "synth", "3", "sine", "1000", "vol", "0.5"});
        for (const char* format : {"flac", "ogg", "mp3"}) Sox({At("tone.wav"), At(std::string("tone.") + format)});
        // A variable bit rate MP3 carries its length in a Xing header.
        Sox({At("tone.wav"), "-C", "-4.2", At("tone-vbr.mp3")});
        Sox({"-n", "-r", "48000", "-c", "2", "-b", "16", At("tone48.wav"), "synth", "3", "sine", "1000", "vol", "0.5"});
        opusWritten = WriteWith(At("tone48.wav"), At("tone.opus"), SF_FORMAT_OGG | SF_FORMAT_OPUS);
        // The other containers libsndfile reads, whole and cut in half.
        for (const char* format : {"aiff", "au"}) Sox({At("tone.wav"), At(std::string("tone.") + format)});
        containersWritten = WriteWith(At("tone.wav"), At("tone.rf64"), SF_FORMAT_RF64 | SF_FORMAT_PCM_16) &&
                            WriteWith(At("tone.wav"), At("tone.w64"), SF_FORMAT_W64 | SF_FORMAT_PCM_16) &&
                            WriteWith(At("tone.wav"), At("tone.caf"), SF_FORMAT_CAF | SF_FORMAT_PCM_16);
        for (const char* format : {"aiff", "au", "rf64", "w64", "caf", "ogg"})
            CopyPrefix(At(std::string("tone.") + format), At(std::string("cut.") + format), 0.5);
        // A WAVE written to a pipe: the writer cannot go back to fill in the
        // sizes, and leaves what means "up to the end of the file".
        EXPECT_EQ(RunProgram({"/bin/sh", "-c",
                              std::string(PD7_SOX) + " -V1 '" + At("tone.wav") + "' -t s16 - | " + PD7_SOX +
                                  " -V1 -t s16 -r 44100 -c 2 - -t wav - | cat > '" + At("piped.wav") + "'"}),
                  0);
        SetWaveDataSize(At("tone.wav"), At("data-size-0.wav"), 0);
        SetWaveDataSize(At("tone.wav"), At("data-size-ffffffff.wav"), 0xFFFFFFFFu);
        SetWaveDataSize(At("tone.wav"), At("data-size-7ffff000.wav"), 0x7FFFF000u);
        // A short MP3, where a tag's bytes weigh most in a length estimate
        // from the file size.
        Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", At("short.wav"), "synth", "1.5", "sine", "1000", "vol", "0.5"});
        Sox({At("short.wav"), At("short.mp3")});
        for (const std::size_t picture : kPictureBytes)
            TagMp3(At("short.mp3"), At("short-" + std::to_string(picture) + ".mp3"), picture);
        TagMp3(At("tone.mp3"), At("tone-cover.mp3"), 1u << 20);
        // Left channel only: the mono mix is the channels' average.
        Sox({At("tone.wav"), At("left-only.wav"), "remix", "1", "0"});
        Sox({"-n", "-r", "44100", "-c", "2", At("twenty.wav"), "synth", "20", "sine", "440", "vol", "0.5"});
        // Small files at 8 kHz mono around the ten-minute limit.
        Sox({"-n", "-r", "8000", "-c", "1", At("ten-minutes.wav"), "synth", "600", "sine", "300", "vol", "0.3"});
        Sox({"-n", "-r", "8000", "-c", "1", At("just-over.wav"), "synth", "600.01", "sine", "300", "vol", "0.3"});
        Sox({"-n", "-r", "8000", "-c", "1", At("eleven.wav"), "synth", "660", "sine", "300", "vol", "0.3"});
        Sox({At("eleven.wav"), At("eleven.flac")});
        Sox({At("eleven.wav"), At("eleven.ogg")});
        // Without its last pages an Ogg stream announces no length at all:
        // only the decoded frames can tell that it is too long.
        CopyPrefix(At("eleven.ogg"), At("eleven-no-end.ogg"), 0.96);
        // Cut right after its header, the FLAC still announces eleven
        // minutes: refused for that before decoding (else it were Truncated).
        CopyPrefix(At("eleven.flac"), At("eleven-header.flac"), 0.05);
        CopyPrefix(At("tone.wav"), At("cut.wav"), 0.5);
        CopyPrefix(At("tone.flac"), At("cut.flac"), 0.5);
        CopyPrefix(At("tone.mp3"), At("cut.mp3"), 0.5);
        CopyPrefix(At("tone-vbr.mp3"), At("cut-vbr.mp3"), 0.5);
        // sox's own square is band-limited; this one jumps between the two
        // extremes of 16 bits, in phase on both channels.
        std::ofstream square(At("square.raw"), std::ios::binary);
        for (int frame = 0; frame < 44100; ++frame) {
            const std::int16_t value = (frame / 50) % 2 ? -32768 : 32767;
            for (int channel = 0; channel < 2; ++channel)
                square.write(reinterpret_cast<const char*>(&value), sizeof value);
        }
        square.close();
        Sox({"-D", "-t", "s16", "-r", "44100", "-c", "2", At("square.raw"), At("square.wav")});
        std::ofstream(At("text.mp3")) << "This is not a sound.\n";
        std::ofstream(At("empty.wav"));
        std::filesystem::create_directory(At("folder.wav"));
        ::mkfifo(At("fifo.wav").c_str(), 0600);
        Sox({"-n", "-r", "44100", "-c", "1", "-b", "16", At("no-frames.wav"), "trim", "0", "0"});
    }

    std::string At(const std::string& name) const { return folder / name; }

    static constexpr std::size_t kPictureBytes[] = {2048, 4096, 65536, 1u << 20};

    TempFolder folder;
    bool opusWritten = false;
    bool containersWritten = false;
};

class SoundImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fixtures = new Fixtures; }
    static void TearDownTestSuite()
    {
        delete s_fixtures;
        s_fixtures = nullptr;
    }
    static std::string At(const std::string& name) { return s_fixtures->At(name); }
    static Fixtures* s_fixtures;
};
Fixtures* SoundImportTest::s_fixtures = nullptr;

// ---- Refusals ------------------------------------------------------------------

std::size_t OpenDescriptors()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

struct RefusedCase {
    const char* file;
    UserSoundError error;
};

TEST_F(SoundImportTest, RefusesWhatIsNoUsableSound)
{
    const RefusedCase cases[] = {
        {"missing.wav", UserSoundError::Unreadable},
        {"folder.wav", UserSoundError::NotAFile},
        {"fifo.wav", UserSoundError::NotAFile},
        {"empty.wav", UserSoundError::Empty},
        {"no-frames.wav", UserSoundError::Empty},
        {"text.mp3", UserSoundError::NotAudio},
        {"cut.wav", UserSoundError::Truncated},
        {"cut.flac", UserSoundError::Truncated},
        {"cut-vbr.mp3", UserSoundError::Truncated},
        {"just-over.wav", UserSoundError::TooLong},
        {"eleven.wav", UserSoundError::TooLong},
        {"eleven.flac", UserSoundError::TooLong},
        {"eleven-header.flac", UserSoundError::TooLong},
        {"eleven-no-end.ogg", UserSoundError::TooLong},
        {"cut.aiff", UserSoundError::Truncated},
        {"cut.au", UserSoundError::Truncated},
        {"cut.rf64", UserSoundError::Truncated},
        {"cut.w64", UserSoundError::Truncated},
        {"cut.caf", UserSoundError::Truncated},
        {"cut.ogg", UserSoundError::Truncated},
    };
    ASSERT_TRUE(s_fixtures->containersWritten) << "libsndfile could not write the RF64, W64 or CAF fixtures";
    const std::size_t descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        const ImportedSound sound = ImportSoundFile(At(c.file));
        EXPECT_EQ(UserSoundErrorToken(sound.error), UserSoundErrorToken(c.error)) << c.file;
        EXPECT_TRUE(sound.wave.empty()) << c.file;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a refusal left a file open";
}

TEST_F(SoundImportTest, RefusesAFileItCannotRead)
{
    const std::string path = At("unreadable.wav");
    std::filesystem::copy_file(At("tone.wav"), path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0);
    // Root reads any file: the import runs in a child that has given up the
    // capabilities that let it (the folders stay its own, so only the file's
    // mode stands in the way).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0) ::_exit(100);
        const std::uint32_t dac = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective &= ~dac;
        data[0].permitted &= ~dac;
        data[0].inheritable &= ~dac;
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(101);
        const int probe = ::open(path.c_str(), O_RDONLY);
        if (probe >= 0) ::_exit(102); // the file is still readable: the test would prove nothing
        ::_exit(ImportSoundFile(path).error == UserSoundError::Unreadable ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another refusal than 'unreadable'; 100-102: the child could not "
                                         "give up reading every file";
}

// ---- Good files ----------------------------------------------------------------

struct Analysis {
    WaveFormat format;
    std::uint32_t lengthMs = 0;
    std::vector<std::int16_t> samples;
};

Analysis Analyse(const ImportedSound& sound)
{
    Analysis analysis;
    const auto read = WaveClip::Read(sound.wave);
    EXPECT_TRUE(read.Ok()) << WaveErrorText(read.error);
    if (!read.Ok()) return analysis;
    analysis.format = read.clip.Format();
    analysis.lengthMs = read.clip.LengthMs();
    for (std::size_t i = 0; i < read.clip.FrameCount(); ++i) analysis.samples.push_back(read.clip.Sample(i));
    return analysis;
}

// Over the middle half, away from the codecs' ramps at both ends.
double RmsDecibels(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    const std::size_t begin = samples.size() / 4, end = samples.size() * 3 / 4;
    for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
    return 10 * std::log10(sum / double(end - begin) / (32768.0 * 32768.0));
}

double FrequencyHz(const std::vector<std::int16_t>& samples)
{
    const std::size_t begin = samples.size() / 4, end = samples.size() * 3 / 4;
    std::size_t crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return crossings / 2.0 / (double(end - begin) / 48000.0);
}

struct GoodCase {
    const char* file;
    std::uint32_t lengthMs;
    std::uint32_t lengthSlackMs; // lossy codecs add the encoder's padding
    double frequencyHz;
    double peak; // of the mono mix, full scale 1
};

TEST_F(SoundImportTest, ConvertsToMono48kHz16BitKeepingLengthPitchAndLevel)
{
    const GoodCase cases[] = {
        {"tone.wav", 3000, 2, 1000, 0.5},
        {"tone.flac", 3000, 2, 1000, 0.5},
        {"tone.ogg", 3000, 2, 1000, 0.5},
        {"tone.mp3", 3000, 60, 1000, 0.5},
        {"tone-vbr.mp3", 3000, 2, 1000, 0.5},
        {"tone.opus", 3000, 30, 1000, 0.5},
        {"left-only.wav", 3000, 2, 1000, 0.25},
        {"twenty.wav", 20000, 2, 440, 0.5},
        {"ten-minutes.wav", 600000, 2, 300, 0.3},
        // Without a Xing header an MP3's length is an estimate from its
        // size, so a cut one is taken for what it holds (see SoundImport.cpp).
        {"cut.mp3", 1500, 100, 1000, 0.5},
        {"tone-cover.mp3", 3000, 60, 1000, 0.5},
        {"short-4096.mp3", 1500, 60, 1000, 0.5},
        {"tone.aiff", 3000, 2, 1000, 0.5},
        {"tone.au", 3000, 2, 1000, 0.5},
        {"tone.rf64", 3000, 2, 1000, 0.5},
        {"tone.w64", 3000, 2, 1000, 0.5},
        {"tone.caf", 3000, 2, 1000, 0.5},
        {"piped.wav", 3000, 2, 1000, 0.5},
        {"data-size-0.wav", 3000, 2, 1000, 0.5},
        {"data-size-ffffffff.wav", 3000, 2, 1000, 0.5},
        {"data-size-7ffff000.wav", 3000, 2, 1000, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (std::string(c.file) == "tone.opus" && !s_fixtures->opusWritten) {
            ADD_FAILURE() << "libsndfile could not write the Opus fixture";
            continue;
        }
        const ImportedSound sound = ImportSoundFile(At(c.file));
        ASSERT_EQ(UserSoundErrorToken(sound.error), "none");
        const Analysis analysis = Analyse(sound);
        EXPECT_EQ(analysis.format.channels, 1);
        EXPECT_EQ(analysis.format.sampleRate, 48000u);
        EXPECT_EQ(analysis.format.bitsPerSample, 16);
        EXPECT_EQ(sound.wave.size(), 44 + analysis.samples.size() * 2) << "not the canonical 44-byte header";
        EXPECT_EQ(sound.lengthMs, analysis.lengthMs);
        EXPECT_NEAR(sound.lengthMs, c.lengthMs, c.lengthSlackMs);
        EXPECT_NEAR(FrequencyHz(analysis.samples), c.frequencyHz, c.frequencyHz * 0.01);
        const double expectedDb = 20 * std::log10(c.peak / std::sqrt(2.0));
        EXPECT_NEAR(RmsDecibels(analysis.samples), expectedDb, 1.0);
    }
}

// Tags and cover art are not sound: the same MP3 with a tag in front
// converts to the same bytes as without.
TEST_F(SoundImportTest, ATaggedMp3ConvertsLikeTheSameMp3Without)
{
    const ImportedSound bare = ImportSoundFile(At("short.mp3"));
    ASSERT_EQ(UserSoundErrorToken(bare.error), "none");
    for (const std::size_t picture : Fixtures::kPictureBytes) {
        const std::string file = "short-" + std::to_string(picture) + ".mp3";
        ASSERT_EQ(BytesOf(At(file)).size(), BytesOf(At("short.mp3")).size() + picture + 36) << file;
        const ImportedSound tagged = ImportSoundFile(At(file));
        EXPECT_EQ(UserSoundErrorToken(tagged.error), "none") << file;
        EXPECT_EQ(tagged.lengthMs, bare.lengthMs) << file;
        EXPECT_TRUE(tagged.wave == bare.wave) << file;
    }
}

TEST_F(SoundImportTest, SameFileSameBytes)
{
    EXPECT_EQ(ImportSoundFile(At("tone.flac")).wave, ImportSoundFile(At("tone.flac")).wave);
}

// A full-scale square wave overshoots full scale once resampled (Gibbs):
// the peaks must stay at the top and bottom, not wrap to the other side.
TEST_F(SoundImportTest, FullScaleSquareIsClampedNotWrapped)
{
    SF_INFO info{};
    SNDFILE* source = sf_open(At("square.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(source, nullptr);
    std::vector<short> frames(static_cast<std::size_t>(info.frames * info.channels));
    ASSERT_EQ(sf_readf_short(source, frames.data(), info.frames), info.frames);
    sf_close(source);
    std::vector<short> left;
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        ASSERT_EQ(frames[i], frames[i + 1]) << "channels not in phase";
        left.push_back(frames[i]);
    }
    ASSERT_EQ(*std::max_element(left.begin(), left.end()), 32767) << "the fixture is not full scale";
    ASSERT_EQ(*std::min_element(left.begin(), left.end()), -32768) << "the fixture is not full scale";

    const Analysis out = Analyse(ImportSoundFile(At("square.wav")));
    ASSERT_FALSE(out.samples.empty());
    EXPECT_EQ(*std::max_element(out.samples.begin(), out.samples.end()), 32767);
    EXPECT_EQ(*std::min_element(out.samples.begin(), out.samples.end()), -32768);
    // Every sample a few samples away from an edge of the source has the
    // source's sign there and nearly full scale.
    const double ratio = 44100.0 / 48000.0;
    const long guard = 4;
    std::size_t checked = 0;
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        const long centre = std::lround(double(i) * ratio);
        const long from = centre - guard, to = centre + guard;
        if (from < 0 || to >= long(left.size())) continue;
        bool edge = false;
        for (long j = from + 1; j <= to; ++j) edge = edge || (left[j] < 0) != (left[j - 1] < 0);
        if (edge) continue;
        ++checked;
        const bool high = left[centre] > 0;
        ASSERT_EQ(out.samples[i] > 0, high) << "sample " << i << " = " << out.samples[i] << " wrapped around";
        ASSERT_GT(std::abs(int(out.samples[i])), 29000) << "sample " << i;
    }
    EXPECT_GT(checked, out.samples.size() / 2);
}

} // namespace
} // namespace pd7
