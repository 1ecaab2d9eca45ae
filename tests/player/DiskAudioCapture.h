#pragma once
// Reads what SDL's disk audio driver wrote: raw 16-bit mono samples at the
// device rate, appended in real time while the device runs.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace pd7::test {

class DiskAudioCapture {
public:
    // Points the disk driver at a fresh file; takes effect when the next
    // audio device is opened.
    explicit DiskAudioCapture(const std::filesystem::path& file) : m_file(file)
    {
        std::filesystem::remove(m_file);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_file.c_str(), 1);
    }

    std::vector<std::int16_t> Samples() const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> s(bytes.size() / 2);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                             (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
        return s;
    }

    // Polls until the file holds at least `count` samples; false at the
    // deadline. The driver writes at the pace of real playback.
    bool WaitForSamples(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(30)) const
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(m_file, ec);
            if (!ec && size / 2 >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Where the clip `expected`, played at `gain`, begins in `written`: lines
    // up the first sample of each that is not silent at that gain (everything
    // before a play is silence).
    static std::optional<std::size_t> FindStart(std::span<const std::int16_t> written,
                                                std::span<const std::int16_t> expected, double gain)
    {
        std::size_t e = 0;
        while (e < expected.size() && std::abs(expected[e] * gain) < 1 - 1e-9) ++e;
        std::size_t w = 0;
        while (w < written.size() && written[w] == 0) ++w;
        if (e == expected.size() || w == written.size() || w < e) return std::nullopt;
        return w - e;
    }

private:
    std::filesystem::path m_file;
};

} // namespace pd7::test
