#pragma once
// Where the next mood plays: the user's choice (follow the card, the
// default output, or one output by its server name) against the outputs the
// server has at that moment.
#include "player/OutputList.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

// The choice as the settings file and the command line spell it; any other
// value is an output's server name.
constexpr const char* kOutputFollowCard = "card";
constexpr const char* kOutputDefault = "default";

enum class OutputReason {
    NoServer,      // no sound server to ask: SDL's default output
    Default,       // the user chose the default output
    CardPresent,   // following the card, which is plugged in
    CardAbsent,    // following the card, which is not there
    Chosen,        // the output the user chose
    ChosenMissing, // the output the user chose is gone: the default instead
};

struct OutputPick {
    std::string sink;        // empty: the server's default output
    std::string description; // of `sink`
    OutputReason reason = OutputReason::NoServer;
};

OutputPick PickOutput(std::string_view choice, const std::optional<std::vector<SoundOutput>>& outputs);

// What --output prints: a line for the default output, then one per output
// (the card's first): name, description and marks ("card", "in-use"),
// tab-separated.
std::string FormatOutputList(const std::optional<std::vector<SoundOutput>>& outputs, const OutputPick& inUse);

// The stored choice as the command line and the bus show it.
inline std::string ShownChoice(const std::string& stored) { return stored.empty() ? kOutputFollowCard : stored; }

// Why `choice` cannot be kept (an output the server does not list), empty
// when it can.
std::string RefusedChoice(const std::string& choice, const std::optional<std::vector<SoundOutput>>& outputs);

// The pick and why, in a line of the self-check's report.
std::string DescribePick(const OutputPick& pick);

} // namespace pd7
