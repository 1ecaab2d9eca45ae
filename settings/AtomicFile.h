#pragma once
// Whole-file reads and crash-safe whole-file replacement for the settings
// files. A replacement writes a temporary file beside the target, flushes it
// to disk and renames it over the target, so that a crash or a full disk in
// the middle leaves the old file or the new one, never a broken one. (The
// Windows profile functions rewrite the file in place; we do not.)
#include "settings/Utf16Text.h"

#include <cstddef>
#include <span>
#include <string>

namespace pd7 {

enum class FileReadStatus {
    Ok,
    Missing,    // no such file: the caller may create it
    Unreadable, // exists but cannot be read: the caller must leave it alone
};

struct FileReadResult {
    FileReadStatus status = FileReadStatus::Missing;
    FileBytes bytes;
};

// Settings files are tiny; anything larger than this is not ours to rewrite.
constexpr std::size_t kMaxSettingsFileBytes = 16u << 20;

FileReadResult ReadWholeFile(const std::string& path, std::size_t maxBytes = kMaxSettingsFileBytes);

// What a replacement does with a symbolic link at the path.
enum class LinkAtPath {
    Follow,  // the file it points to is replaced and the link stays (the settings)
    Replace, // the link itself is replaced, its target never written (caches)
};

// Replaces the file at path with bytes. The old file's permissions (and,
// where allowed, owner) carry over; a new file, or one that replaces a link,
// gets 0666 less umask. False when anything failed; the old file is then
// untouched.
[[nodiscard]] bool ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                         LinkAtPath link = LinkAtPath::Follow);

// The path a replacement writes to: path with its symbolic links followed.
std::string ResolveFinalPath(const std::string& path);

// Removes temporary files that a replacement of path left behind when its
// process was killed (only those whose process no longer runs).
void RemoveStaleTemporaries(const std::string& path);

// The prefix of the temporary files beside path's final target, for tests.
std::string TemporaryNamePrefix(const std::string& path);

} // namespace pd7
