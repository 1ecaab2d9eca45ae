// The running program, asked over its control socket without taking its lock.
#include "diagnose/Probes.h"
#include "remote/ControlSocketPath.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteRequest.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

constexpr std::chrono::seconds kAnswerTime{2};

// The socket's folder is made when missing; without a runtime folder that
// would be a new folder under /tmp, so its absence is asked first.
bool SocketFolderExists()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return true;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/holvena-pd7-" + std::to_string(getuid());
    struct stat st{};
    return ::lstat(folder.c_str(), &st) == 0;
}

} // namespace

RunningProgram AskRunningProgram()
{
    RunningProgram running;
    if (!SocketFolderExists()) return running;
    const std::string path = ControlSocketPath();
    if (path.empty()) return running;
    RemoteRequest request;
    request.verb = RemoteVerb::Card;
    ClientReply reply = SendRemoteRequest(path, FormatRequest(request), std::chrono::steady_clock::now() + kAnswerTime);
    switch (reply.status) {
    case ClientReply::Status::NoInstance: break;
    case ClientReply::Status::NoAnswer: running.state = RunningProgram::State::Silent; break;
    case ClientReply::Status::Answered:
        // An older program refuses the request: it runs, the answer is unknown.
        running.state = reply.ok ? RunningProgram::State::Answered : RunningProgram::State::Silent;
        running.cardOpen = reply.ok && reply.text == "open\n";
        break;
    }
    return running;
}

} // namespace pd7
