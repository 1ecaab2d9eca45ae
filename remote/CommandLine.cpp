/*
 * Turns the arguments into one CommandLineRequest: a request for a running program, files to add,
 * help or version, or a usage error. ParseCommandLine goes from left to right and returns at the
 * first error, or at --help or --version. It only parses; AnswerAtOnce then prints what needs no
 * running program and gives the exit status, or hands back nothing so that the caller carries on.
 */
#include "remote/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace pd7 {
namespace {

// One row for each option that becomes a RemoteRequest. A row with valueOptional has takesValue
// set too, so that a second value is refused as one too many.
struct OptionDefinition {
    std::string_view name;
    RemoteVerb verb;
    bool takesValue;
    bool valueOptional = false; // --output: alone it lists, with a value it sets
};

// --add, --help and --version are not here because the parser handles them before it searches this
// table. A new verb with a value also needs its case in the parser's switch, or the value is
// dropped.
constexpr OptionDefinition kOptions[] = {
    {"--play", RemoteVerb::Play, true},     {"--stop", RemoteVerb::Stop, false},
    {"--show", RemoteVerb::Show, false},    {"--toggle", RemoteVerb::Toggle, false},
    {"--volume", RemoteVerb::Volume, true}, {"--hotkeys", RemoteVerb::HotKeys, true},
    {"--list", RemoteVerb::List, false},    {"--output", RemoteVerb::Output, true, true},
};

// Starts from an empty result, so whatever was parsed before the error is not carried out.
CommandLineRequest Usage(std::string text)
{
    CommandLineRequest result;
    result.usageError = std::move(text);
    return result;
}

// A word left after an option's own ones is refused rather than dropped: a
// name with a space that lost its quotes must not play some other mood.
bool IsStrayWord(std::string_view arg) { return !arg.starts_with("-"); }

constexpr const char kUsage[] =
    "Usage: holvena-pd7 [-hide] [OPTION]\n"
    "Without an option: starts the program, or brings up the one that runs.\n"
    "\n"
    "  -hide              start with only the tray icon\n"
    "  --play ID-or-NAME  play a mood (starts the program in the tray when none runs)\n"
    "  --stop             stop playback\n"
    "  --show             show and raise the window (starts the program shown)\n"
    "  --toggle           hide or show the window (starts the program shown)\n"
    "  --volume N         set the volume, 0 to 100\n"
    "  --hotkeys on|off   turn the hotkeys on or off\n"
    "  --list             one line per mood: id, page, name, hotkey\n"
    "  --output [NAME|default|card]  where the moods play; alone: list the outputs\n"
    "  --add FILE...      add sound files of your own (--add -- FILE... takes every argument)\n"
    "  --diagnose         report what the program finds on this machine\n"
    "  --help             print this text\n"
    "  --version          print the version\n"
    "\n"
    "Exit status: 0 done, 1 no answer from the running program, 2 usage error or\n"
    "unknown mood, 3 --add refused a file, 4 the mood cannot play.\n";

// PD7_VERSION has to be a string literal, since it is joined with its neighbours at compile time.
constexpr const char kVersion[] = "holvena-pd7 " PD7_VERSION "\n";

constexpr std::string_view kAddOption = "--add";
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
// The self-check's; it runs before the command line is read.
constexpr std::string_view kDiagnoseOption = "--diagnose";

// Written out by hand, as is kUsage: a new row in kOptions has to be added to both texts.
constexpr std::string_view kOneAtATime = "only one of --play, --stop, --show, --toggle, --volume, --hotkeys, --list, --output, --add at a time";

} // namespace

