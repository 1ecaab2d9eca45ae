#include "remote/CommandLine.h"

#include <algorithm>
#include <string_view>

namespace pd7 {
namespace {

struct OptionDefinition {
    std::string_view name;
    RemoteVerb verb;
    bool takesValue;
};

constexpr OptionDefinition kOptions[] = {
    {"--play", RemoteVerb::Play, true},     {"--stop", RemoteVerb::Stop, false},
    {"--show", RemoteVerb::Show, false},    {"--toggle", RemoteVerb::Toggle, false},
    {"--volume", RemoteVerb::Volume, true}, {"--hotkeys", RemoteVerb::HotKeys, true},
    {"--list", RemoteVerb::List, false},
};

CommandLineRequest Usage(std::string text) { return {std::nullopt, {}, std::move(text)}; }

constexpr std::string_view kAddOption = "--add";
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kOneAtATime = "only one of --play, --stop, --show, --toggle, --volume, --hotkeys, --list, --add at a time";

} // namespace

CommandLineRequest ParseCommandLine(int argc, const char* const* argv)
{
    CommandLineRequest result;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        if (arg == kAddOption) {
            if (result.request || !result.addFiles.empty()) return Usage(std::string(kOneAtATime));
            if (hasValue) result.addFiles.emplace_back(value);
            while (i + 1 < argc) {
                const std::string_view next = argv[i + 1];
                if (next == kEndOfOptions) {
                    // Every argument after it is a file, "--x.wav" too.
                    ++i;
                    while (i + 1 < argc) result.addFiles.emplace_back(argv[++i]);
                    break;
                }
                if (next.starts_with("--")) break;
                result.addFiles.emplace_back(argv[++i]);
            }
            if (result.addFiles.empty() || std::find(result.addFiles.begin(), result.addFiles.end(), "") != result.addFiles.end())
                return Usage("--add needs one or more sound files");
            continue;
        }
        const OptionDefinition* known = nullptr;
        for (const OptionDefinition& option : kOptions)
            if (option.name == arg) known = &option;
        if (!known) continue; // not ours: "-hide" and the rest keep their meaning
        if (result.request || !result.addFiles.empty()) return Usage(std::string(kOneAtATime));
        if (known->takesValue && !hasValue) {
            if (i + 1 >= argc) return Usage(std::string(known->name) + " needs a value");
            value = argv[++i];
        } else if (!known->takesValue && hasValue) {
            return Usage(std::string(known->name) + " takes no value");
        }
        RemoteRequest request;
        request.verb = known->verb;
        switch (known->verb) {
        case RemoteVerb::Play:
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
            if (value != "on" && value != "off") return Usage("--hotkeys needs on or off");
            request.on = value == "on";
            break;
        default: break;
        }
        result.request = std::move(request);
    }
    return result;
}

} // namespace pd7
