// The running program, asked over its control socket without taking its lock.
#include "diagnose/Probes.h"
#include "remote/ControlSocketPath.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteRequest.h"

#include <chrono>
#include <string>

namespace pd7 {
namespace {

constexpr std::chrono::seconds kAnswerTime{2};

} // namespace

RunningProgram AskRunningProgram()
{
    RunningProgram running;
    const std::string path = ControlSocketPath();
    if (path.empty()) return running;
    RemoteRequest request;
    request.verb = RemoteVerb::Card;
    ClientReply reply = SendRemoteRequest(path, FormatRequest(request), std::chrono::steady_clock::now() + kAnswerTime);
    switch (reply.status) {
    case ClientReply::Status::NoInstance: break;
    case ClientReply::Status::NoAnswer:
    case ClientReply::Status::Busy: running.state = RunningProgram::State::Silent; break;
    case ClientReply::Status::Answered:
        // An older program refuses the request: it runs, the answer is unknown.
        running.state = reply.ok ? RunningProgram::State::Answered : RunningProgram::State::Silent;
        running.cardOpen = reply.ok && reply.text == "open\n";
        break;
    }
    return running;
}

} // namespace pd7
