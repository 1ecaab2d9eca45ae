#pragma once
// Turns an audio file the user chose (WAV, FLAC, Ogg Vorbis, Opus, MP3) into
// the format of the built-in clips and of what the card takes: a RIFF WAVE
// file of 16-bit PCM, one channel, 48000 frames per second. Decoding runs in
// its own process (holvena-pd7-import), so a file that trips a codec cannot
// take the program down and the codecs cost the program's start nothing.
#include "usersounds/UserSounds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pd7 {

struct ImportedSound {
    UserSoundError error = UserSoundError::None;
    std::vector<std::uint8_t> wave; // the whole WAVE file
    std::uint32_t lengthMs = 0;
};

// Decodes, mixes down to mono, resamples to 48 kHz (high quality) and
// converts to 16 bits with dither, clamping instead of wrapping around.
ImportedSound ImportSoundFile(const std::string& path);

} // namespace pd7
