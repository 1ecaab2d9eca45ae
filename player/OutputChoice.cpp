/*
 * Matches the stored choice against the server's current outputs and puts the result into words.
 * PickOutput makes the decision; FormatOutputList and DescribePick take its OutputPick, in which
 * an empty sink means the default output whatever the reason. RefusedChoice instead tests a choice
 * before it is kept.
 */
#include "player/OutputChoice.h"

#include <algorithm>

namespace pd7 {

OutputPick PickOutput(std::string_view choice, const std::optional<std::vector<SoundOutput>>& outputs)
{
    OutputPick pick;
    // No list is not the same as an empty one: here the pick keeps its initial NoServer, whereas
    // an empty list searched below gives CardAbsent or ChosenMissing.
    if (!outputs) return pick;
    if (choice == kOutputDefault) {
        pick.reason = OutputReason::Default;
        return pick;
    }
    const bool followCard = choice.empty() || choice == kOutputFollowCard;
    const auto found = std::find_if(outputs->begin(), outputs->end(), [&](const SoundOutput& o) {
        return followCard ? o.isCard : o.name == choice;
    });
    if (found == outputs->end()) {
        pick.reason = followCard ? OutputReason::CardAbsent : OutputReason::ChosenMissing;
        return pick;
    }
    pick.sink = found->name;
    pick.description = found->description;
    pick.reason = followCard ? OutputReason::CardPresent : OutputReason::Chosen;
    return pick;
}

std::string FormatOutputList(const std::optional<std::vector<SoundOutput>>& outputs, const OutputPick& inUse)
{
    // The default line bears the mark also when a missing card or output led there, since just the
    // sink is looked at.
    std::string text = std::string(kOutputDefault) + "\t默认输出\t" + (inUse.sink.empty() ? "in-use" : "") + "\n";
    if (!outputs) return text;
    for (const SoundOutput& o : *outputs) {
        std::string marks = o.isCard ? "card" : "";
        if (!inUse.sink.empty() && o.name == inUse.sink) marks += marks.empty() ? "in-use" : ",in-use";
        text += o.name + "\t" + o.description + "\t" + marks + "\n";
    }
    return text;
}

std::string RefusedChoice(const std::string& choice, const std::optional<std::vector<SoundOutput>>& outputs)
{
    if (choice == kOutputDefault || choice == kOutputFollowCard) return {};
    // Without a list no server name can be confirmed, so it is refused; "card" and "default" have
    // passed above.
    if (outputs && std::any_of(outputs->begin(), outputs->end(), [&](const SoundOutput& o) { return o.name == choice; }))
        return {};
    return "no output named " + choice + " (holvena-pd7 --output lists them)";
}

std::string DescribePick(const OutputPick& pick)
{
    switch (pick.reason) {
    case OutputReason::NoServer: return "default (no sound server lists its outputs)";
    case OutputReason::Default: return "default (chosen)";
    case OutputReason::CardPresent: return pick.sink + " (the card's own output; following the card)";
    case OutputReason::CardAbsent: return "default (following the card, whose output is not there)";
    case OutputReason::Chosen: return pick.sink + " (chosen)";
    case OutputReason::ChosenMissing: return "default (the chosen output is not there)";
    }
    return {};
}

} // namespace pd7
