/*
 * Runs a host as a modal dialog: DoModal shows it, blocks its owner and spins a nested event loop
 * until EndDialog stores the code and quits that loop. Dialogs can nest; g_current and each
 * dialog's m_outer form a chain from the innermost outwards.
 */
#include "toolkit/host/SHostDialog.h"

#include "toolkit/SApplication.h"

#include <QEventLoop>

namespace pd7 {
namespace {
SHostDialog* g_current = nullptr;
}

SHostDialog::~SHostDialog()
{
    if (g_current == this) g_current = m_outer;
}

SHostDialog* SHostDialog::Current() { return g_current; }

int SHostDialog::DoModal(HWND owner)
{
    SApplication* app = SApplication::Get();
    if (!app || m_running) return -1;
    if (!IsWindow() && !CreateHost(owner)) return -1;
    // WM_INITDIALOG may already have ended it.
    if (m_ended) {
        DestroyWindow();
        return m_code;
    }
    SHostWnd* ownerHost = owner ? app->MessageLoop().FromHandle(owner) : nullptr;
    if (ownerHost && ownerHost->IsVisible()) {
        Rect o = ownerHost->ScreenRect();
        Rect me = Root()->GetWindowRect();
        MoveTo(o.left + (o.Width() - me.Width()) / 2, o.top + (o.Height() - me.Height()) / 2);
    } else {
        CenterOnWorkArea();
    }
    // Like a disabled owner: no input to it while the dialog runs.
    bool ownerWasBlocked = ownerHost && ownerHost->IsInputBlocked();
    if (ownerHost) ownerHost->BlockInput(true);
    ShowWindow(SW_SHOWNORMAL);
    SetForeground();

    m_running = true;
    m_outer = g_current;
    g_current = this;
    app->MessageLoop().EnterModal();
    QEventLoop loop;
    m_loop = &loop;
    // Showing the dialog may already have ended it, when EndDialog had no loop to quit; exec would
    // then wait for good.
    if (!m_ended) loop.exec();
    m_loop = nullptr;
    // The owner may have been destroyed meanwhile, so its handle is looked up again before the
    // pointer is used.
    if (ownerHost && app->MessageLoop().FromHandle(owner) == ownerHost) ownerHost->BlockInput(ownerWasBlocked);
    app->MessageLoop().LeaveModal();
    g_current = m_outer;
    m_running = false;
    DestroyWindow();
    return m_code;
}

void SHostDialog::EndDialog(int code)
{
    if (m_ended) return;
    m_ended = true;
    m_code = code;
    if (m_loop) m_loop->quit();
}

bool SHostDialog::OnFireEvent(EventArgs& args)
{
    if (args.code == EVT_CMD && (args.idFrom == IDOK || args.idFrom == IDCANCEL)) {
        EndDialog(args.idFrom);
        return true;
    }
    return false;
}

void SHostDialog::OnKeyNotTaken(int vk)
{
    if (vk == VK_ESCAPE) {
        OnClose();
        return;
    }
    if (vk != VK_RETURN) return;
    SWindow* ok = FindChildByID(IDOK);
    if (ok && ok->IsVisible(true) && !ok->IsDisabled(true)) ok->FireCommand();
}

} // namespace pd7
