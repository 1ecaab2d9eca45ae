/*
 * Turns one parsed request into a call on the program's IRemoteControl and packs the outcome into
 * an answer, which FormatAnswer then writes as socket text. Requests that only act share the empty
 * ok answer at the end of the switch, while queries and refusals return from inside it.
 */
#include "remote/RemoteControl.h"

#include "remote/MoodLookup.h"

#include <utility>

namespace pd7 {

RemoteAnswer ExecuteRequest(const RemoteRequest& request, IRemoteControl& control)
{
    switch (request.verb) {
    case RemoteVerb::Play: {
        const std::vector<UserSound> userSounds = control.UserSounds();
        MoodMatch match = FindMoodByIdOrName(request.mood, MoodCatalogue::Pages(), userSounds);
        if (match.kind != MoodMatch::Kind::Found) return {false, DescribeMismatch(request.mood, match)};
        std::string failure = control.PlayMood(match.id);
        // The third field marks this as failed: FormatAnswer then sends "failed " instead of
        // "error ", and RemoteCommand.cpp exits with kExitFailed instead of kExitUsage.
        if (!failure.empty()) return {false, std::move(failure), true};
        break;
    }
    case RemoteVerb::Stop: control.StopMood(); break;
    case RemoteVerb::Show: control.ShowWindow(); break;
    case RemoteVerb::Toggle: control.ToggleWindow(); break;
    case RemoteVerb::Volume:
        // ParseRequest already bounds the number, but a RemoteRequest can also be filled in
        // without it.
        if (request.volume < 0 || request.volume > 100) return {false, "volume needs a number from 0 to 100"};
        control.SetVolume(request.volume);
        break;
    case RemoteVerb::HotKeys: control.SetHotKeys(request.on); break;
    case RemoteVerb::List: return {true, control.MoodList()};
    case RemoteVerb::Card: return {true, control.CardOpen() ? "open\n" : "closed\n"};
    case RemoteVerb::Sounds: control.UserSoundsChanged(); break;
    case RemoteVerb::Output: {
        if (request.output.empty()) return {true, control.OutputList()};
        std::string refused = control.SetOutput(request.output);
        if (!refused.empty()) return {false, std::move(refused)};
        break;
    }
    }
    return {true, {}};
}

std::string FormatAnswer(const RemoteAnswer& answer)
{
    if (answer.ok) return "ok\n" + answer.text;
    std::string reason = answer.text;
    // A reason must stay on one line, so "a\nb" travels as "error a b\n"; an ok body keeps its
    // line ends.
    for (char& c : reason)
        if (c == '\n') c = ' ';
    return (answer.failed ? "failed " : "error ") + reason + '\n';
}

} // namespace pd7
