#pragma once
// System-wide hotkeys on a Wayland desktop, through the XDG desktop portal's
// GlobalShortcuts interface on the session bus. The desktop owns the real
// triggers: it may ask the user once to accept the shortcuts, and the user
// may change them in the desktop's settings.
//
// Every change of the wanted set is carried out after the caller's loop
// turns, so that a run of registrations becomes one bind. A new set closes
// the session and opens it again under the same token, with the shortcuts
// offered in its options (Plasma 5.27 reads them only there); what the
// desktop then lists is asked for with a bind only when it differs (Plasma
// 6 opens its shortcut settings at every bind, GNOME asks its user). An
// empty set only closes the session. Every call is asynchronous with a
// deadline; nothing here ever waits for the portal.
#include "platform/HotKeyBackend.h"
#include "platform/XdgShortcutTrigger.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <set>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QVariant;

namespace pd7 {

class PortalRequest;
struct PortalShortcut;

class PortalHotKeys : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    // The name of the program's installed desktop file, without
    // ".desktop": how the desktop names the program beside its shortcuts.
    static constexpr const char* kAppId = "com.holvena.Pd7";

    // Whether the session bus has the portal's service, running or ready to
    // start. Asks only the bus itself, which always answers.
    static bool Offered();

    // Bind: what the desktop does not hold yet is bound (which may open the
    // desktop's dialog). OnlyAsk: only what the desktop already holds counts
    // as taken and the rest as refused, for a look that changes nothing.
    enum class Missing { Bind, OnlyAsk };

    // appId: the name of the program's desktop file, without ".desktop".
    PortalHotKeys(HotKeyEvents events, QString appId, Missing missing = Missing::Bind);
    ~PortalHotKeys() override;
    PortalHotKeys(const PortalHotKeys&) = delete;
    PortalHotKeys& operator=(const PortalHotKeys&) = delete;

    bool Register(const HotKeyBinding& binding) override;
    bool Unregister(int id) override;

private slots:
    void OnActivated(const QDBusMessage& message);
    void OnShortcutsChanged(const QDBusMessage& message);
    void OnOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    bool Busy() const;
    void ScheduleSync();
    void Sync();
    void AskVersion();
    void RegisterApp();
    void CreateSession();
    void ListShortcuts();
    void BindShortcuts();
    void CloseSession();
    void EndRequest();
    void Refuse(const std::set<int>& ids);
    void ReportTriggers(const QVariant& shortcuts);
    QString NextToken();
    std::map<int, std::string> WantedSet() const;
    QList<PortalShortcut> WantedShortcuts() const;
    // A hotkey value as this desktop reads it.
    std::string Trigger(const HotKeyBinding& binding) const;
    // Whether a wanted id now asks for another trigger than the last time
    // the desktop was asked: then its list, though complete, is out of date.
    bool TriggerChangedSinceAsked() const;
    void RememberAsked();
    // Takes what the portal answered for the asked ids as bound; ids missing
    // from a list it sent are refused.
    void Settle(const std::set<int>& asked, const QVariantMap& results);

    HotKeyEvents m_events;
    QString m_appId;
    QDBusConnection m_bus;
    KeypadSpelling m_keypad;
    Missing m_missing;
    std::map<int, HotKeyBinding> m_wanted;
    std::set<int> m_asked; // the set of the bind in flight
    std::map<int, std::string> m_askedTriggers; // id -> the trigger last offered
    // The wanted set (id -> trigger and description) that was last bound or
    // refused in this portal's life: the same set is not tried again.
    std::optional<std::map<int, std::string>> m_settled;
    std::set<int> m_bound; // what the current session acts on
    QString m_session;
    std::unique_ptr<PortalRequest> m_request;
    std::unique_ptr<QDBusPendingCallWatcher> m_call; // a plain call in flight
    std::unique_ptr<QDBusServiceWatcher> m_owner;
    bool m_syncQueued = false;
    bool m_versionKnown = false;
    bool m_appRegistered = false;
    unsigned m_tokens = 0;
};

} // namespace pd7
