#pragma once
// The layout every stored user sound has: a canonical RIFF WAVE file, its
// 44-byte header ("RIFF", "fmt " of 16 bytes, "data") followed by 16-bit
// little-endian PCM, one channel, 48000 frames per second, nothing after.
// The converter writes it; the store checks it before a clip goes on the list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pd7 {

constexpr std::uint32_t kClipSampleRate = 48000;
constexpr std::size_t kClipHeaderBytes = 44;

std::vector<std::uint8_t> ClipWaveFile(std::span<const std::int16_t> samples);

// The frame count of a file in exactly that layout, whose size is fileSize
// and whose first kClipHeaderBytes are header; nullopt otherwise.
std::optional<std::uint64_t> ClipWaveFrames(std::span<const std::uint8_t> header, std::uint64_t fileSize);

// The same for a file on disk (a regular file, followed links).
std::optional<std::uint64_t> ClipWaveFileFrames(const std::string& path);

} // namespace pd7
