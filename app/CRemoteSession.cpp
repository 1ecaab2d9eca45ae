/*
 * Carries out remote requests by calling the main window's panel or the application object's mood
 * settings, so it keeps almost no state of its own. Start hands this object to the socket server
 * and the bus as their IRemoteControl, and a request from the command line goes through
 * ExecuteRequest to the same methods. The bus is also prompted to check what is playing when the
 * panel reports a playback change or a remote stop comes in.
 */
#include "app/CRemoteSession.h"

#include "app/CAppContext.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "platform/TickCount.h"
#include "remote/ControlBus.h"
#include "remote/ControlServer.h"
#include "remote/ControlSocketPath.h"
#include "remote/MoodList.h"
#include "ui/CMainDlg.h"

#include <cstdio>

namespace pd7 {

CRemoteSession::CRemoteSession(CMainDlg& window) : m_window(window) {}

// The listener captures this object and uses m_bus, so it is removed here, before the members are
// destroyed.
CRemoteSession::~CRemoteSession() { m_window.Panel().SetPlaybackListener(nullptr); }

void CRemoteSession::Start()
{
    m_server = std::make_unique<ControlServer>(static_cast<IRemoteControl&>(*this));
    m_server->Listen(ControlSocketPath());
    m_bus = std::make_unique<ControlBus>(static_cast<IRemoteControl&>(*this));
    // A null m_bus means no bus object is registered; later uses test for it.
    if (!m_bus->Register()) m_bus.reset();
    m_window.Panel().SetPlaybackListener([this] {
        if (m_bus) m_bus->CheckPlaying();
    });
}

void CRemoteSession::RunStartRequest(const RemoteRequest& request)
{
    // The command that started the program has nobody left to answer: its
    // failure goes where the program's other messages go.
    const RemoteAnswer answer = ExecuteRequest(request, *this);
    if (!answer.ok) std::fprintf(stderr, "holvena-pd7: %s\n", answer.text.c_str());
}

std::string CRemoteSession::PlayMood(MoodId id)
{
    std::string failure;
    // An empty result means success, so a failure without a reason gets a general text.
    if (!m_window.Panel().TriggerMood(id, &failure) && failure.empty()) failure = CMoodConfig::kTextNoResource;
    return failure;
}

void CRemoteSession::StopMood()
{
    App().m_moodConfig.StopMood();
    if (m_bus) m_bus->CheckPlaying();
}

void CRemoteSession::ShowWindow() { m_window.SendMessage(WM_ACTIVATE_REQUEST); }

void CRemoteSession::ToggleWindow() { m_window.SendMessage(CMainDlg::kTrayCallbackMessage, 0, WM_LBUTTONDOWN); }

void CRemoteSession::SetVolume(int volume) { m_window.Panel().ChangeVolume(volume); }

void CRemoteSession::SetHotKeys(bool on) { m_window.Panel().SwitchHotKeys(on); }

std::string CRemoteSession::MoodList() { return FormatMoodList(App().m_moodConfig.HotKeys(), App().m_userSounds.Sounds()); }

std::vector<UserSound> CRemoteSession::UserSounds()
{
    return {App().m_userSounds.Sounds().begin(), App().m_userSounds.Sounds().end()};
}

void CRemoteSession::UserSoundsChanged() { m_window.Panel().UserSoundsChanged(); }

MoodId CRemoteSession::PlayingMood()
{
    const CMoodConfig& config = App().m_moodConfig;
    // A clip started at tick 1000 with length 500 counts as playing at 1499 and no longer at 1500.
    if (config.ClipLength() == 0 || GetTickCount() - config.ClipStart() >= config.ClipLength()) return 0;
    return m_window.Panel().LastStartedMood();
}

std::string CRemoteSession::OutputList()
{
    CMoodConfig& config = App().m_moodConfig;
    const auto outputs = config.Outputs();
    return FormatOutputList(outputs, PickOutput(config.OutputChoice(), outputs));
}

std::string CRemoteSession::OutputChoice() { return ShownChoice(App().m_moodConfig.OutputChoice()); }

std::string CRemoteSession::SetOutput(const std::string& choice)
{
    CMoodConfig& config = App().m_moodConfig;
    // An empty string means accepted; a refused choice leaves the current setting untouched.
    std::string refused = RefusedChoice(choice, config.Outputs());
    if (refused.empty()) config.SetOutputChoice(choice);
    return refused;
}

bool CRemoteSession::CardOpen()
{
    CDeviceManager* manager = App().m_deviceManager;
    return manager && manager->IsOpen();
}

} // namespace pd7
