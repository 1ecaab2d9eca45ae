#include "remote/RemoteCommand.h"

#include "platform/InstanceLock.h"
#include "remote/CommandLine.h"
#include "remote/ControlSocketPath.h"
#include "remote/MoodList.h"
#include "remote/MoodLookup.h"
#include "remote/RemoteClient.h"
#include "settings/MoodConfigSettings.h"
#include "usersounds/UserSoundStore.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace pd7 {
namespace {

using Clock = std::chrono::steady_clock;

// How long a running program has to answer.
constexpr std::chrono::seconds kAnswerTime{3};
// How often to knock again while a starting program has its lock but not
// yet its socket.
constexpr std::chrono::milliseconds kRetryPause{20};

bool FileExists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The settings as the program would find them, without creating a file.
void LoadSettingsForReading(CMoodConfigSettings& settings, const std::string& dataFolder)
{
    bool exists = !dataFolder.empty() && FileExists(dataFolder + "/" + CMoodConfigSettings::kFileName);
    settings.LoadConfig(exists ? dataFolder : std::string());
}

// The user's own sounds as stored, read without changing anything.
std::vector<UserSound> StoredUserSounds(const std::string& dataFolder)
{
    if (dataFolder.empty()) return {};
    UserSoundStore store(dataFolder);
    store.Reload();
    return {store.Sounds().begin(), store.Sounds().end()};
}

// What a request does to the settings file when no program runs; the
// instance lock is held meanwhile, so no program starts up half-way through.
int RunWithoutProgram(const RemoteRequest& request, const std::string& dataFolder)
{
    switch (request.verb) {
    case RemoteVerb::Stop: return kExitDone;
    case RemoteVerb::List: {
        CMoodConfigSettings settings;
        LoadSettingsForReading(settings, dataFolder);
        std::fputs(FormatMoodList(settings.HotKeys(), StoredUserSounds(dataFolder)).c_str(), stdout);
        return kExitDone;
    }
    case RemoteVerb::Volume:
    case RemoteVerb::HotKeys:
    case RemoteVerb::Output: {
        if (dataFolder.empty()) {
            std::fputs("holvena-pd7: no folder for the settings file\n", stderr);
            return kExitNoAnswer;
        }
        CMoodConfigSettings settings;
        settings.LoadConfig(dataFolder);
        if (request.verb == RemoteVerb::Volume) settings.WriteVolume(request.volume);
        else if (request.verb == RemoteVerb::Output) settings.WriteOutputChoice(request.output);
        else settings.WriteEnableHotKey(request.on);
        if (!settings.FlushWrites(5000) || !settings.WritesSaved()) {
            std::fputs("holvena-pd7: the settings file could not be written\n", stderr);
            return kExitNoAnswer;
        }
        return kExitDone;
    }
    default: return kExitDone;
    }
}

// What the command exits with after the running program answered.
int ExitStatusOf(const ClientReply& reply)
{
    if (reply.ok) return kExitDone;
    return reply.failed ? kExitFailed : kExitUsage;
}

} // namespace

RemoteCommandOutcome RunRemoteCommand(const RemoteRequest& given, const std::string& lockName,
                                      std::string (*dataFolder)())
{
    RemoteRequest request = given;
    if (request.verb == RemoteVerb::Play) {
        // Found here already, so that a wrong name never starts a program.
        MoodMatch match = FindMoodByIdOrName(request.mood);
        // The user's own sounds are read only when no built-in mood answers.
        if (match.kind == MoodMatch::Kind::Unknown)
            match = FindMoodByIdOrName(request.mood, MoodCatalogue::Pages(), StoredUserSounds(dataFolder()));
        if (match.kind != MoodMatch::Kind::Found) {
            std::fprintf(stderr, "holvena-pd7: %s\n", DescribeMismatch(request.mood, match).c_str());
            return {false, kExitUsage};
        }
        request.mood = std::to_string(match.id);
    }

    const std::string socketPath = ControlSocketPath();
    const std::string line = FormatRequest(request);
    const auto deadline = Clock::now() + kAnswerTime;
    for (;;) {
        ClientReply reply = SendRemoteRequest(socketPath, line, deadline);
        if (reply.status == ClientReply::Status::Answered) {
            if (reply.ok) std::fputs(reply.text.c_str(), stdout);
            else std::fprintf(stderr, "holvena-pd7: %s\n", reply.text.c_str());
            return {false, ExitStatusOf(reply)};
        }
        if (reply.status == ClientReply::Status::NoAnswer) break;
        if (reply.status == ClientReply::Status::Busy) {
            std::fputs("holvena-pd7: the running program is busy with other commands; try again\n", stderr);
            return {false, kExitNoAnswer};
        }
        // Nobody listens. Either no program runs (then its lock is free) or
        // one is still starting up and will listen in a moment.
        // Where no folder can take the lock at all, no program can hold it
        // either: the program then runs unguarded, and so may we.
        InstanceLock lock;
        if (lock.Acquire(lockName) != InstanceLock::Result::HeldByAnother) {
            if (request.verb == RemoteVerb::Play || request.verb == RemoteVerb::Show ||
                request.verb == RemoteVerb::Toggle)
                return {true, kExitDone};
            if (request.verb == RemoteVerb::Output && request.output.empty()) return {false, kExitDone, true};
            return {false, RunWithoutProgram(request, dataFolder())};
        }
        if (Clock::now() + kRetryPause >= deadline) break;
        std::this_thread::sleep_for(kRetryPause);
    }
    std::fputs("holvena-pd7: the running program did not answer within 3 s\n", stderr);
    return {false, kExitNoAnswer};
}

} // namespace pd7
