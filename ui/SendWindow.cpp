#include "ui/SendWindow.h"

#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "app/CAppContext.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/SProgress.h"
#include "toolkit/shell/SMessageBox.h"
#include "ui/CSendDataTask.h"

namespace pd7 {

SendWindow::SendWindow(const std::uint8_t* data, std::uint32_t length, std::uint16_t keyNumber)
    : SHostDialog("LAYOUT:XML_SENDDATA"), m_dataLength(length), m_data(data), m_keyNumber(keyNumber)
{
}

SendWindow::~SendWindow()
{
    // Normally the worker has already said done and is only returning. If
    // the dialog's loop was ended from outside (the program quitting), the
    // worker is told to stop and is waited for: it works on m_task.
    if (m_task) {
        m_task->RequestStop();
        m_task->Join();
    }
}

void SendWindow::OnInitDialog()
{
    m_progress = FindChildByName2<SProgress>("mood_effect");
    if (!m_progress) return;

    ICommDeviceMgmt* manager = m_manager ? m_manager : App().m_deviceManager;
    SApplication* app = SApplication::Get();
    bool started = false;
    if (manager && app) {
        m_task = std::make_unique<CSendDataTask>(m_keyNumber, m_data, m_dataLength, Handle(), *manager, app->MessageLoop());
        started = m_task->Start();
        if (!started) m_task.reset();
    }
    if (!started) {
        EndDialog(IDCANCEL);
        SMessageBox(Handle(), "创建线程失败", "错误", MB_OK);
    }
}

bool SendWindow::OnFireEvent(EventArgs& args)
{
    // The upload cannot be cancelled: commands that would end a dialog are
    // taken and dropped.
    if (args.code == EVT_CMD && (args.idFrom == IDOK || args.idFrom == IDCANCEL || args.nameFrom == "btn_close"))
        return true;
    return SHostDialog::OnFireEvent(args);
}

bool SendWindow::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case UM_SENDDATA_START:
        if (m_progress) {
            m_progress->SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
            m_progress->SetValue(0);
        }
        result = 0;
        return true;
    case UM_SENDDATA_PROGRESS:
        if (m_progress) m_progress->SetValue(static_cast<int>(wParam));
        result = 0;
        return true;
    case UM_SENDDATA_DONE:
        m_result = static_cast<int>(wParam);
        EndDialog(IDCANCEL);
        // The dialog closes either way; a failure must not look like a
        // success, or the user believes the key holds the sound.
        if (m_result != kUploadSucceeded) {
            // The progress is over: the message stands alone.
            ShowWindow(SW_HIDE);
            SMessageBox(Handle(), kUploadFailedText, "错误", MB_OK);
        }
        result = 0;
        return true;
    case WM_CLOSE:
        // Swallowed: only the worker ends this dialog.
        result = 0;
        return true;
    default: return SHostDialog::ProcessWindowMessage(msg, wParam, lParam, result);
    }
}

} // namespace pd7
