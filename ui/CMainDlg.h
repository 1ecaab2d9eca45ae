#pragma once
// The program's main window: the skinned 357 x 500 host with its caption,
// close button and mood area, the tray icon and its menu, the start-up
// top-most pulse, closing, and the device-change messages of the card.
#include "toolkit/host/SHostWnd.h"
#include "toolkit/shell/SShellNotifyIcon.h"
#include "ui/CMagnetFrame.h"
#include "ui/CUIEventHandler.h"

#include <memory>

namespace pd7 {

class CHidNotification;
class CHidHotplugHandler;

class CMainDlg : public SHostWnd, public CMagnetFrame {
public:
    static constexpr UINT kTrayCallbackMessage = WM_USER + 1101;
    // Posted to itself when a card was found that this user may not open.
    static constexpr UINT kCardAccessMessage = WM_USER + 1102;
    static constexpr UINT kTopMostPulseTimer = CUIEventHandler::kTopMostPulseTimer;
    static constexpr int kTrayIconId = 100;
    static constexpr int kCloseAnimationMs = 200;

    explicit CMainDlg(std::string layoutName);
    CUIEventHandler& Panel() { return m_panel; }
    ~CMainDlg() override;

    // Starts (or, with false, ends) watching for the card's arrival and
    // removal; each change reaches the window as WM_DEVICECHANGE.
    void RegisterHidNotification(bool enable);

protected:
    void OnInitDialog() override;
    void OnClose() override;
    bool ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnFireEvent(EventArgs& args) override;
    void OnDropFiles(const std::vector<std::string>& paths) override;

private:
    void OnTrayIcon(LPARAM mouseMessage);
    void OnCardAccessDenied();
    void ShowNormal();

    SShellNotifyIcon m_trayIcon;
    CUIEventHandler m_panel;
    std::unique_ptr<CHidNotification> m_hidNotification;
    std::unique_ptr<SMessageLoop::FdWatch> m_hidWatch;
    std::unique_ptr<CHidHotplugHandler> m_hotplug;
    bool m_closing = false;
};

} // namespace pd7
