#include "app/CAppContext.h"

#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "app/CRemoteSession.h"
#include "app/DisplayLoss.h"
#include "platform/ProgramFolders.h"
#include "platform/TerminationSignals.h"
#include "settings/DeviceIdFile.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/SHostDialog.h"
#include "toolkit/shell/SMenu.h"
#include "toolkit/shell/SMessageBox.h"
#include "ui/CMainDlg.h"
#include "ui/SSkinLoader.h"

#include <QTimer>

#include <utility>

namespace pd7 {
namespace {

// How often a program asked to end looks again for modal loops to end.
constexpr int kEndModalLoopsMs = 100;

// Ends every modal loop that can be ended: the menu that is open, and each
// dialog that can be cancelled, the ones under the innermost included (a
// message box stacked over others holds them all up). An upload's dialog
// still finishes its upload first.
void EndModalLoops()
{
    if (SMenu* menu = SMenu::Current()) menu->Dismiss();
    for (SHostDialog* dialog = SHostDialog::Current(); dialog; dialog = dialog->Outer()) dialog->PostMessage(WM_CLOSE);
}

} // namespace

CAppContext::CAppContext()
    : m_programFolder(ProgramFolder()), m_dataFolder(DataFolder()), m_userSounds(m_dataFolder)
{
}

CAppContext::~CAppContext()
{
    Shutdown();
    m_singleInstance.Release();
}

bool CAppContext::Init(int& argc, char** argv)
{
    if (!InitUi(argc, argv)) return false;
    m_moodConfig.LoadConfig(m_dataFolder);
    m_userSounds.Load();
    m_moodConfig.SetNotifier([](const std::string& text, const std::string& caption) {
        SMessageBox(0, text, caption, MB_OK);
    });
    DeviceIds ids = ReadDeviceIds(m_programFolder);
    m_vid = ids.vendorId;
    m_pid = ids.productId;
    m_moodConfig.SetCardIds(m_vid, m_pid);
    m_deviceBuilder = std::make_unique<CHidDeviceBuilder>();
    if (!StartHidDeviceLink(*m_deviceBuilder, m_paramController, m_vid & 0xFFFF, m_pid & 0xFFFF)) {
        m_deviceBuilder.reset();
        return false;
    }
    m_deviceManager = m_deviceBuilder->Manager();
    // The settings are what must outlive a session that ends under us; the
    // card, the sound and the windows go with the process.
    EndOrdinarilyWhenTheDisplayGoes([this] {
        m_moodConfig.FlushWrites(5000);
        m_singleInstance.Release();
    });
    return true;
}

int CAppContext::RunMainWindow(bool startHidden)
{
    auto mainDlg = std::make_unique<CMainDlg>("LAYOUT:XML_MAINWND");
    if (const std::string cache = CacheFolder(); !cache.empty()) mainDlg->KeepOutlineIn(cache + "/main-window.outline");
    if (!mainDlg->CreateHost(0)) {
        m_mainDlg = nullptr;
        return -1;
    }
    // The native window exists from here on, hidden or not, so that a second
    // start can find it.
    mainDlg->NativeId();
    mainDlg->CenterOnWorkArea();
    if (startHidden) {
        mainDlg->ShowWindow(SW_HIDE);
    } else {
        mainDlg->ShowWindow(SW_SHOWNORMAL);
        mainDlg->SetTopMost(true);
        mainDlg->SetTimer(CMainDlg::kTopMostPulseTimer, 500);
    }
    mainDlg->RegisterHidNotification(true);
    // Remote control, and what the command line asked of this start.
    auto remote = std::make_unique<CRemoteSession>(*mainDlg);
    remote->Start();
    if (m_startRequest) remote->RunStartRequest(*std::exchange(m_startRequest, std::nullopt));
    // The sound server's outputs are asked for once the window is up, so
    // that neither the start nor the first mood waits for the answer.
    m_app->MessageLoop().PostTask([this] { m_moodConfig.WatchOutputs(); });
    // A termination request closes the window the ordinary way.
    CMainDlg* window = mainDlg.get();
    QTimer endingModalLoops;
    endingModalLoops.setInterval(kEndModalLoopsMs);
    QObject::connect(&endingModalLoops, &QTimer::timeout, &EndModalLoops);
    auto termination = m_app->MessageLoop().WatchReadable(TerminationSignalFd(), [window, &endingModalLoops] {
        DrainTerminationSignals();
        // The close follows when the outermost modal loop has ended; until
        // the program is gone, loops opened meanwhile are ended too.
        EndModalLoops();
        endingModalLoops.start();
        window->PostMessage(WM_CLOSE);
    });
    int result = m_app->MessageLoop().Run();
    termination.reset();
    endingModalLoops.stop();
    remote.reset();
    mainDlg->RegisterHidNotification(false);
    mainDlg.reset();
    m_mainDlg = nullptr;
    return result;
}

void CAppContext::Shutdown()
{
    if (m_shutDown) return;
    m_shutDown = true;
    m_skinLoader.reset();
    m_app.reset();
    m_imgDecoderName.clear();
    // The receive thread goes with the builder whether or not a card is open.
    if (m_deviceBuilder) {
        if (m_deviceManager && m_deviceManager->IsOpen()) m_deviceManager->Close();
        m_deviceBuilder.reset();
    }
    m_deviceManager = nullptr;
    m_mainDlg = nullptr;
    m_moodConfig.FlushWrites(5000);
}

CAppContext& App()
{
    static CAppContext context;
    return context;
}

} // namespace pd7
