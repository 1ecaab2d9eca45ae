/*
 * Checks the WAVE reader, and the cutter that shortens a file, on bytes put together by WaveBytes.
 * Files are read either directly or through ReadExact, which also checks that a refused file
 * leaves an empty clip. A clip points into the bytes it was read from, so these must live as long
 * as it is used. Broken files form a table with the error each must give, and a cut file is read
 * back and compared with its source.
 */
#include "player/WaveClip.h"

#include "WaveBytes.h"

#include <gtest/gtest.h>

#include <memory>

namespace pd7 {
namespace {

using test::WaveBytes;

// The reader gets an exact-size heap copy, so that any read past the end is
// caught by the address sanitizer; the copy lives as long as the clip.
struct ExactRead {
    std::unique_ptr<std::uint8_t[]> bytes;
    WaveClip::Result result;

    bool Ok() const { return result.Ok(); }
};

ExactRead ReadExact(const std::vector<std::uint8_t>& bytes)
{
    ExactRead r{std::make_unique<std::uint8_t[]>(bytes.size() ? bytes.size() : 1), {}};
    std::copy(bytes.begin(), bytes.end(), r.bytes.get());
    r.result = WaveClip::Read({r.bytes.get(), bytes.size()});
    EXPECT_TRUE(r.Ok() || r.result.clip.Empty());
    // Returning moves the pointer and leaves the heap block in place, so the clip's view of it
    // stays good.
    return r;
}

std::vector<std::uint8_t> Valid(std::uint32_t samples = 100)
{
    // Riff(0) only holds the place; Seal writes the size once the chunks are there. For 100
    // samples that makes 244 bytes and a RIFF size of 236.
    return WaveBytes().Riff(0).Fmt().Data(samples).Seal().Take();
}

TEST(WaveClip, ReadsTheSamplesInPlace)
{
    const auto bytes = Valid(100);
    const auto r = WaveClip::Read(bytes);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.clip.Format().channels, 1);
    EXPECT_EQ(r.clip.Format().sampleRate, 48000u);
    EXPECT_EQ(r.clip.FrameCount(), 100u);
    // 44 is 12 bytes of RIFF header, 24 of format chunk and 8 of data header; equal pointers show
    // that nothing was copied.
    EXPECT_EQ(r.clip.Data().data(), bytes.data() + 44);
    EXPECT_EQ(r.clip.Sample(0), 1);
    EXPECT_EQ(r.clip.Sample(99), 100);
    EXPECT_EQ(r.clip.LengthMs(), 2u); // 100 frames at 48 kHz
}

TEST(WaveClip, LengthIsTheDataInMilliseconds)
{
    EXPECT_EQ(WaveClip::Read(Valid(48000)).clip.LengthMs(), 1000u);
    // 72047 frames last 1500.98 ms, so the length is rounded down, not to the nearest.
    EXPECT_EQ(WaveClip::Read(Valid(72047)).clip.LengthMs(), 1500u);
}

TEST(WaveClip, SkipsChunksItDoesNotKnowIncludingPadBytes)
{
    // A reader that skipped just the three bytes of JUNK would look for the next tag one byte
    // early, at the pad. The format size of 18 adds two bytes that have to be stepped over as
    // well.
    const auto bytes = WaveBytes()
                           .Riff(0)
                           .Tag("JUNK").U32(3).Bytes(3, 0xAA).Bytes(1) // odd size + pad
                           .Fmt(1, 1, 48000, 16, 18)                  // extended format chunk
                           .Tag("fact").U32(4).U32(7)
                           .Data(10, -5)
                           .Tag("LIST").U32(4).Tag("INFO")
                           .Seal()
                           .Take();
    const auto r = ReadExact(bytes);
    ASSERT_TRUE(r.Ok()) << WaveErrorText(r.result.error);
    EXPECT_EQ(r.result.clip.FrameCount(), 10u);
    EXPECT_EQ(r.result.clip.Sample(0), -5);
}

TEST(WaveClip, IgnoresBytesAfterTheRiffSize)
{
    auto bytes = Valid(10);
    bytes.insert(bytes.end(), 7, 0xFF);
    EXPECT_TRUE(ReadExact(bytes).Ok());
}

TEST(WaveClip, DropsAHalfFrameAtTheEndOfTheData)
{
    // Five bytes are two 16-bit frames and one byte left over; the sixth is the pad, outside the
    // chunk's size.
    const auto bytes = WaveBytes().Riff(0).Fmt().Tag("data").U32(5).Bytes(5, 1).Bytes(1).Seal().Take();
    const auto r = ReadExact(bytes);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.result.clip.FrameCount(), 2u);
}

TEST(WaveClip, EveryTruncationIsRefused)
{
    const auto whole = Valid(20);
    // The whole file is 84 bytes, so lengths 0 to 83 are tried. The RIFF size still tells of the
    // whole, so a cut among the samples shows too.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(ReadExact(cut).Ok()) << n << " bytes";
    }
}

struct BadCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    WaveError error;
};

class MalformedWave : public testing::TestWithParam<BadCase> {};

TEST_P(MalformedWave, IsRefusedWithItsReason)
{
    const auto r = ReadExact(GetParam().bytes);
    EXPECT_EQ(r.result.error, GetParam().error) << WaveErrorText(r.result.error);
    EXPECT_TRUE(r.result.clip.Empty());
}

