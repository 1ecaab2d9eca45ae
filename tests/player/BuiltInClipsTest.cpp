// Every catalogue row has its clip in the executable, and every clip is a
// well-formed sound: the header the device upload and the player expect, a
// peak near -3 dBFS without clipping, no click at either end, little silence
// around the sound, and samples of its own.
#include "player/WaveClip.h"
#include "toolkit/res/ResourceStore.h"
#include "ui/MoodCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace pd7 {
namespace {

std::uint32_t U32At(ResourceBytes b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t U16At(ResourceBytes b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

constexpr int kSilence = 33;                  // -60 dBFS
constexpr std::size_t kMaxSilence = 48000 / 4; // a quarter of a second
constexpr int kMaxEdge = 64;                   // first and last sample: no step

struct ClipFacts {
    std::string name;
    std::size_t bytes = 0;
    bool metadataAfterData = false;
};

// Size and trailing metadata of every clip, read from the RIFF chunks.
std::vector<ClipFacts> CollectFacts()
{
    std::vector<ClipFacts> facts;
    for (const MoodPage& page : MoodCatalogue::Pages()) {
        for (const MoodItem& item : page.rows) {
            const std::string name = MoodCatalogue::ResourceName(item.resName);
            const auto bytes = ResourceStore::Find("WAVE", name);
            if (!bytes || bytes->size() < 44) continue;
            const std::size_t dataSize = U32At(*bytes, 40);
            const std::size_t after = 44 + dataSize + (dataSize & 1);
            facts.push_back({name, bytes->size(),
                             after + 8 <= bytes->size() && std::memcmp(bytes->data() + after, "LIST", 4) == 0});
        }
    }
    return facts;
}

TEST(BuiltInClips, EveryRowHasAWellFormedClip)
{
    std::map<std::uint64_t, std::string> seen;
    for (const MoodPage& page : MoodCatalogue::Pages()) {
        for (const MoodItem& item : page.rows) {
            const std::string name = MoodCatalogue::ResourceName(item.resName);
            SCOPED_TRACE(name);
            const auto bytes = ResourceStore::Find("WAVE", name);
            ASSERT_TRUE(bytes.has_value());
            ASSERT_GE(bytes->size(), 44u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes->data()) % 16, 0u);

            // RIFF header, then "fmt " first with exactly the expected fields,
            // then "data".
            EXPECT_EQ(std::memcmp(bytes->data(), "RIFF", 4), 0);
            EXPECT_EQ(U32At(*bytes, 4), bytes->size() - 8);
            EXPECT_EQ(std::memcmp(bytes->data() + 8, "WAVEfmt ", 8), 0);
            EXPECT_EQ(U32At(*bytes, 16), 16u);
            EXPECT_EQ(U16At(*bytes, 20), 1);       // PCM
            EXPECT_EQ(U16At(*bytes, 22), 1);       // mono
            EXPECT_EQ(U32At(*bytes, 24), 48000u);  // rate
            EXPECT_EQ(U32At(*bytes, 28), 96000u);  // bytes per second
            EXPECT_EQ(U16At(*bytes, 32), 2);       // block align
            EXPECT_EQ(U16At(*bytes, 34), 16);      // bits
            EXPECT_EQ(std::memcmp(bytes->data() + 36, "data", 4), 0);
            const std::uint32_t dataSize = U32At(*bytes, 40);
            ASSERT_LE(44u + dataSize, bytes->size());

            const auto read = WaveClip::Read(*bytes);
            ASSERT_TRUE(read.Ok()) << WaveErrorText(read.error);
            const WaveClip& clip = read.clip;
            ASSERT_EQ(clip.FrameCount(), dataSize / 2);
            EXPECT_EQ(clip.Data().data(), bytes->data() + 44); // read in place

            int peak = 0;
            std::size_t lead = 0, trail = 0;
            const std::size_t n = clip.FrameCount();
            for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(clip.Sample(i))));
            while (lead < n && std::abs(clip.Sample(lead)) < kSilence) ++lead;
            while (trail < n && std::abs(clip.Sample(n - 1 - trail)) < kSilence) ++trail;
            const double peakDb = 20 * std::log10(peak / 32768.0);
            EXPECT_GT(peakDb, -3.5);
            EXPECT_LT(peakDb, -2.5);
            EXPECT_LE(lead, kMaxSilence);
            EXPECT_LE(trail, kMaxSilence);
            EXPECT_LE(std::abs(clip.Sample(0)), kMaxEdge);
            EXPECT_LE(std::abs(clip.Sample(n - 1)), kMaxEdge);

            // No two clips share their samples.
            std::uint64_t h = 0xCBF29CE484222325ull;
            for (std::uint8_t b : clip.Data()) h = (h ^ b) * 0x100000001B3ull;
            const auto [it, fresh] = seen.emplace(h, name);
            EXPECT_TRUE(fresh) << "same samples as " << it->second;
        }
    }
}

TEST(BuiltInClips, SizesSpreadLikeRecordedClipsAndMostCarryMetadata)
{
    const std::vector<ClipFacts> facts = CollectFacts();
    ASSERT_EQ(facts.size(), 123u);
    std::size_t smallest = SIZE_MAX, largest = 0, total = 0, withMetadata = 0;
    for (const ClipFacts& f : facts) {
        smallest = std::min(smallest, f.bytes);
        largest = std::max(largest, f.bytes);
        total += f.bytes;
        withMetadata += f.metadataAfterData;
    }
    EXPECT_GE(smallest, 40'000u);
    EXPECT_LE(smallest, 60'000u);
    EXPECT_GT(largest, 1'400'000u); // the device upload's cut must be exercised
    EXPECT_LE(largest, 1'500'000u);
    EXPECT_GT(total, 40'000'000u);
    EXPECT_LT(total, 90'000'000u);
    EXPECT_GT(withMetadata, facts.size() / 2);
    EXPECT_LT(withMetadata, facts.size());
}

} // namespace
} // namespace pd7
