#include "platform/PortalHotKeys.h"

#include "platform/PortalRequest.h"
#include "platform/XdgShortcutTrigger.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace pd7 {

// One entry of the portal's shortcut lists, a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap options;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& shortcut)
{
    arg.beginStructure();
    arg << shortcut.id << shortcut.options;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& shortcut)
{
    arg.beginStructure();
    arg >> shortcut.id >> shortcut.options;
    arg.endStructure();
    return arg;
}

} // namespace pd7

Q_DECLARE_METATYPE(pd7::PortalShortcut)

namespace pd7 {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

// A method's own reply comes at once from a healthy portal.
constexpr int kReplyDeadlineMs = 5000;
constexpr int kSessionDeadlineMs = 30000;
// Binding may wait for the user to answer the desktop's dialog.
constexpr int kBindDeadlineMs = 300000;
// The same session token for the program's whole life: Plasma 5.27 files
// the shortcuts under it, so a session with a new token would find none of
// the keys the user already has.
constexpr const char* kSessionToken = "holvena_pd7";

void RegisterTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)once;
}

// The shortcut list in a value the portal sent, or nothing when it holds
// something else.
std::optional<QList<PortalShortcut>> ShortcutList(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != "a(sa{sv})") return std::nullopt;
    return qdbus_cast<QList<PortalShortcut>>(arg);
}

std::optional<int> ShortcutId(const QString& text)
{
    bool ok = false;
    int id = text.toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

} // namespace

bool PortalHotKeys::Offered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (bus.interface()->isServiceRegistered(kService)) return true;
    QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    return startable.isValid() && startable.value().contains(kService);
}

PortalHotKeys::PortalHotKeys(HotKeyEvents events, QString appId, Missing missing)
    : m_events(std::move(events)), m_appId(std::move(appId)), m_bus(QDBusConnection::sessionBus()),
      m_keypad(KeypadSpellingFor(qgetenv("XDG_CURRENT_DESKTOP").toStdString())), m_missing(missing)
{
    RegisterTypes();
    m_bus.connect(kService, kPath, kInterface, "Activated", this, SLOT(OnActivated(QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, "ShortcutsChanged", this, SLOT(OnShortcutsChanged(QDBusMessage)));
    m_owner = std::make_unique<QDBusServiceWatcher>(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_owner.get(), &QDBusServiceWatcher::serviceOwnerChanged, this, &PortalHotKeys::OnOwnerChanged);
    ScheduleSync();
}

PortalHotKeys::~PortalHotKeys()
{
    // The portal also ends the session when our connection goes away; saying
    // so costs nothing and waits for nothing.
    CloseSession();
    m_bus.disconnect(kService, kPath, kInterface, "Activated", this, SLOT(OnActivated(QDBusMessage)));
    m_bus.disconnect(kService, kPath, kInterface, "ShortcutsChanged", this, SLOT(OnShortcutsChanged(QDBusMessage)));
}

bool PortalHotKeys::Register(const HotKeyBinding& binding)
{
    if (m_wanted.count(binding.id) || Trigger(binding).empty()) return false;
    m_wanted[binding.id] = binding;
    ScheduleSync();
    return true;
}

bool PortalHotKeys::Unregister(int id)
{
    if (!m_wanted.erase(id)) return false;
    // It stops acting at once, whatever the portal does next.
    m_bound.erase(id);
    ScheduleSync();
    return true;
}

bool PortalHotKeys::Busy() const { return m_request || m_call; }

void PortalHotKeys::ScheduleSync()
{
    if (m_syncQueued) return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] { Sync(); });
}

void PortalHotKeys::Sync()
{
    m_syncQueued = false;
    // What is in flight finishes first; its end syncs again.
    if (Busy()) return;
    if (!m_versionKnown) return AskVersion();
    std::map<int, std::string> wanted = WantedSet();
    if (m_settled == wanted) return;
    CloseSession();
    if (m_wanted.empty()) {
        m_settled = wanted;
        return;
    }
    if (!m_appRegistered) return RegisterApp();
    CreateSession();
}

void PortalHotKeys::EndRequest()
{
    if (m_request) m_request.release()->deleteLater();
    if (m_call) m_call.release()->deleteLater();
}

