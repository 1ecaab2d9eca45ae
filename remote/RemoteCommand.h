#pragma once
// Carrying out a remote-control option of the command line: handed to the
// running program over the control socket, or, when none runs, done on the
// settings file or left to a fresh start of the program.
#include "remote/RemoteRequest.h"

#include <string>

namespace pd7 {

struct RemoteCommandOutcome {
    bool startProgram = false; // none runs: start the program and then run the request in it
    int exitStatus = 0;        // otherwise: what the command exits with
    // --output alone and no program runs: the caller asks the sound server
    // itself (the command line's side loads no audio library).
    bool listOutputsHere = false;
};

// lockName: the single-instance lock; dataFolder: finds (and makes) the
// folder of the settings file, asked only when no program runs. Writes the
// list to standard output and one line per failure to standard error.
RemoteCommandOutcome RunRemoteCommand(const RemoteRequest& request, const std::string& lockName,
                                      std::string (*dataFolder)());

} // namespace pd7
