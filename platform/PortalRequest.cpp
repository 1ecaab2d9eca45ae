/*
 * Sends one portal call and passes its outcome to a callback. The constructor subscribes to the
 * response signal, starts the overall deadline and only then sends the call. After that the reply,
 * the signal and the timer race, and whichever ends the request does so through Finish. A good
 * reply does not end it; it can only move the subscription to another path.
 */
#include "platform/PortalRequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace pd7 {
namespace {
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
} // namespace

QString PortalRequest::RequestPath(const QDBusConnection& bus, const QString& token)
{
    // The unique bus name loses its colon and its dots become underscores: ":1.42" with token "t1"
    // ends in "request/1_42/t1".
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(':') ? 1 : 0);
    sender.replace('.', '_');
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

PortalRequest::PortalRequest(QDBusConnection bus, const QDBusMessage& call, const QString& token, int replyDeadlineMs,
                             int responseDeadlineMs, Done done)
    : m_bus(std::move(bus)), m_service(call.service()), m_done(std::move(done))
{
    // Listen before calling: the response may come before the reply does.
    Listen(RequestPath(m_bus, token));
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { Finish(kNoAnswer, {}); });
    m_deadline.start(responseDeadlineMs);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, replyDeadlineMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            Finish(kNoAnswer, {});
            return;
        }
        // Older portals choose the path themselves.
        QString path = reply.value().path();
        if (!path.isEmpty() && path != m_path) Listen(path);
    });
}

PortalRequest::~PortalRequest() { StopListening(); }

void PortalRequest::Listen(const QString& path)
{
    StopListening();
    m_path = path;
    // Only the portal's own service may answer.
    m_bus.connect(m_service, m_path, kRequestInterface, "Response", this, SLOT(OnResponse(uint, QVariantMap)));
}

void PortalRequest::StopListening()
{
    // An empty path means no subscription, so repeated calls from Listen, Finish and the
    // destructor do nothing more.
    if (m_path.isEmpty()) return;
    m_bus.disconnect(m_service, m_path, kRequestInterface, "Response", this, SLOT(OnResponse(uint, QVariantMap)));
    m_path.clear();
}

void PortalRequest::OnResponse(uint response, const QVariantMap& results) { Finish(response, results); }

void PortalRequest::Finish(unsigned response, const QVariantMap& results)
{
    // The first outcome takes the callback; a later one finds it empty and stops here.
    if (!m_done) return;
    m_deadline.stop();
    StopListening();
    // Moved to a local and called last, so no member is touched once the callback runs, even if it
    // drops this request.
    Done done = std::move(m_done);
    m_done = nullptr;
    done(response, results);
}

} // namespace pd7
