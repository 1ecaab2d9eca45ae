// The user's own sounds: how many the list holds, and which of their clips
// a click could not play. Reads the list and opens each clip; writes,
// removes and locks nothing (no Load(), which cleans the clips' folder up).
#include "diagnose/Probes.h"
#include "platform/ProgramFolders.h"
#include "usersounds/ClipWave.h"
#include "usersounds/UserSoundStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

// Each sound as "name (id)", one after the other.
std::string Named(const std::vector<std::string>& entries)
{
    std::string text;
    // The separator goes in only once there is text before it: "bell (3)" and "rain (7)" become
    // "bell (3), rain (7)". Entries for unreadable clips also carry their reason.
    for (const std::string& entry : entries) text += (text.empty() ? "" : ", ") + entry;
    return text;
}

} // namespace

void ProbeUserSounds(DiagnosticReport& report)
{
    const std::string folder = DataFolderPath();
    if (folder.empty()) {
        report.Add("own sounds", "none (no data folder)");
        return;
    }
    UserSoundStore store(folder);
    const std::string& list = store.ListPath();
    struct stat st{};
    // A list that cannot be looked up counts as no sounds at all, and the lines about missing and
    // unreadable clips are then left out.
    if (::stat(list.c_str(), &st) != 0) {
        report.Add("own sounds", "0");
        return;
    }
    // Opened only to learn whether it can be read and, if not, why. Without this test a list that
    // is there but closed to this user could not be reported with its cause.
    if (const int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::close(fd);
    } else {
        // Taken before anything else is called, since a later call may change errno.
        const std::string why = std::strerror(errno);
        report.AddProblem("own sounds", "unknown (" + list + ": " + why + ")",
                          "the page shows none of them; fix the file's owner or permissions");
        return;
    }
    store.Reload();
    report.Add("own sounds", std::to_string(store.Sounds().size()));
    std::vector<std::string> missing;
    std::vector<std::string> unreadable;
    // Each sound ends up in at most one of the two lists: the checks go from presence to
    // permission to content, and the first that fails decides.
    for (const UserSound& sound : store.Sounds()) {
        const std::string path = store.ClipPath(sound);
        const std::string named = sound.name + " (" + std::to_string(sound.id) + ")";
        if (::stat(path.c_str(), &st) != 0) {
            missing.push_back(named);
            continue;
        }
        // stat() succeeds on a file this user may not read, so only opening it shows a permission
        // problem.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            unreadable.push_back(named + ": " + std::strerror(errno));
            continue;
        }
        ::close(fd);
        // The file can be opened, so what is left to check is its content; a clip for which no
        // frame count comes back is listed as unreadable.
        if (!ClipWaveFileFrames(path)) unreadable.push_back(named + ": not a clip the program wrote");
    }
    if (missing.empty()) {
        report.Add("own sounds missing", "none");
    } else {
        report.AddProblem("own sounds missing", Named(missing),
                          "their buttons say 未找到声音资源; delete them and add the files again");
    }
    if (unreadable.empty()) {
        report.Add("own sounds unreadable", "none");
    } else {
        report.AddProblem("own sounds unreadable", Named(unreadable),
                          "fix the owner or permissions of the files in " + store.ClipFolder() +
                              ", or delete the sounds and add them again");
    }
}

} // namespace pd7
