#pragma once
// The notification-area (tray) icon. Clicks reach the owner as the callback
// message with the mouse message (WM_LBUTTONDOWN, WM_RBUTTONDOWN) in lParam.
#include "toolkit/host/SMessageLoop.h"

#include <memory>
#include <string>

class QSystemTrayIcon;
class QTimer;

namespace pd7 {

class SShellNotifyIcon {
public:
    SShellNotifyIcon();
    ~SShellNotifyIcon();
    SShellNotifyIcon(const SShellNotifyIcon&) = delete;
    SShellNotifyIcon& operator=(const SShellNotifyIcon&) = delete;

    // iconName "ICON_LOGO"; size the pixel size to show. The icon reaches
    // the desktop once the event loop runs; Show and Hide before then take
    // effect when it does.
    void Create(HWND owner, UINT callbackMessage, const std::string& iconName, int size, const std::string& tip);
    bool Show();
    void Hide();
    // Shown on the desktop now.
    bool IsShown() const;

private:
    void MakeIcon(HWND owner, UINT callbackMessage, const std::string& iconName, int size, const std::string& tip);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    // Makes the icon once the event loop runs; gone with this object, so
    // that an icon object destroyed before then makes nothing.
    std::unique_ptr<QTimer> m_maker;
    bool m_wantShown = false;
};

} // namespace pd7
