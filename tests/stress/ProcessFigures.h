#pragma once
// What a long run must not grow: resident memory, open descriptors and
// threads of this process, read from /proc/self.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <initializer_list>
#include <unistd.h>

namespace pd7::stress {

inline long CountEntries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    long n = 0;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

// Without the descriptor of the listing itself.
inline long OpenFds() { return CountEntries("/proc/self/fd") - 1; }
inline long Threads() { return CountEntries("/proc/self/task"); }

// Open descriptors whose target does not start with any of the prefixes
// (e.g. the simulated card's own PTY masters, which its testbed keeps
// until it ends).
inline long OpenFdsExcept(std::initializer_list<const char*> prefixes, bool print = false)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    long n = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(dir)) continue;
        char link[300], target[512] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%s", e->d_name);
        if (readlink(link, target, sizeof target - 1) < 0) continue;
        bool skip = false;
        for (const char* p : prefixes)
            if (std::strncmp(target, p, std::strlen(p)) == 0) skip = true;
        if (print) std::printf("  fd %s -> %s%s\n", e->d_name, target, skip ? " (not counted)" : "");
        if (!skip) ++n;
    }
    closedir(dir);
    return n;
}

// Resident set size in KiB.
inline long VmRssKb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

} // namespace pd7::stress