void PortalHotKeys::AskVersion()
{
    // The service may stand without this interface (older desktops); then
    // the program's other way of getting hotkeys takes over.
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    get << QString(kInterface) << QString("version");
    m_call = std::make_unique<QDBusPendingCallWatcher>(m_bus.asyncCall(get, kReplyDeadlineMs));
    connect(m_call.get(), &QDBusPendingCallWatcher::finished, this, [this] {
        QDBusPendingReply<QDBusVariant> reply = *m_call;
        EndRequest();
        m_versionKnown = true;
        const QString error = reply.isError() ? reply.error().name() : QString();
        if (error == "org.freedesktop.DBus.Error.InvalidArgs" || error == "org.freedesktop.DBus.Error.UnknownInterface" ||
            error == "org.freedesktop.DBus.Error.UnknownProperty") {
            if (m_events.unavailable) m_events.unavailable();
            return;
        }
        ScheduleSync();
    });
}

void PortalHotKeys::RegisterApp()
{
    // Newer portals learn our app id here, so the desktop shows the
    // program's name and icon beside its shortcuts; older ones lack the
    // method, which is no error.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kRegistryInterface, "Register");
    call << m_appId << QVariantMap();
    m_call = std::make_unique<QDBusPendingCallWatcher>(m_bus.asyncCall(call, kReplyDeadlineMs));
    connect(m_call.get(), &QDBusPendingCallWatcher::finished, this, [this] {
        EndRequest();
        m_appRegistered = true;
        ScheduleSync();
    });
}

std::string PortalHotKeys::Trigger(const HotKeyBinding& binding) const
{
    return XdgShortcutTrigger(binding.modifiers, binding.vk, m_keypad);
}

std::map<int, std::string> PortalHotKeys::WantedSet() const
{
    std::map<int, std::string> set;
    for (const auto& [id, b] : m_wanted) set[id] = Trigger(b) + '\n' + b.description;
    return set;
}

QList<PortalShortcut> PortalHotKeys::WantedShortcuts() const
{
    QList<PortalShortcut> shortcuts;
    for (const auto& [id, binding] : m_wanted)
        shortcuts.append({QString::number(id), QVariantMap{{"description", QString::fromStdString(binding.description)},
                                                           {"preferred_trigger", QString::fromStdString(Trigger(binding))}}});
    return shortcuts;
}

bool PortalHotKeys::TriggerChangedSinceAsked() const
{
    for (const auto& [id, binding] : m_wanted) {
        auto asked = m_askedTriggers.find(id);
        if (asked != m_askedTriggers.end() && asked->second != Trigger(binding)) return true;
    }
    return false;
}

void PortalHotKeys::RememberAsked()
{
    for (const auto& [id, binding] : m_wanted) m_askedTriggers[id] = Trigger(binding);
}

QString PortalHotKeys::NextToken() { return QString("pd7_%1").arg(++m_tokens); }

void PortalHotKeys::CreateSession()
{
    const QString token = NextToken();
    // The shortcuts go along: Plasma 5.27 takes them only from here, and
    // portals that do not read them ignore the option.
    QVariantMap options{{"handle_token", token},
                        {"session_handle_token", QString(kSessionToken)},
                        {"shortcuts", QVariant::fromValue(WantedShortcuts())}};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CreateSession");
    call << options;
    m_request = std::make_unique<PortalRequest>(m_bus, call, token, kReplyDeadlineMs, kSessionDeadlineMs,
                                                [this](unsigned response, const QVariantMap& results) {
        EndRequest();
        // Documented as a string; some portals send an object path.
        QVariant handle = results.value("session_handle");
        QString session = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                              : handle.toString();
        if (response != 0 || !session.startsWith("/")) {
            m_settled = WantedSet();
            std::set<int> all;
            for (const auto& [id, binding] : m_wanted) all.insert(id);
            Refuse(all);
            ScheduleSync();
            return;
        }
        m_session = session;
        ListShortcuts();
    });
}

void PortalHotKeys::ListShortcuts()
{
    // What the desktop already holds for us needs no bind: binding opens
    // Plasma 6's shortcut settings and may ask GNOME's user again.
    m_settled = WantedSet();
    const QString token = NextToken();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "ListShortcuts");
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap{{"handle_token", token}};
    m_request = std::make_unique<PortalRequest>(m_bus, call, token, kReplyDeadlineMs, kSessionDeadlineMs,
                                                [this](unsigned response, const QVariantMap& results) {
        EndRequest();
        std::set<int> listed;
        if (auto list = response == 0 ? ShortcutList(results.value("shortcuts")) : std::nullopt)
            for (const PortalShortcut& s : *list)
                if (auto id = ShortcutId(s.id)) listed.insert(*id);
        std::set<int> wanted;
        for (const auto& [id, binding] : m_wanted) wanted.insert(id);
        const bool current = !listed.empty() && listed == wanted && !TriggerChangedSinceAsked();
        if (!current && m_missing == Missing::Bind) return BindShortcuts();
        RememberAsked();
        // Only what the list names is held: no list is none.
        Settle(wanted, QVariantMap{{"shortcuts", response == 0 ? results.value("shortcuts") : QVariant()}});
    });
}