CommandLineRequest ParseCommandLine(int argc, const char* const* argv)
{
    CommandLineRequest result;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // Splits at the first '=', so "--play=a=b" has the value "a=b". Words with a single dash
        // are left whole.
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        if (arg == kAddOption) {
            if (result.request || !result.addFiles.empty()) return Usage(std::string(kOneAtATime));
            // "--add=a.wav b.wav" adds both files: the attached value first, then the words that
            // follow.
            if (hasValue) result.addFiles.emplace_back(value);
            while (i + 1 < argc) {
                const std::string_view next = argv[i + 1];
                if (next == kEndOfOptions) {
                    // Every argument after it is a file, "--x.wav" too.
                    ++i;
                    while (i + 1 < argc) result.addFiles.emplace_back(argv[++i]);
                    break;
                }
                // Left for the outer loop, which refuses a second command but still honours
                // --help. A name with a single dash, such as "-x.wav", is taken as a file.
                if (next.starts_with("--")) break;
                result.addFiles.emplace_back(argv[++i]);
            }
            // An empty name, as "--add=" gives, refuses the whole command before any file is
            // imported.
            if (result.addFiles.empty() || std::find(result.addFiles.begin(), result.addFiles.end(), "") != result.addFiles.end())
                return Usage("--add needs one or more sound files");
            continue;
        }
        // Starts from a fresh request, so "--stop --help" only prints the help. An error further
        // left has already returned by now.
        if (arg == kHelpOption || arg == kVersionOption) {
            if (hasValue) return Usage(std::string(arg) + " takes no value");
            CommandLineRequest info;
            info.help = arg == kHelpOption;
            info.version = arg == kVersionOption;
            return info;
        }
        const OptionDefinition* known = nullptr;
        for (const OptionDefinition& option : kOptions)
            if (option.name == arg) known = &option;
        if (!known) {
            // A mistyped "--" option must not start the program as if nothing had been asked. "--"
            // and --diagnose are let through, as are words without a double dash.
            if (arg.starts_with("--") && arg != kEndOfOptions && arg != kDiagnoseOption) {
                CommandLineRequest unknown = Usage("unknown option " + std::string(arg));
                unknown.showUsage = true;
                return unknown;
            }
            continue; // not ours: "-hide" and the rest keep their meaning
        }
        // Holds for the same option twice as well: "--stop --stop" is refused.
        if (result.request || !result.addFiles.empty()) return Usage(std::string(kOneAtATime));
        // Tested before takesValue, which is true for --output as well and would make its value
        // compulsory. A next word that starts with "-" is not taken as the value.
        if (known->valueOptional && !hasValue) {
            if (i + 1 < argc && IsStrayWord(argv[i + 1])) value = argv[++i];
        } else if (known->takesValue && !hasValue) {
            // Here the next argument is the value even if it starts with a dash, so "--volume -5"
            // is judged by ParseVolume and not as an option.
            if (i + 1 >= argc) return Usage(std::string(known->name) + " needs a value");
            value = argv[++i];
        } else if (!known->takesValue && hasValue) {
            return Usage(std::string(known->name) + " takes no value");
        }
        // By now i stands on the option's last own word, so "--play Deep Sleep" without quotes
        // finds "Sleep" here and is refused.
        if (i + 1 < argc && IsStrayWord(argv[i + 1])) {
            const std::string stray = "\"" + std::string(argv[i + 1]) + "\"";
            if (!known->takesValue) return Usage(std::string(known->name) + " takes no value, not " + stray);
            return Usage(std::string(known->name) + " takes one value; " + stray +
                         " is one too many (put a name with spaces in quotes)");
        }
        RemoteRequest request;
        request.verb = known->verb;
        switch (known->verb) {
        case RemoteVerb::Play:
            // The length is checked here so that an overlong name is a usage error and not a
            // request that cannot be sent; the longest that passes has kMaxRequestBytes - 9 bytes.
            if (value.empty() || !IsPrintableUtf8(value) || value.size() >= kMaxRequestBytes - 8)
                return Usage("--play needs a mood id or name (holvena-pd7 --list shows every mood)");
            request.mood = std::string(value);
            break;
        case RemoteVerb::Volume: {
            auto volume = ParseVolume(value);
            if (!volume) return Usage("--volume needs a number from 0 to 100");
            request.volume = *volume;
            break;
        }
        case RemoteVerb::HotKeys:
            // Compared exactly: "On" or "1" is refused.
            if (value != "on" && value != "off") return Usage("--hotkeys needs on or off");
            request.on = value == "on";
            break;
        case RemoteVerb::Output:
            // Unlike --play, an empty value has no test of its own here, since --output alone asks
            // for the list. A space is refused because the output goes by the server's name, not
            // by the description the user sees.
            if (!IsPrintableUtf8(value) || value.find(' ') != std::string_view::npos || value.size() >= kMaxRequestBytes - 8)
                return Usage("--output needs an output's name, default or card (holvena-pd7 --output lists them)");
            request.output = std::string(value);
            break;
        // The remaining verbs carry no value.
        default: break;
        }
        // Set only once the value has passed its checks. The loop goes on, so a second command or
        // an unknown option further right still turns the whole line into an error.
        result.request = std::move(request);
    }
    return result;
}

const char* UsageText() { return kUsage; }

const char* VersionText() { return kVersion; }

// The exit status when the command is finished here, nothing when the caller has to carry it out.
// Help and version go to stdout as the output asked for, errors to stderr.
std::optional<int> AnswerAtOnce(const CommandLineRequest& command)
{
    if (command.help) {
        std::fputs(kUsage, stdout);
        // Buffered text can fail as late as the flush, on a full disk for instance; that must not
        // count as done.
        return std::fflush(stdout) == 0 ? kExitDone : kExitNoAnswer;
    }
    if (command.version) {
        std::fputs(kVersion, stdout);
        return std::fflush(stdout) == 0 ? kExitDone : kExitNoAnswer;
    }
    if (!command.usageError.empty()) {
        std::fprintf(stderr, "holvena-pd7: %s\n", command.usageError.c_str());
        // The full usage follows only an unknown option; other errors name their problem in one
        // line that the long text would bury.
        if (command.showUsage) std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    return std::nullopt;
}

} // namespace pd7
