#pragma once
// What the running program offers remote-control clients (the control socket
// and the session bus alike), and the one place where a request becomes a
// call and an answer.
#include "remote/RemoteRequest.h"
#include "ui/MoodCatalogue.h"
#include "usersounds/UserSounds.h"

#include <string>
#include <vector>

namespace pd7 {

class IRemoteControl {
public:
    virtual ~IRemoteControl() = default;
    // Each does what its control in the window does.
    // A click on the mood; why it did not play (the text the click's
    // message box would show), empty when it plays. Shows no window.
    virtual std::string PlayMood(MoodId id) = 0;
    virtual void StopMood() = 0;            // the stop button
    virtual void ShowWindow() = 0;          // tray menu "显示窗口"
    virtual void ToggleWindow() = 0;        // a left click on the tray icon
    virtual void SetVolume(int volume) = 0; // the volume slider
    virtual void SetHotKeys(bool on) = 0;   // the "热键" check box
    virtual std::string MoodList() = 0;     // FormatMoodList of the settings in use
    // The mood that plays, 0 when none.
    virtual MoodId PlayingMood() = 0;
    // Whether the program has the sound card open now.
    virtual bool CardOpen() = 0;
    // The user's own sounds as the window shows them.
    virtual std::vector<UserSound> UserSounds() = 0;
    // Someone else changed the stored list of the user's sounds.
    virtual void UserSoundsChanged() = 0;
    // The sound outputs, one per line (FormatOutputList).
    virtual std::string OutputList() = 0;
    // Where the moods play: "card", "default" or an output's name.
    virtual std::string OutputChoice() = 0;
    // Keeps that choice for the next mood, as the tray menu does; why not
    // (an output the server does not have), empty when kept.
    virtual std::string SetOutput(const std::string& choice) = 0;
};

struct RemoteAnswer {
    bool ok = false;
    std::string text; // ok: the body (the list); else the reason
    // Not ok: the request was right but could not be carried out (a mood
    // that cannot play), rather than refused.
    bool failed = false;
};

// Runs one request; a mood that is unknown or whose name is shared is
// refused with the reason and changes nothing; a mood that cannot play
// fails with the reason.
RemoteAnswer ExecuteRequest(const RemoteRequest& request, IRemoteControl& control);

// The answer as it travels back over the socket: "ok\n<body>",
// "error <reason>\n" (refused) or "failed <reason>\n".
std::string FormatAnswer(const RemoteAnswer& answer);

} // namespace pd7
