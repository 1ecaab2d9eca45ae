// How fast a user's sound file becomes a stored clip: a three-minute stereo
// MP3 at 44.1 kHz (made with sox in a private folder) decoded, mixed down,
// resampled to 48 kHz at high quality and dithered to 16 bits, as the
// converter does it. Prints the best of a few runs as seconds of audio
// converted per second of wall time:
//
//   sound_import_bench [runs]        ->  "conversion: <audio s per s>"
#include "usersounds/SoundImport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kAudioSeconds = 180.0;

bool MakeMp3(const std::string& path)
{
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const std::string seconds = std::to_string(static_cast<int>(kAudioSeconds));
        ::execl(PD7_SOX, PD7_SOX, "-q", "-n", "-r", "44100", "-c", "2", path.c_str(), "synth", seconds.c_str(),
                "sine", "220-880", "sine", "330-990", "vol", "0.5", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pd7-import-bench.XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("sound_import_bench: mkdtemp");
        return 1;
    }
    const std::string mp3 = folder + "/three-minutes.mp3";
    int status = 0;
    if (!MakeMp3(mp3)) {
        std::fprintf(stderr, "sound_import_bench: sox could not write %s\n", mp3.c_str());
        status = 1;
    }
    double best = 0;
    for (int run = 0; status == 0 && run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pd7::ImportedSound sound = pd7::ImportSoundFile(mp3);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (sound.error != pd7::UserSoundError::None || sound.lengthMs < kAudioSeconds * 1000 - 100) {
            std::fprintf(stderr, "sound_import_bench: the conversion failed (%s)\n",
                         std::string(pd7::UserSoundErrorToken(sound.error)).c_str());
            status = 1;
            break;
        }
        best = std::max(best, sound.lengthMs / 1000.0 / took.count());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (status == 0) std::printf("conversion: %.1f\n", best);
    return status;
}
