// The installed "holvena-pd7" command. It loads no GUI, audio or bus
// library, so a remote-control option (--play, --stop, ...) reaches a
// running program at once; anything else, and a command that needs a
// program when none runs, becomes the program beside it (same process, same
// arguments).
#include "app/CSingleInstance.h"
#include "platform/ProgramFolders.h"
#include "diagnose/Diagnose.h"
#include "remote/AddCommand.h"
#include "remote/CommandLine.h"
#include "remote/RemoteCommand.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

int BecomeProgram(char** argv)
{
    std::string program = pd7::ProgramFolder() + "/holvena-pd7";
    argv[0] = program.data();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "holvena-pd7: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return pd7::kExitNoAnswer;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace pd7;
    // A reader that went away (a closed pipe on standard output, a client
    // that hung up) makes a write fail with EPIPE, never ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The self-check needs the program's libraries, and comes before any
    // command beside it.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kDiagnoseOption) == 0) return BecomeProgram(argv);
    CommandLineRequest command = ParseCommandLine(argc, argv);
    if (std::optional<int> status = AnswerAtOnce(command)) return *status;
    if (!command.addFiles.empty()) return RunAddCommand(command.addFiles, DataFolder);
    if (!command.request) return BecomeProgram(argv);
    RemoteCommandOutcome outcome = RunRemoteCommand(*command.request, CSingleInstance::kMutexName, DataFolder);
    // Listing the outputs needs the sound server's library: the program does it.
    if (!outcome.startProgram && !outcome.listOutputsHere) return outcome.exitStatus;
    return BecomeProgram(argv);
}
