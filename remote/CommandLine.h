#pragma once
// The remote-control options of the command line:
//
//   --play ID-or-NAME   --stop   --show   --toggle
//   --volume N          --hotkeys on|off  --list
//   --add FILE...       (the files up to the next "--" option; after a
//                        lone "--" every argument is a file: --add -- --x.wav)
//   --help   --version  (print and end; nothing else happens)
//
// "--diagnose" is the self-check's (diagnose/). Any other argument that
// begins with "--" is a usage error; the rest keep their meaning ("-hide"
// anywhere starts hidden), and none of these options contains that text.
#include "remote/RemoteRequest.h"

#include <optional>
#include <string>
#include <vector>

namespace pd7 {

struct CommandLineRequest {
    std::optional<RemoteRequest> request; // none: an ordinary start
    std::vector<std::string> addFiles;    // --add: sounds of the user's own to add
    std::string usageError;               // set: print it and exit with status 2
    bool showUsage = false;               // with usageError: the usage text follows it
    bool help = false;                    // --help: print UsageText() and end
    bool version = false;                 // --version: print VersionText() and end
};

CommandLineRequest ParseCommandLine(int argc, const char* const* argv);

// What --help prints: one line per option.
const char* UsageText();
// What --version prints, with its newline.
const char* VersionText();

// Prints what the request asks for before anything starts (--help,
// --version, a usage error) and gives the exit status; none when the
// command line goes on to do its work.
std::optional<int> AnswerAtOnce(const CommandLineRequest& command);

// Exit statuses of a remote-control command.
constexpr int kExitDone = 0;
constexpr int kExitNoAnswer = 1;
constexpr int kExitUsage = 2;
// --add: at least one file was refused (each says why).
constexpr int kExitRefused = 3;
// The running program took the request but could not carry it out (a mood
// that cannot play: no sound output, a sound of the user's whose file is
// gone); it says why.
constexpr int kExitFailed = 4;

} // namespace pd7
