#pragma once
// Builds RIFF WAVE files byte by byte, so that tests can make well-formed
// and deliberately broken ones.
#include <cstdint>
#include <string_view>
#include <vector>

namespace pd7::test {

class WaveBytes {
public:
    WaveBytes& Tag(std::string_view four)
    {
        m_b.insert(m_b.end(), four.begin(), four.begin() + 4);
        return *this;
    }
    WaveBytes& U16(std::uint32_t v)
    {
        m_b.push_back(static_cast<std::uint8_t>(v));
        m_b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    WaveBytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    WaveBytes& Bytes(std::size_t n, std::uint8_t value = 0)
    {
        m_b.insert(m_b.end(), n, value);
        return *this;
    }
    WaveBytes& Riff(std::uint32_t size) { return Tag("RIFF").U32(size).Tag("WAVE"); }
    WaveBytes& Fmt(std::uint16_t tag = 1, std::uint16_t channels = 1, std::uint32_t rate = 48000,
                   std::uint16_t bits = 16, std::uint32_t size = 16)
    {
        const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
        Tag("fmt ").U32(size).U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
        return Bytes(size > 16 ? size - 16 : 0);
    }
    // A data chunk whose samples count up from `first`.
    WaveBytes& Data(std::uint32_t samples, std::int16_t first = 1)
    {
        Tag("data").U32(samples * 2);
        for (std::uint32_t i = 0; i < samples; ++i) U16(static_cast<std::uint16_t>(first + static_cast<int>(i)));
        return *this;
    }
    // Sets the RIFF size to what the bytes hold.
    WaveBytes& Seal()
    {
        const auto size = static_cast<std::uint32_t>(m_b.size() - 8);
        for (int i = 0; i < 4; ++i) m_b[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return *this;
    }
    std::vector<std::uint8_t> Take() const { return m_b; }

private:
    std::vector<std::uint8_t> m_b;
};

} // namespace pd7::test
