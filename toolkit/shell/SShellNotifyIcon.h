#pragma once
// The notification-area (tray) icon. Clicks reach the owner as the callback
// message with the mouse message (WM_LBUTTONDOWN, WM_RBUTTONDOWN) in lParam.
#include "toolkit/host/SMessageLoop.h"

#include <memory>
#include <string>

class QSystemTrayIcon;

namespace pd7 {

class SShellNotifyIcon {
public:
    SShellNotifyIcon();
    ~SShellNotifyIcon();
    SShellNotifyIcon(const SShellNotifyIcon&) = delete;
    SShellNotifyIcon& operator=(const SShellNotifyIcon&) = delete;

    // iconName "ICON_LOGO"; size the pixel size to show.
    void Create(HWND owner, UINT callbackMessage, const std::string& iconName, int size, const std::string& tip);
    bool Show();
    void Hide();
    bool IsShown() const;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace pd7
