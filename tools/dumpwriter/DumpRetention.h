#pragma once
// Each dump holds the whole memory of the process (a couple of hundred
// megabytes), so a crash that repeats would fill the disk: once a new dump
// is complete, only the newest few of the program's dumps in its folder stay.
#include <cstddef>
#include <string_view>

namespace pd7 {

// Whether a file name is one the crash handler gives the program's dumps:
// "<program>_YYYYMMDDhhmmss.dmp".
bool IsCrashDumpName(std::string_view fileName, std::string_view program);

// Keeps the `keep` newest dumps (by the time in their names) in the folder
// of the dump open as dumpFd, that dump always among them, and removes the
// older ones. Only regular files named as the dump's program names its
// dumps are touched; links, folders and other files stay.
void RemoveOlderCrashDumps(int dumpFd, std::size_t keep);

} // namespace pd7
