// Kills a process that keeps changing its settings, again and again, and
// checks after every kill that the settings file reads as the settings after
// some prefix of the changes made so far: the old settings or newer ones,
// always with all hotkeys, never a torn file.
//
//   pd7_settings_killloop [--kills N] [--seed S] [--dir FOLDER]
//
// The child runs this same program with --child FOLDER START: it loads the
// settings (which must be those after change START), reports that it is
// ready, then makes changes START+1, START+2, ... until it is killed. The
// changes alternate hotkey changes (each a full SaveConfig) with volume
// writes (one key), as the panel makes them.
#include "settings/AtomicFile.h"
#include "settings/MoodConfigSettings.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using pd7::CMoodConfigSettings;
using pd7::HotKeyTable;

constexpr std::uint32_t kFirstMood = 3600;
constexpr std::uint32_t kMoods = 8;
// The child stops changing after this many changes per life, which bounds
// the parent's search for the state the file holds.
constexpr std::uint64_t kMaxChangesPerLife = 5'000'000;
constexpr int kReadyTimeoutMs = 30000;
constexpr int kChildLifeLimitSeconds = 120;

struct State {
    HotKeyTable hotKeys;
    int volume = 76;
    bool operator==(const State&) const = default;
};

State InitialState()
{
    State s;
    for (std::uint32_t i = 0; i < kMoods; ++i) s.hotKeys[kFirstMood + i] = static_cast<std::int32_t>(0x61 + i);
    return s;
}

bool IsVolumeChange(std::uint64_t change) { return change % 3 == 2; }
int VolumeOf(std::uint64_t change) { return static_cast<int>(change * 7 % 101); }
std::uint32_t MoodOf(std::uint64_t change) { return kFirstMood + static_cast<std::uint32_t>(change % kMoods); }
std::int32_t HotKeyOf(std::uint64_t change)
{
    const auto key = 0x41 + static_cast<std::int32_t>(change / kMoods % 26);
    const auto modifiers = static_cast<std::int32_t>(change / (kMoods * 26) % 8);
    return (modifiers << 16) | key;
}

void Apply(State& s, std::uint64_t change)
{
    if (IsVolumeChange(change)) s.volume = VolumeOf(change);
    else s.hotKeys[MoodOf(change)] = HotKeyOf(change);
}

int RunChild(const std::string& folder, std::uint64_t start)
{
    State expected = InitialState();
    for (std::uint64_t c = 1; c <= start; ++c) Apply(expected, c);
    CMoodConfigSettings settings;
    settings.LoadConfig(folder);
    if (State{settings.HotKeys(), settings.Volume()} != expected) {
        std::fprintf(stderr, "child: loaded settings are not those after change %llu\n",
                     static_cast<unsigned long long>(start));
        return 3;
    }
    if (::write(STDOUT_FILENO, "R", 1) != 1) return 4;
    for (std::uint64_t c = start + 1; c <= start + kMaxChangesPerLife; ++c) {
        if (IsVolumeChange(c)) settings.WriteVolume(VolumeOf(c));
        else settings.SetHotKey(MoodOf(c), HotKeyOf(c));
    }
    // Waiting to be killed; a parent that went away must not leave us behind.
    std::this_thread::sleep_for(std::chrono::seconds(kChildLifeLimitSeconds));
    return 5;
}

