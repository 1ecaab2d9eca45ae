#pragma once
// Writes 16-bit mono PCM samples as a RIFF WAVE file: "fmt ", "data", then
// an optional LIST/INFO chunk carrying a title and the writing tool.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pd7::synth {

class WaveFileWriter {
public:
    explicit WaveFileWriter(std::uint32_t sampleRate) : m_rate(sampleRate) {}

    void SetTitle(std::string utf8) { m_title = std::move(utf8); }
    std::vector<std::uint8_t> Write(std::span<const std::int16_t> samples) const;

private:
    std::uint32_t m_rate;
    std::string m_title;
};

} // namespace pd7::synth
