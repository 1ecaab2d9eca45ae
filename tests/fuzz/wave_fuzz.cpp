// Any bytes read as a RIFF WAVE clip.
#include "player/WaveClip.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <span>

using namespace pd7;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const WaveClip::Result result = WaveClip::Read(bytes);
    if (!result.Ok()) {
        FUZZ_CHECK(result.clip.Empty());
        FUZZ_CHECK(WaveErrorText(result.error) != nullptr);
        return 0;
    }
    const WaveClip& clip = result.clip;
    const WaveFormat& format = clip.Format();
    FUZZ_CHECK(format.bitsPerSample == 16);
    FUZZ_CHECK(format.channels > 0 && format.sampleRate > 0);
    FUZZ_CHECK(format.blockAlign == format.channels * 2u);
    // The samples lie inside the buffer, in whole frames.
    const auto samples = clip.Data();
    if (!samples.empty()) {
        FUZZ_CHECK(samples.data() >= data + 12);
        FUZZ_CHECK(samples.data() + samples.size() <= data + size);
    }
    FUZZ_CHECK(samples.size() % format.blockAlign == 0);
    FUZZ_CHECK(clip.FrameCount() * format.blockAlign == samples.size());
    (void)clip.LengthMs();
    // Touch every sample the way the player reads them.
    long long sum = 0;
    if (format.channels == 1)
        for (std::size_t i = 0; i < clip.FrameCount(); ++i) sum += clip.Sample(i);
    else
        for (std::uint8_t b : samples) sum += b;
    (void)sum;
    return 0;
}
