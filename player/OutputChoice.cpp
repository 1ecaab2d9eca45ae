#include "player/OutputChoice.h"

#include <algorithm>

namespace pd7 {

OutputPick PickOutput(std::string_view choice, const std::optional<std::vector<SoundOutput>>& outputs)
{
    OutputPick pick;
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
    if (outputs && std::any_of(outputs->begin(), outputs->end(), [&](const SoundOutput& o) { return o.name == choice; }))
        return {};
    return "no output named " + choice + " (holvena-pd7 --output lists them)";
}

std::string DescribePick(const OutputPick& pick)
{
    switch (pick.reason) {
    case OutputReason::NoServer: return "默认输出（没有声音服务器可问）";
    case OutputReason::Default: return "默认输出（所选）";
    case OutputReason::CardPresent: return pick.sink + "（跟随声卡，声卡已插入）";
    case OutputReason::CardAbsent: return "默认输出（跟随声卡，声卡未插入）";
    case OutputReason::Chosen: return pick.sink + "（所选）";
    case OutputReason::ChosenMissing: return "默认输出（所选播放设备不存在）";
    }
    return {};
}

} // namespace pd7
