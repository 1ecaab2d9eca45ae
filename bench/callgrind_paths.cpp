// The stable paths, counted under callgrind: only the measured region is
// collected (run with --collect-atstart=no), so the count is exact and
// repeatable on a busy machine.
//
//   valgrind --tool=callgrind --collect-atstart=no pd7-callgrind-paths PATH REPEATS [DATA-FOLDER]
//
// PATH is one of
//   crc            the check byte over a frame (39 bytes)
//   crc-base       the cheapest pass over the same bytes (xor fold)
//   framing        one SendAndReceive worth of framing without the device:
//                  building a load-data frame, encrypting and sealing it,
//                  clearing the reply and checking a card's reply
//   framing-base   the two check-byte passes any framing needs
//   riff           the RIFF WAVE reader over a mood clip
//   riff-base      reading a canonical 44-byte header by hand
//   profile        the settings engine re-reading a full settings file
//                  (DATA-FOLDER/pd7config.ini: 123 hotkeys)
//   profile-base   reading the same file and decoding its UTF-16 text only
#include "HidDevice/Protocol/CParameterController.h"
#include "HidDevice/Protocol/CProtocol.h"
#include "HidDevice/Protocol/LoadCommands.h"
#include "player/MoodConfigPlayer.h"
#include "player/WaveClip.h"
#include "settings/AtomicFile.h"
#include "settings/Utf16Text.h"
#include "toolkit/res/ResourceStore.h"
#include "ui/MoodCatalogue.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace pd7;

namespace {

volatile std::uint64_t g_sink;

template <class F>
void Measure(int repeats, F&& f)
{
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < repeats; ++i) f(i);
    CALLGRIND_TOGGLE_COLLECT;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PATH REPEATS [DATA-FOLDER]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int repeats = std::max(1, std::atoi(argv[2]));

    std::array<std::uint8_t, 40> frame{};
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::uint8_t sound[32] = {1, 2, 3, 4, 5, 6, 7, 8};

    if (path == "crc") {
        Measure(repeats, [&](int i) {
            frame[0] = static_cast<std::uint8_t>(i);
            g_sink = g_sink + ComputeCheckByte(frame.data(), kFrameCheckedBytes);
        });
    } else if (path == "crc-base") {
        Measure(repeats, [&](int i) {
            frame[0] = static_cast<std::uint8_t>(i);
            std::uint8_t x = 0;
            for (int k = 0; k < kFrameCheckedBytes; ++k) {
                x ^= frame[static_cast<std::size_t>(k)];
                __asm__ volatile("" : "+r"(x)); // one step per byte, as a checksum must
            }
            g_sink = g_sink + x;
        });
    } else if (path == "framing" || path == "framing-base") {
        CParameterController protocol; // the program's protocol object
        // A reply as the card sends it: code + 1, the index, accepted, sealed.
        std::array<std::uint8_t, 40> reply{};
        std::array<std::uint8_t, 40> request{};
        BuildLoadData(request.data(), 0, sound, sizeof sound);
        reply[0] = static_cast<std::uint8_t>(request[0] + 1);
        reply[3] = kReplyAccepted;
        reply[39] = ComputeCheckByte(reply.data(), kFrameCheckedBytes);
        std::array<std::uint8_t, 40> received{};
        if (path == "framing") {
            Measure(repeats, [&](int i) {
                BuildLoadData(request.data(), static_cast<std::uint16_t>(i), sound, sizeof sound);
                protocol.Encrypt(request.data());
                protocol.FillCheckByte(request.data());
                std::memset(received.data(), 0, received.size());
                received = reply;
                protocol.Decrypt(received.data());
                g_sink = g_sink + protocol.CheckReply(received.data(), request[0] + 1);
            });
        } else {
            Measure(repeats, [&](int i) {
                request[1] = static_cast<std::uint8_t>(i);
                request[39] = ComputeCheckByte(request.data(), kFrameCheckedBytes);
                g_sink = g_sink + (ComputeCheckByte(reply.data(), kFrameCheckedBytes) == reply[39]);
            });
        }
    } else if (path == "riff" || path == "riff-base") {
        const auto clip = ResourceStore::Find(kMoodResourceType, MoodCatalogue::ResourceName(u"rl_aos"));
        if (!clip || clip->empty()) return 1;
        const std::span<const std::uint8_t> bytes = *clip;
        if (path == "riff") {
            Measure(repeats, [&](int) {
                const auto result = WaveClip::Read(bytes);
                g_sink = g_sink + result.clip.FrameCount();
            });
        } else {
            Measure(repeats, [&](int) {
                std::uint32_t ok = bytes.size() >= 44 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                                   std::memcmp(bytes.data() + 8, "WAVE", 4) == 0 &&
                                   std::memcmp(bytes.data() + 12, "fmt ", 4) == 0 &&
                                   std::memcmp(bytes.data() + 36, "data", 4) == 0;
                std::uint32_t size = 0;
                std::memcpy(&size, bytes.data() + 40, 4);
                g_sink = g_sink + (ok ? size : 0);
            });
        }
    } else if (path == "profile" || path == "profile-base") {
        if (argc < 4) return 2;
        CMoodConfigSettings settings;
        if (settings.LoadConfig(argv[3]) != SettingsSource::File) return 1;
        if (settings.HotKeys().size() != MoodCatalogue::MoodCount()) return 1;
        const std::string file = settings.IniPath();
        if (path == "profile") {
            Measure(repeats, [&](int) {
                settings.ReadConfig();
                g_sink = g_sink + settings.HotKeys().size();
            });
        } else {
            Measure(repeats, [&](int) {
                const FileReadResult read = ReadWholeFile(file);
                g_sink = g_sink + DecodeProfileText(read.bytes).size();
            });
        }
        if (settings.HotKeys().size() != MoodCatalogue::MoodCount()) return 1;
    } else {
        std::fprintf(stderr, "unknown path %s\n", path.c_str());
        return 2;
    }
    std::printf("%s %d\n", path.c_str(), repeats);
    return 0;
}
