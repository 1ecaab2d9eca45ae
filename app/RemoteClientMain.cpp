// holvena-pd7-ctl: the remote-control options alone, for key bindings that
// must be heard at once. It loads no GUI, audio or bus library; when no
// program runs and the command needs one, it becomes the program.
#include "app/CSingleInstance.h"
#include "app/ProgramFolders.h"
#include "remote/CommandLine.h"
#include "remote/RemoteCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace pd7;
    CommandLineRequest command = ParseCommandLine(argc, argv);
    if (!command.usageError.empty() || !command.request) {
        std::fprintf(stderr, "holvena-pd7-ctl: %s\n",
                     command.usageError.empty() ? "give one of --play ID-or-NAME, --stop, --show, --toggle, "
                                                  "--volume N, --hotkeys on|off, --list"
                                                : command.usageError.c_str());
        return kExitUsage;
    }
    RemoteCommandOutcome outcome = RunRemoteCommand(*command.request, CSingleInstance::kMutexName, DataFolder());
    if (!outcome.startProgram) return outcome.exitStatus;
    std::string program = ProgramFolder() + "/holvena-pd7";
    argv[0] = program.data();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "holvena-pd7-ctl: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return kExitNoAnswer;
}
