#include "tools/cardsim/CardFrameCheck.h"

namespace pd7::cardsim {

namespace {

// Values of the table at indexes 0x01, 0x02, 0x04 ... 0x80.
constexpr std::uint8_t kBitValue[8] = {0x31, 0x62, 0xC4, 0x88, 0x21, 0x73, 0xE6, 0xCC};

// The table is linear: its entry for x is the XOR of the values of x's bits.
std::uint8_t TableEntry(std::uint8_t index)
{
    std::uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((index >> bit) & 1u) value = static_cast<std::uint8_t>(value ^ kBitValue[bit]);
    return value;
}

} // namespace

std::uint8_t CardCheckByte(const std::uint8_t* data, std::size_t length)
{
    std::uint8_t running = 0;
    for (std::size_t i = 0; i < length; ++i)
        running = TableEntry(static_cast<std::uint8_t>(data[i] ^ running));
    return static_cast<std::uint8_t>(running ^ 0xFF);
}

} // namespace pd7::cardsim
