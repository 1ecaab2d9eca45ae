#include "toolkit/shell/SShellNotifyIcon.h"

#include "toolkit/SApplication.h"
#include "toolkit/render/SImage.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <string>

namespace pd7 {

SShellNotifyIcon::SShellNotifyIcon() = default;
SShellNotifyIcon::~SShellNotifyIcon() { Hide(); }

void SShellNotifyIcon::Create(HWND owner, UINT callbackMessage, const std::string& iconName, int size,
                              const std::string& tip)
{
    // Making the platform's icon asks the session bus whether a tray host
    // is there and waits for the answer; the window need not wait for it, so
    // the icon is made once the event loop runs.
    m_maker = std::make_unique<QTimer>();
    m_maker->setSingleShot(true);
    QObject::connect(m_maker.get(), &QTimer::timeout, [this, owner, callbackMessage, iconName, size, tip] {
        MakeIcon(owner, callbackMessage, iconName, size, tip);
        if (m_wantShown) m_icon->show();
    });
    m_maker->start(0);
}

void SShellNotifyIcon::MakeIcon(HWND owner, UINT callbackMessage, const std::string& iconName, int size,
                                const std::string& tip)
{
    m_icon = std::make_unique<QSystemTrayIcon>();
    QIcon icon;
    // The icon file's image that fits the size best, scaled to it.
    SImage image = SImage::FromIcon(iconName + ":" + std::to_string(size));
    if (!image.IsNull()) icon.addPixmap(QPixmap::fromImage(*image.Native()));
    m_icon->setIcon(icon);
    m_icon->setToolTip(QString::fromStdString(tip));
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, [owner, callbackMessage](QSystemTrayIcon::ActivationReason reason) {
        SApplication* app = SApplication::Get();
        if (!app) return;
        LPARAM mouse = 0;
        // One left-button-down per click: the second press of a double click
        // comes as DoubleClick alone and does nothing, or the window would
        // toggle twice and end where it started. A click after the
        // double-click interval is a Trigger of its own.
        if (reason == QSystemTrayIcon::Trigger) mouse = WM_LBUTTONDOWN;
        else if (reason == QSystemTrayIcon::Context) mouse = WM_RBUTTONDOWN;
        else return;
        app->MessageLoop().Post(owner, callbackMessage, 0, mouse);
    });
}

bool SShellNotifyIcon::Show()
{
    if (!m_icon && !m_maker) return false;
    m_wantShown = true;
    if (m_icon) m_icon->show();
    return true;
}

void SShellNotifyIcon::Hide()
{
    m_wantShown = false;
    if (m_icon) m_icon->hide();
}

bool SShellNotifyIcon::IsShown() const { return m_icon && m_icon->isVisible(); }

} // namespace pd7
