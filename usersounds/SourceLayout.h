#pragma once
// What a sound file's own bytes say about where its audio is and how much
// of it there should be, read beside libsndfile, which takes some files at
// less than their word:
//
// - It shortens a data chunk that promises more bytes than the file holds
//   to what is there (RIFF, RIFX, RF64, W64, AIFF, AU) or refuses the file
//   as malformed (CAF), so a file cut in its samples would pass as a
//   shorter sound or as no sound at all. An Ogg stream cut off has no last
//   page and may decode to nothing.
// - Its MP3 length estimate counts the bytes of an ID3v2 tag (cover art,
//   long tags) as audio.
// - It reads a WAVE "data" size of 0, left by a writer that could not seek
//   back to fill it in (a pipe), as no samples.
#include <cstdint>
#include <optional>

namespace pd7 {

struct SourceLayout {
    // Where the stream libsndfile is to read begins: after the ID3v2 tags
    // the file starts with.
    std::uint64_t begin = 0;
    // The container announces more audio than the file holds.
    bool cutShort = false;
    // The file offset of a WAVE "data" size of 0 that stands for "up to the
    // end of the file" (samples follow it).
    std::optional<std::uint64_t> openDataSizeAt;
};

SourceLayout ReadSourceLayout(int fd, std::uint64_t fileSize);

} // namespace pd7
