#pragma once
// The UTF-8 handling behind the names of user sounds (SoundNameFromPath and
// CheckedSoundName in UserSoundStore.h) and the file names in messages.
#include <string>
#include <string_view>

namespace pd7 {

// text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

} // namespace pd7
