#pragma once
// The commands that store a sound under one of the card's hardware keys:
// one CMD_LOAD_BEGIN, then one CMD_LOAD_DATA per 32 bytes of sound.
#include <cstddef>
#include <cstdint>

namespace pd7 {

constexpr std::uint8_t CMD_LOAD_BEGIN = 0x92;
constexpr std::uint8_t CMD_LOAD_DATA = 0x94;

constexpr unsigned kLoadBeginTries = 3;
constexpr std::uint32_t kLoadBeginWaitMs = 6000;
constexpr unsigned kLoadDataTries = 3;
constexpr std::uint32_t kLoadDataWaitMs = 100;

constexpr std::size_t kLoadChunkBytes = 32;
constexpr std::size_t kLoadChunkOffset = 4;

// Key numbers of the card's keys A, B and C.
constexpr std::uint16_t kKeyA = 1;
constexpr std::uint16_t kKeyB = 2;
constexpr std::uint16_t kKeyC = 3;

std::uint32_t LoadChunkCount(std::uint32_t soundLength);

// Fills all 40 bytes of frame; byte 39 is left 0 for the device manager.
void BuildLoadBegin(std::uint8_t* frame, std::uint16_t keyNumber, std::uint32_t soundLength);

// Fills bytes 0-38 for chunk chunkIndex of sound[0, soundLength): the chunk's
// bytes at 4-35, zero-padded when the sound ends inside it.
void BuildLoadData(std::uint8_t* frame, std::uint16_t chunkIndex, const std::uint8_t* sound, std::uint32_t soundLength);

} // namespace pd7
