#pragma once
// The user's own sounds beside the built-in moods: what they are, the ids
// they get, the limits of adding them and the messages a refusal shows.
//
// A user sound's id lies in a span no built-in mood uses, so its hotkey is an
// ordinary entry of the settings file's hotkey table that a program knowing
// only the built-in moods skips.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pd7 {

constexpr std::uint32_t kUserSoundIdFirst = 4500;
constexpr std::uint32_t kUserSoundIdLast = 4999;
constexpr std::size_t kMaxUserSounds = 99;
constexpr std::uint32_t kMaxUserSoundMs = 10u * 60u * 1000u;
// A name is 1 to this many characters (code points), trimmed.
constexpr std::size_t kMaxUserSoundName = 32;

inline bool IsUserSoundId(std::uint32_t id) { return id >= kUserSoundIdFirst && id <= kUserSoundIdLast; }

struct UserSound {
    std::uint32_t id = 0;
    std::string name; // UTF-8, as shown
    std::string file; // file name inside the sounds folder
};

enum class UserSoundError {
    None,
    TooMany,      // kMaxUserSounds are stored already
    NotAFile,     // a folder or a special file
    Unreadable,   // missing or no permission
    Empty,        // zero bytes, or audio without a single frame
    NotAudio,     // no format the decoder knows
    Truncated,    // the stream ends before its header says
    TooLong,      // longer than kMaxUserSoundMs
    ImportFailed, // the converter could not be started or died
    WriteFailed,  // the data folder could not take the file or the list
    NoSuchSound,
    BadName,      // empty after trimming, too long, or with control characters
    RenameFailed, // the list with the new name could not be saved: the old name stays
    RemoveFailed, // the list without the sound could not be saved: the sound stays
};

// The message a refusal shows, naming the file (or sound) concerned: the
// file's last path component, or a sound's name whole.
std::string UserSoundErrorText(UserSoundError error, std::string_view fileName);

// The token the converter prints for an error, and back.
std::string_view UserSoundErrorToken(UserSoundError error);
UserSoundError UserSoundErrorFromToken(std::string_view token);

} // namespace pd7
