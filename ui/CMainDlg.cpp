/*
 * Ties the main window to the tray icon, the mood panel and the card's device events. Device
 * changes arrive on a descriptor watched by the message loop, are sent to the window as
 * WM_DEVICECHANGE and go on to the hotplug handler; a card that may not be opened leads to a
 * posted message and then a notice. Commands, timers and control events go to the panel. Closing
 * waits for modal loops to end and then runs once.
 */
#include "ui/CMainDlg.h"

#include "HidDevice/CHidHotplugHandler.h"
#include "HidDevice/CHidNotification.h"
#include "app/CAppContext.h"
#include "toolkit/SApplication.h"
#include "toolkit/shell/SMenu.h"
#include "ui/CardAccessNotice.h"
#include "ui/HotKeyNotice.h"
#include "ui/OutputMenu.h"

#include <pugixml.hpp>

#include <chrono>

namespace pd7 {

namespace {
// "退出" in menu_tray.xml: the output submenu goes above it.
constexpr int kTrayQuitCommand = 10;
} // namespace

CMainDlg::CMainDlg(std::string layoutName) : SHostWnd(layoutName), m_panel(layoutName) {}

// The watch goes before the notification object, whose descriptor it watches and which its
// callback reads.
CMainDlg::~CMainDlg()
{
    m_trayIcon.Hide();
    m_hidWatch.reset();
    m_hidNotification.reset();
}

void CMainDlg::OnInitDialog()
{
    m_trayIcon.Create(Handle(), kTrayCallbackMessage, "ICON_LOGO", 16, CAppContext::kMainTitle);
    m_trayIcon.Show();
    App().m_mainDlg = this;
    SetMainWnd(this);
    m_panel.InitPanel(this, Handle());
    AcceptFileDrops(true);
}

void CMainDlg::OnDropFiles(const std::vector<std::string>& paths) { m_panel.AddSoundFiles(paths); }

// May be called again while watching: the old watch is dropped first, before the object it reads
// from is replaced or freed.
void CMainDlg::RegisterHidNotification(bool enable)
{
    m_hidWatch.reset();
    if (!enable) {
        m_hidNotification.reset();
        m_hotplug.reset();
        return;
    }
    CAppContext& app = App();
    if (!app.m_deviceBuilder) return;
    // What start-up found is told once the window shows (or stays hidden).
    if (app.m_deviceBuilder->HasAccessDenied()) PostMessage(kCardAccessMessage);
    m_hidNotification = std::make_unique<CHidNotification>();
    if (!m_hidNotification->RegisterHidNotification(true)) return;
    // Only the low 16 bits are passed on, the width of a USB id: 0x12345 becomes 0x2345.
    m_hotplug = std::make_unique<CHidHotplugHandler>(*app.m_deviceBuilder, app.m_vid & 0xFFFF, app.m_pid & 0xFFFF);
    // Reads until no event is left. The change lives on this stack frame and travels as a pointer,
    // so it must be sent, not posted: the pointer is good only until the call returns.
    m_hidWatch = SApplication::Get()->MessageLoop().WatchReadable(m_hidNotification->Fd(), [this] {
        HidDeviceChange change;
        while (m_hidNotification && m_hidNotification->ReadEvent(change))
            SendMessage(WM_DEVICECHANGE, 0, reinterpret_cast<LPARAM>(&change));
    });
}

bool CMainDlg::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (msg) {
    case WM_COMMAND:
        // Only commands with a zero high word are taken: 0x0000000A is command 10, while
        // 0x0001000A is left unhandled.
        if (HIWORD(wParam) != 0) return false;
        m_panel.OnCommand(LOWORD(wParam), HIWORD(wParam));
        return true;
    case WM_TIMER:
        return m_panel.OnTimer(static_cast<unsigned>(wParam));
    case WM_DEVICECHANGE:
        if (lParam == 0 || !m_hotplug) return false;
        m_hotplug->OnDeviceChange(*reinterpret_cast<const HidDeviceChange*>(lParam));
        if (App().m_deviceBuilder && App().m_deviceBuilder->HasAccessDenied()) PostMessage(kCardAccessMessage);
        return true;
    case kCardAccessMessage:
        OnCardAccessDenied();
        return true;
    case kTrayCallbackMessage:
        OnTrayIcon(lParam);
        return true;
    case WM_ACTIVATE_REQUEST:
        ShowNormal();
        return true;
    default: return false;
    }
}

bool CMainDlg::OnFireEvent(EventArgs& args)
{
    if (args.code == EVT_CMD && args.nameFrom == "btn_close") {
        // Posted rather than sent, so that the button's event is finished before the window starts
        // to close.
        PostMessage(WM_CLOSE);
        return true;
    }
    return m_panel.OnEvent(args);
}

void CMainDlg::ShowNormal()
{
    ShowWindow(SW_SHOWNORMAL);
    SetForeground();
    TellIfHotKeysNeedTheFocus(*this);
}

void CMainDlg::OnTrayIcon(LPARAM mouseMessage)
{
    if (mouseMessage == WM_LBUTTONDOWN) {
        // A left press toggles: a minimized or hidden window is shown, any other is hidden, even
        // if it is covered by other windows.
        if (IsIconic() || !IsVisible()) ShowNormal();
        else ShowWindow(SW_HIDE);
    } else if (mouseMessage == WM_RBUTTONDOWN) {
        // The menu is loaded anew for each right press, so the outputs added below are those known
        // now and do not pile up.
        pugi::xml_document doc;
        if (!LoadXmlResource("smenu:menu_tray", doc)) return;
        CMoodConfig& config = App().m_moodConfig;
        // A server that is slow to answer leaves the submenu with the
        // default output alone rather than keep the menu waiting.
        const auto outputs = config.Outputs(std::chrono::milliseconds(500));
        OutputMenu outputMenu;
        outputMenu.AddTo(doc.child("menu"), kTrayQuitCommand, outputs, PickOutput(config.OutputChoice(), outputs));
        SMenu menu;
        if (!menu.LoadMenu(doc.child("menu"))) return;
        SetForeground();
        const int command = menu.TrackPopupMenu(CursorPos(), Handle(), 100);
        if (const auto choice = outputMenu.ChoiceFor(command)) config.SetOutputChoice(*choice);
    }
}

// Several of these messages may be queued before the first is handled, so the state is asked for
// again here.
void CMainDlg::OnCardAccessDenied()
{
    CAppContext& app = App();
    if (!app.m_deviceBuilder || !app.m_deviceBuilder->TakeAccessDenied()) return;
    TellCardAccessDenied(*this, app.m_vid, app.m_pid);
}

void CMainDlg::OnClose()
{
    if (m_closing) return;
    // Quitting under a modal dialog or menu would free what it still uses:
    // the request waits until the outermost one has ended.
    SMessageLoop& loop = SApplication::Get()->MessageLoop();
    // m_closing is still false on this path, so the close request posted later gets through.
    if (loop.ModalDepth() > 0) {
        loop.RunWhenNotModal([this] { PostMessage(WM_CLOSE); });
        return;
    }
    // Set before the panel closes and the animation runs, so that another close request arriving
    // meanwhile does not repeat the steps.
    m_closing = true;
    m_panel.ClosePanel();
    AnimateHide(kCloseAnimationMs);
    m_trayIcon.Hide();
    DestroyWindow();
}

} // namespace pd7