// Reads the file strictly: a complete settings file with all eight hotkeys.
bool ReadStrict(const std::string& path, State& out, std::string& why)
{
    const pd7::FileReadResult read = pd7::ReadWholeFile(path);
    if (read.status != pd7::FileReadStatus::Ok) {
        why = "file missing or unreadable";
        return false;
    }
    if (read.bytes.size() < 2 || read.bytes[0] != 0xFF || read.bytes[1] != 0xFE) {
        why = "no byte-order mark";
        return false;
    }
    const pd7::ProfileDocument doc = pd7::ProfileDocument::Parse(read.bytes);
    if (doc.Serialize() != read.bytes) {
        why = "not a file the program writes (torn line?)";
        return false;
    }
    if (doc.GetInt("HotKey", "count", -1) != static_cast<int>(kMoods)) {
        why = "count is not 8";
        return false;
    }
    State s;
    for (std::uint32_t k = 0; k < kMoods; ++k) {
        std::array<std::uint8_t, 8> record{};
        if (!doc.GetStruct("HotKey", std::to_string(k), record)) {
            why = "hotkey entry " + std::to_string(k) + " missing or broken";
            return false;
        }
        std::uint32_t mood = 0;
        std::uint32_t value = 0;
        std::memcpy(&mood, record.data(), 4);
        std::memcpy(&value, record.data() + 4, 4);
        s.hotKeys[mood] = static_cast<std::int32_t>(value);
    }
    s.volume = doc.GetInt("Config", "Volume", -1);
    if (doc.GetInt("Config", "TopMost", -1) != 0 || doc.GetInt("Config", "EnableHotKey", -1) != 1) {
        why = "TopMost or EnableHotKey lost";
        return false;
    }
    out = s;
    return true;
}

std::size_t CountTemporaries(const std::string& path)
{
    namespace fs = std::filesystem;
    const std::string prefix = fs::path(pd7::TemporaryNamePrefix(path)).filename().string();
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        n += entry.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

int RunParent(const char* self, int kills, unsigned seed, std::string folder)
{
    bool ownFolder = false;
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pd7-killloop-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 2;
        folder = pattern;
        ownFolder = true;
    }
    const std::string path = folder + "/" + CMoodConfigSettings::kFileName;
    std::filesystem::remove(path);
    {
        CMoodConfigSettings first;
        first.LoadConfig(folder);
        if (!first.FlushWrites(30000)) return 2;
    }

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(500, 30000);
    std::uint64_t known = 0; // the file holds the state after this change
    State knownState = InitialState();
    int failures = 0;
    std::uint64_t landedMoves = 0;
    std::printf("kill loop: %d kills, seed %u, folder %s\n", kills, seed, folder.c_str());

    for (int k = 1; k <= kills && failures == 0; ++k) {
        int fds[2];
        if (::pipe(fds) != 0) return 2;
        const std::string start = std::to_string(known);
        const pid_t pid = ::fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(self, self, "--child", folder.c_str(), start.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char ready = 0;
        const bool isReady = ::poll(&p, 1, kReadyTimeoutMs) == 1 && ::read(fds[0], &ready, 1) == 1 && ready == 'R';
        ::close(fds[0]);
        if (isReady) std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!isReady) {
            std::printf("kill %d: the child did not start (status %d)\n", k, status);
            ++failures;
            break;
        }

        State onDisk;
        std::string why;
        if (!ReadStrict(path, onDisk, why)) {
            std::printf("kill %d: broken settings file: %s\n", k, why.c_str());
            ++failures;
            break;
        }
        // Find the change after which the settings were what the file holds.
        State s = knownState;
        std::uint64_t c = known;
        while (!(s == onDisk) && c < known + kMaxChangesPerLife) Apply(s, ++c);
        if (!(s == onDisk)) {
            std::printf("kill %d: the file holds settings that no sequence of changes made\n", k);
            ++failures;
            break;
        }
        landedMoves += c != known;
        known = c;
        knownState = s;
        if (CountTemporaries(path) > 1) {
            std::printf("kill %d: temporary files pile up\n", k);
            ++failures;
        }
    }
    std::printf("kill loop: settings advanced to change %llu; %llu of %d kills found newer settings\n",
                static_cast<unsigned long long>(known), static_cast<unsigned long long>(landedMoves), kills);
    std::printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    if (ownFolder) std::filesystem::remove_all(folder);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argv[2], std::strtoull(argv[3], nullptr, 10));
    int kills = 40;
    unsigned seed = std::random_device{}();
    std::string folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--kills") == 0) kills = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (std::strcmp(argv[i], "--dir") == 0) folder = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: %s [--kills N] [--seed S] [--dir FOLDER]\n", argv[0]);
            return 2;
        }
    }
    if (kills <= 0) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return RunParent("/proc/self/exe", kills, seed, folder);
}
