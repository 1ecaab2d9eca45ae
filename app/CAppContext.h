#pragma once
// The one application object: everything the program keeps for its whole
// run, from static construction to static destruction, and the steps of
// start-up, running the main window and shutdown.
#include "HidDevice/CHidDeviceBuilder.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "app/CSingleInstance.h"
#include "player/MoodConfigPlayer.h"
#include "remote/RemoteRequest.h"
#include "usersounds/UserSoundStore.h"

#include <memory>
#include <optional>
#include <string>

namespace pd7 {

class CMainDlg;
class CDeviceManager;
class SApplication;
class CHidNotification;
class SSkinLoader;

class CAppContext {
public:
    static constexpr const char* kHostClassName = "{0A0D474A-C849-48B5-841C-F86A5487A166}";
    static constexpr const char* kMainTitle = "HOLVENA PD7";

    CAppContext();
    ~CAppContext();
    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    bool Init(int& argc, char** argv);
    bool InitUi(int& argc, char** argv);
    int RunMainWindow(bool startHidden);
    void Shutdown();

    CMoodConfig m_moodConfig;
    CMainDlg* m_mainDlg = nullptr;
    std::string m_programFolder;
    std::string m_dataFolder;
    // The user's own sounds, beside the built-in moods.
    UserSoundStore m_userSounds;
    CSingleInstance m_singleInstance;
    CDeviceManager* m_deviceManager = nullptr; // the builder's
    std::unique_ptr<CHidDeviceBuilder> m_deviceBuilder;
    CParameterController m_paramController;
    int m_vid = 0;
    int m_pid = 0;
    std::string m_imgDecoderName;
    std::unique_ptr<SApplication> m_app;
    std::unique_ptr<SSkinLoader> m_skinLoader;
    // A mood the command line asked for when no program ran: played once
    // the main window is up.
    std::optional<RemoteRequest> m_startRequest;

private:
    bool m_shutDown = false;
};

// The application object.
CAppContext& App();

// The tooltip layout name that the tip bubble reads.
extern std::string g_tooltipLayoutName;

} // namespace pd7
