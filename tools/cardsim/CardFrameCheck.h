#pragma once
// The card's side of the frame check. Deliberately its own code, worked out
// bit by bit from the eight single-bit values of the card's check table,
// so that a fault in the program's table cannot hide behind the same fault
// here.
#include <cstddef>
#include <cstdint>

namespace pd7::cardsim {

std::uint8_t CardCheckByte(const std::uint8_t* data, std::size_t length);

} // namespace pd7::cardsim