// Sealed rows have a true RIFF size, so their refusal comes from the chunks inside. The wrapping
// sizes test 32-bit sums: 0xFFFFFFF8 plus the 8 header bytes is 0, which would leave a reader on
// the same chunk for ever. A format chunk that comes after the data is too late, hence NoFormat.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedWave, testing::Values(
    BadCase{"empty", {}, WaveError::TooShort},
    BadCase{"not riff", WaveBytes().Tag("RIFX").U32(4).Tag("WAVE").Take(), WaveError::NotRiffWave},
    BadCase{"not wave", WaveBytes().Tag("RIFF").U32(4).Tag("AVI ").Take(), WaveError::NotRiffWave},
    BadCase{"riff size past the end", WaveBytes().Riff(1000).Fmt().Data(4).Take(), WaveError::Truncated},
    BadCase{"riff size at 4 GiB", WaveBytes().Riff(0xFFFFFFFFu).Fmt().Data(4).Take(), WaveError::Truncated},
    BadCase{"data size past the end", WaveBytes().Riff(0).Fmt().Tag("data").U32(1000).Bytes(8).Seal().Take(),
            WaveError::Truncated},
    BadCase{"data size wraps", WaveBytes().Riff(0).Fmt().Tag("data").U32(0xFFFFFFFFu).Bytes(8).Seal().Take(),
            WaveError::Truncated},
    BadCase{"unknown chunk size wraps", WaveBytes().Riff(0).Tag("JUNK").U32(0xFFFFFFF8u).Fmt().Data(4).Seal().Take(),
            WaveError::Truncated},
    BadCase{"fmt size wraps", WaveBytes().Riff(0).Tag("fmt ").U32(0xFFFFFFFFu).Bytes(16).Seal().Take(),
            WaveError::Truncated},
    BadCase{"float samples", WaveBytes().Riff(0).Fmt(3, 1, 48000, 32).Data(4).Seal().Take(), WaveError::NotPcm16},
    BadCase{"compressed", WaveBytes().Riff(0).Fmt(2, 1, 48000, 4).Data(4).Seal().Take(), WaveError::NotPcm16},
    BadCase{"8-bit pcm", WaveBytes().Riff(0).Fmt(1, 1, 48000, 8).Data(4).Seal().Take(), WaveError::NotPcm16},
    BadCase{"24-bit pcm", WaveBytes().Riff(0).Fmt(1, 1, 48000, 24).Data(4).Seal().Take(), WaveError::NotPcm16},
    BadCase{"no channels", WaveBytes().Riff(0).Fmt(1, 0, 48000, 16).Data(4).Seal().Take(), WaveError::BadFormat},
    BadCase{"short fmt", WaveBytes().Riff(0).Tag("fmt ").U32(14).U16(1).U16(1).U32(48000).U32(96000).U16(2)
                             .Data(4).Seal().Take(), WaveError::BadFormat},
    BadCase{"data before fmt", WaveBytes().Riff(0).Data(4).Fmt().Seal().Take(), WaveError::NoFormat},
    BadCase{"no data", WaveBytes().Riff(0).Fmt().Seal().Take(), WaveError::NoData},
    BadCase{"no chunks", WaveBytes().Riff(0).Seal().Take(), WaveError::NoFormat}),
    [](const testing::TestParamInfo<BadCase>& info) {
        std::string name = info.param.what;
        // GoogleTest wants only letters, digits and underscores in a name, so "8-bit pcm" becomes
        // 8_bit_pcm; two rows must not end up alike. The cast is there because isalnum is
        // undefined for negative characters.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A clip longer than a card key holds is cut to a WAVE file of at most that
// many bytes: whole frames, its sizes telling the new length, and chunks
// before the samples kept.
TEST(WaveClip, ACutFileIsAWholeWaveFileOfTheFirstSamples)
{
    const auto plain = Valid(1000);
    const auto withChunks = WaveBytes().Riff(0).Tag("JUNK").U32(3).Bytes(3, 0xAA).Bytes(1).Fmt().Data(1000, -7).Seal().Take();
    struct Case {
        const std::vector<std::uint8_t>* wave;
        std::size_t maxBytes;
        std::size_t frames; // kept; 0: nothing comes out
    };
    // The samples start at byte 44 in plain and at 56 in withChunks, whose JUNK chunk takes 12.
    // One byte more than 600 frames need still keeps 600, a limit above the file's 2044 bytes
    // keeps all 1000, and 45 bytes leave no room for a whole frame.
    for (Case c : {Case{&plain, 44 + 2 * 600, 600}, {&plain, 44 + 2 * 600 + 1, 600}, {&plain, 100000, 1000},
                   {&withChunks, 56 + 2 * 10, 10}, {&plain, 45, 0}, {&plain, 10, 0}}) {
        SCOPED_TRACE(c.maxBytes);
        const auto cut = CutWaveFile(*c.wave, c.maxBytes);
        if (c.frames == 0) {
            EXPECT_TRUE(cut.empty());
            continue;
        }
        ASSERT_LE(cut.size(), c.maxBytes);
        const auto r = ReadExact(cut);
        ASSERT_TRUE(r.Ok()) << WaveErrorText(r.result.error);
        EXPECT_EQ(r.result.clip.FrameCount(), c.frames);
        // Nothing after the kept samples, and the RIFF size says so.
        EXPECT_EQ(r.result.clip.Data().data() + r.result.clip.Data().size(), r.bytes.get() + cut.size());
        // The size is stored low byte first; 600 frames make a file of 1244 bytes, so it must read
        // 1236.
        EXPECT_EQ(cut[4] | (cut[5] << 8) | (cut[6] << 16) | (cut[7] << 24), static_cast<int>(cut.size() - 8));
        const auto whole = WaveClip::Read(*c.wave);
        for (std::size_t i = 0; i < c.frames; ++i) ASSERT_EQ(r.result.clip.Sample(i), whole.clip.Sample(i)) << i;
    }
    EXPECT_TRUE(CutWaveFile(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}, 1000).empty());
}

} // namespace
} // namespace pd7
