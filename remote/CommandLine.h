#pragma once
// The remote-control options of the command line:
//
//   --play ID-or-NAME   --stop   --show   --toggle
//   --volume N          --hotkeys on|off  --list
//
// Every other argument keeps its meaning ("-hide" anywhere starts hidden),
// and none of these options contains that text.
#include "remote/RemoteRequest.h"

#include <optional>
#include <string>

namespace pd7 {

struct CommandLineRequest {
    std::optional<RemoteRequest> request; // none: an ordinary start
    std::string usageError;               // set: print it and exit with status 2
};

CommandLineRequest ParseCommandLine(int argc, const char* const* argv);

// Exit statuses of a remote-control command.
constexpr int kExitDone = 0;
constexpr int kExitNoAnswer = 1;
constexpr int kExitUsage = 2;

} // namespace pd7
