// holvena-pd7-import SOURCE DEST [PARENT-PID]
//
// Converts one sound file for the program (see SoundImport.h) and writes the
// result to DEST atomically. Prints "ok <length ms>" and exits 0, or prints
// "error <token>" and exits 1. The program starts it as a process of its own
// so that the codec libraries stay out of the program and a file that trips
// them takes down only this process, which limits its own memory and time.
//
// With PARENT-PID (the process that started it) it ends the moment that
// process ends: a clip written after the program or "--add" was killed is on
// no list, and the next start may already have cleaned the folder.
#include "settings/AtomicFile.h"
#include "usersounds/SoundImport.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PD7_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PD7_SANITIZED 1
#endif
#endif

namespace {

// Far above what a ten-minute file needs (about 60 MB of output and the
// decoders' buffers), far below what would hurt the machine.
[[maybe_unused]] constexpr rlim_t kMaxAddressSpace = rlim_t{1} << 30;
constexpr rlim_t kMaxCpuSeconds = 120;

void LimitSelf()
{
    // The sanitizers reserve terabytes of address space up front.
#ifndef PD7_SANITIZED
    const rlimit memory{kMaxAddressSpace, kMaxAddressSpace};
    setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit cpu{kMaxCpuSeconds, kMaxCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
}

// Dies with the process that started it. The parent may have died before the
// request took effect, so its pid is checked afterwards too: a different
// parent is the one the orphan was handed to.
bool FollowParent(const char* parentText)
{
    pid_t parent = 0;
    const char* end = parentText + std::strlen(parentText);
    const auto [at, error] = std::from_chars(parentText, end, parent);
    if (error != std::errc() || at != end || parent <= 0) return false;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    return ::getppid() == parent;
}

int Answer(pd7::UserSoundError error)
{
    std::printf("error %s\n", std::string(pd7::UserSoundErrorToken(error)).c_str());
    return std::fflush(stdout) == 0 ? 1 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE DEST [PARENT-PID]\n", argc > 0 ? argv[0] : "holvena-pd7-import");
        return Answer(pd7::UserSoundError::ImportFailed);
    }
    // Nobody waits for an answer any more.
    if (argc == 4 && !FollowParent(argv[3])) return 1;
    LimitSelf();
    const pd7::ImportedSound sound = pd7::ImportSoundFile(argv[1]);
    if (sound.error != pd7::UserSoundError::None) return Answer(sound.error);
    if (!pd7::ReplaceFileAtomically(argv[2], sound.wave)) return Answer(pd7::UserSoundError::WriteFailed);
    std::printf("ok %u\n", static_cast<unsigned>(sound.lengthMs));
    return std::fflush(stdout) == 0 ? 0 : 2;
}
