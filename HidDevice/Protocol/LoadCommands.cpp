/*
 * Builds the unsealed frames of a sound upload: the begin frame announces the chunk count, then
 * each data frame carries one chunk picked by its index.
 */
#include "HidDevice/Protocol/LoadCommands.h"

#include "HidDevice/Protocol/CProtocol.h"

#include <cstring>

namespace pd7 {

std::uint32_t LoadChunkCount(std::uint32_t soundLength)
{
    // Rounds up: 33 bytes give (33 + 31) / 32 = 2 chunks, 0 bytes give none.
    return static_cast<std::uint32_t>((soundLength + kLoadChunkBytes - 1) / kLoadChunkBytes);
}

void BuildLoadBegin(std::uint8_t* frame, std::uint16_t keyNumber, std::uint32_t soundLength)
{
    std::memset(frame, 0, kFrameLength);
    const std::uint32_t chunks = LoadChunkCount(soundLength);
    frame[0] = CMD_LOAD_BEGIN;
    frame[4] = static_cast<std::uint8_t>(keyNumber);
    frame[5] = static_cast<std::uint8_t>(chunks & 0xFF);
    frame[6] = static_cast<std::uint8_t>((chunks >> 8) & 0xFF);
    // The card takes only the low 16 bits of the length; the chunk count
    // carries the rest.
    frame[7] = static_cast<std::uint8_t>(soundLength & 0xFF);
    frame[8] = static_cast<std::uint8_t>((soundLength >> 8) & 0xFF);
}

void BuildLoadData(std::uint8_t* frame, std::uint16_t chunkIndex, const std::uint8_t* sound, std::uint32_t soundLength)
{
    // Byte 39 keeps its old value here; FillCheckByte overwrites it before sending.
    std::memset(frame, 0, kFrameCheckedBytes);
    frame[0] = CMD_LOAD_DATA;
    frame[1] = static_cast<std::uint8_t>(chunkIndex & 0xFF);
    frame[2] = static_cast<std::uint8_t>(chunkIndex >> 8);
    const std::size_t offset = std::size_t{chunkIndex} * kLoadChunkBytes;
    // A chunk past the end stays a valid frame with zero payload.
    if (offset >= soundLength) return;
    const std::size_t remaining = soundLength - offset;
    // With 70 bytes, chunk 2 starts at 64 and copies the last 6.
    std::memcpy(frame + kLoadChunkOffset, sound + offset, remaining < kLoadChunkBytes ? remaining : kLoadChunkBytes);
}

} // namespace pd7
