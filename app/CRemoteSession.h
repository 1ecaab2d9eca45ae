#pragma once
// The remote control of a running program: the control socket and the
// session bus object, both doing what the main window's own controls do.
// Lives while the main window does.
#include "remote/RemoteControl.h"

#include <memory>

namespace pd7 {

class CMainDlg;
class ControlServer;
class ControlBus;

class CRemoteSession : private IRemoteControl {
public:
    explicit CRemoteSession(CMainDlg& window);
    ~CRemoteSession() override;
    CRemoteSession(const CRemoteSession&) = delete;
    CRemoteSession& operator=(const CRemoteSession&) = delete;

    // Opens the socket and the bus object; each that cannot be had is left
    // out with a trace.
    void Start();
    // Runs a request that the command line brought with it when no
    // program ran yet.
    void RunStartRequest(const RemoteRequest& request);

private:
    std::string PlayMood(MoodId id) override;
    void StopMood() override;
    void ShowWindow() override;
    void ToggleWindow() override;
    void SetVolume(int volume) override;
    void SetHotKeys(bool on) override;
    std::string MoodList() override;
    MoodId PlayingMood() override;
    bool CardOpen() override;
    std::string OutputList() override;
    std::string OutputChoice() override;
    std::string SetOutput(const std::string& choice) override;
    std::vector<UserSound> UserSounds() override;
    void UserSoundsChanged() override;

    CMainDlg& m_window;
    std::unique_ptr<ControlServer> m_server;
    std::unique_ptr<ControlBus> m_bus;
};

} // namespace pd7
