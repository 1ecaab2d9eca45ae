#pragma once
// One call of a desktop-portal method that answers twice: at once with the
// path of a Request object, later through that object's Response signal.
// Both answers have a deadline, so a portal that hangs, answers garbage or
// goes away ends the request as "no answer" instead of leaving it open.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>

namespace pd7 {

class PortalRequest : public QObject {
    Q_OBJECT
public:
    // The portal's own codes: 0 success, 1 cancelled by the user, 2 other.
    static constexpr unsigned kNoAnswer = 3; // ours: error reply or deadline passed
    using Done = std::function<void(unsigned response, const QVariantMap& results)>;

    // call carries options with handle_token = token; done runs once at most.
    PortalRequest(QDBusConnection bus, const QDBusMessage& call, const QString& token, int replyDeadlineMs,
                  int responseDeadlineMs, Done done);
    ~PortalRequest() override;

    // The path a request made with this token gets on this connection.
    static QString RequestPath(const QDBusConnection& bus, const QString& token);

private slots:
    void OnResponse(uint response, const QVariantMap& results);

private:
    void Listen(const QString& path);
    void StopListening();
    void Finish(unsigned response, const QVariantMap& results);

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QTimer m_deadline;
    Done m_done;
};

} // namespace pd7