void PortalHotKeys::BindShortcuts()
{
    m_asked.clear();
    m_settled = WantedSet();
    for (const auto& [id, binding] : m_wanted) m_asked.insert(id);
    RememberAsked();
    const QString token = NextToken();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "BindShortcuts");
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(WantedShortcuts()) << QString()
         << QVariantMap{{"handle_token", token}};
    m_request = std::make_unique<PortalRequest>(m_bus, call, token, kReplyDeadlineMs, kBindDeadlineMs,
                                                [this](unsigned response, const QVariantMap& results) {
        EndRequest();
        std::set<int> asked = std::move(m_asked);
        m_asked.clear();
        // GNOME 48's portal answers a bind that went through with 2 all the
        // same, beside the list of what it now holds: a list is the
        // desktop's word on what is bound, whatever the code says.
        if (response != 0 && !results.contains("shortcuts")) {
            Refuse(asked);
            ScheduleSync();
            return;
        }
        Settle(asked, results);
    });
}

void PortalHotKeys::Settle(const std::set<int>& asked, const QVariantMap& results)
{
    std::set<int> bound = asked;
    if (results.contains("shortcuts")) {
        // What the portal lists is what it bound.
        bound.clear();
        if (auto list = ShortcutList(results.value("shortcuts")))
            for (const PortalShortcut& s : *list)
                if (auto id = ShortcutId(s.id); id && asked.count(*id)) bound.insert(*id);
        std::set<int> refused;
        for (int id : asked)
            if (!bound.count(id)) refused.insert(id);
        Refuse(refused);
        ReportTriggers(results.value("shortcuts"));
    }
    // A change while the bind was in flight (an id let go) counts.
    for (int id : bound)
        if (m_wanted.count(id)) {
            m_bound.insert(id);
            if (m_events.accepted) m_events.accepted(id);
        }
    ScheduleSync();
}

void PortalHotKeys::CloseSession()
{
    m_bound.clear();
    if (m_session.isEmpty()) return;
    m_bus.send(QDBusMessage::createMethodCall(kService, m_session, kSessionInterface, "Close"));
    m_session.clear();
}

void PortalHotKeys::Refuse(const std::set<int>& ids)
{
    for (int id : ids)
        if (m_events.refused) m_events.refused(id);
}

void PortalHotKeys::ReportTriggers(const QVariant& shortcuts)
{
    auto list = ShortcutList(shortcuts);
    if (!list || !m_events.triggerChanged) return;
    for (const PortalShortcut& s : *list) {
        auto id = ShortcutId(s.id);
        auto wanted = id ? m_wanted.find(*id) : m_wanted.end();
        if (wanted == m_wanted.end()) continue;
        const QString trigger = s.options.value("trigger_description").toString();
        const std::string ours = Trigger(wanted->second);
        const bool differs = !trigger.isEmpty() && !SameTrigger(ours, trigger.toStdString());
        m_events.triggerChanged(*id, differs ? trigger.toStdString() : std::string());
    }
}

void PortalHotKeys::OnActivated(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || m_session.isEmpty()) return;
    if (args[0].value<QDBusObjectPath>().path() != m_session) return;
    auto id = ShortcutId(args[1].toString());
    if (id && m_bound.count(*id) && m_events.pressed) m_events.pressed(*id);
}

void PortalHotKeys::OnShortcutsChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || m_session.isEmpty()) return;
    if (args[0].value<QDBusObjectPath>().path() != m_session) return;
    ReportTriggers(args[1]);
}

void PortalHotKeys::OnOwnerChanged(const QString&, const QString&, const QString& newOwner)
{
    // The portal went away or came back: what it knew is gone with it.
    m_request.reset();
    m_call.reset();
    m_session.clear();
    m_bound.clear();
    m_asked.clear();
    m_settled.reset();
    m_askedTriggers.clear();
    m_versionKnown = false;
    m_appRegistered = false;
    if (!newOwner.isEmpty()) ScheduleSync();
}

} // namespace pd7
