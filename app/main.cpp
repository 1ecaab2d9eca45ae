// The program's entry point.
#include "app/CAppContext.h"
#include "app/CrashDump.h"
#include "platform/ProgramFolders.h"
#include "diagnose/Diagnose.h"
#include "platform/TerminationSignals.h"
#include "remote/AddCommand.h"
#include "remote/CommandLine.h"
#include "remote/ControlSocketPath.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteCommand.h"
#include "settings/DeviceIdFile.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// A second start without a command brings the running window up, through
// the control socket where it answers, else by finding the window.
void ActivateRunningInstance()
{
    using namespace pd7;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    RemoteRequest show;
    show.verb = RemoteVerb::Show;
    ClientReply reply = SendRemoteRequest(ControlSocketPath(), FormatRequest(show), deadline);
    if (reply.status == ClientReply::Status::Answered && reply.ok) return;
    CSingleInstance::ActivateExisting(CAppContext::kHostClassName, CAppContext::kMainTitle);
}

// --output alone with no program running: the outputs as the program
// would see them, with the stored choice marked.
int ListOutputs()
{
    using namespace pd7;
    CMoodConfigSettings settings;
    settings.InspectConfig(DataFolderPath());
    const DeviceIds ids = ReadDeviceIds(ProgramFolder());
    OutputList list(ids.vendorId, ids.productId);
    const auto outputs = list.Outputs(std::chrono::seconds(2));
    std::fputs(FormatOutputList(outputs, PickOutput(settings.OutputChoice(), outputs)).c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitDone : kExitNoAnswer;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace pd7;
    // A reader that went away (a closed pipe on standard output, a client
    // that hung up) makes a write fail with EPIPE, never ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The self-check only looks: before the application object, which would
    // make the data folder.
    if (WantsDiagnosis(argc, argv)) return RunDiagnosis(argc, argv);
    // A remote-control command is handed to the running program before
    // anything else is set up.
    CommandLineRequest command = ParseCommandLine(argc, argv);
    if (std::optional<int> status = AnswerAtOnce(command)) return *status;
    if (!command.addFiles.empty()) return RunAddCommand(command.addFiles, DataFolder);
    if (command.request) {
        RemoteCommandOutcome outcome = RunRemoteCommand(*command.request, CSingleInstance::kMutexName, DataFolder);
        if (outcome.listOutputsHere) return ListOutputs();
        if (!outcome.startProgram) return outcome.exitStatus;
    }

    CAppContext& app = App();
    InstallCrashHandler(app.m_dataFolder.c_str());

    if (!app.m_singleInstance.Create()) {
        // Another start got there first: hand the command to it.
        if (command.request) return RunRemoteCommand(*command.request, CSingleInstance::kMutexName, DataFolder).exitStatus;
        ActivateRunningInstance();
        return 0;
    }
    // From here on a termination request (a logout, `kill`) waits in a pipe
    // until the event loop runs and closes the window the ordinary way; it
    // must not kill the program half-way through its start.
    TerminationSignalFd();

    // The option is a plain, case-sensitive substring of the arguments. A
    // mood played from the command line starts the program in the tray.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
    bool startHidden = commandLine.find("-hide") != std::string::npos ||
                       (command.request && command.request->verb == RemoteVerb::Play);
    if (command.request && command.request->verb == RemoteVerb::Play) app.m_startRequest = command.request;

    if (!app.Init(argc, argv)) {
        app.m_singleInstance.Release();
        app.Shutdown();
        return -1;
    }
    app.RunMainWindow(startHidden);
    app.m_singleInstance.Release();
    app.Shutdown();
    return 0;
}
