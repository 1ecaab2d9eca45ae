/*
 * Session-bus calls arrive at a virtual object, which turns each method call into a RemoteRequest,
 * runs it through ExecuteRequest on the IRemoteControl given at construction and maps the
 * RemoteAnswer to a reply or a D-Bus error. Property reads go straight to that IRemoteControl
 * instead. Changes of the playing mood travel the other way: CheckPlaying, run after each such
 * call and by a timer while a mood plays, compares with the last value told and sends a signal.
 * Nothing is on the bus until Register succeeds.
 */
#include "remote/ControlBus.h"

#include "platform/DebugOutput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

namespace pd7 {
namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kPlayingProperty = "PlayingMood";
constexpr const char* kOutputProperty = "Output";
// While a mood plays, its end is noticed this often.
constexpr int kPlayingPollMs = 100;

// Has to be kept in step by hand with Call and HandleProperties, since a virtual object has no
// meta-object to derive it from. Output is marked as not signalled because CheckPlaying announces
// PlayingMood alone.
constexpr const char* kIntrospection = R"(  <interface name="com.holvena.Pd7.Control">
    <method name="Play"><arg name="mood" type="s" direction="in"/></method>
    <method name="PlayId"><arg name="id" type="u" direction="in"/></method>
    <method name="Stop"/>
    <method name="Show"/>
    <method name="Toggle"/>
    <method name="SetVolume"><arg name="volume" type="i" direction="in"/></method>
    <method name="SetHotKeys"><arg name="on" type="b" direction="in"/></method>
    <method name="SetOutput"><arg name="output" type="s" direction="in"/></method>
    <property name="PlayingMood" type="u" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="true"/>
    </property>
    <property name="Output" type="s" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
  </interface>
)";

} // namespace

// Qt hands a virtual object raw messages, so member names and signatures are checked here. As a
// nested class it can reach the private m_control of ControlBus.
class ControlBus::Object : public QDBusVirtualObject {
public:
    Object(ControlBus& bus) : m_bus(bus) {}

    QString introspect(const QString&) const override { return QString::fromUtf8(kIntrospection); }

    // False leaves the message to Qt, which answers it with an error; true means it was dealt with
    // here. D-Bus lets a method call omit its interface, so an empty one is taken as this object's
    // own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        const QString interface = message.interface();
        if (interface == kPropertiesInterface) return HandleProperties(message, connection);
        if (!interface.isEmpty() && interface != kInterfaceName) return false;
        // The request is carried out even when the caller wants no reply; then the reply is just
        // dropped.
        QDBusMessage reply = Call(message);
        if (!message.isReplyRequired()) return true;
        connection.send(reply);
        return true;
    }

private:
    QDBusMessage Call(const QDBusMessage& message)
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // An exact match of the signature guarantees that args[0] exists and has the expected type
        // before a branch reads it; "" means no arguments at all.
        const auto hasArgs = [&](const char* signature) { return message.signature() == QLatin1String(signature); };
        RemoteRequest request;
        if (member == "Play" && hasArgs("s")) {
            request.verb = RemoteVerb::Play;
            request.mood = args[0].toString().toStdString();
        } else if (member == "PlayId" && hasArgs("u")) {
            request.verb = RemoteVerb::Play;
            // The number 3601 becomes the text "3601", the form in which Play takes an id, so both
            // methods share one path.
            request.mood = std::to_string(args[0].toUInt());
        } else if (member == "Stop" && hasArgs("")) {
            request.verb = RemoteVerb::Stop;
        } else if (member == "Show" && hasArgs("")) {
            request.verb = RemoteVerb::Show;
        } else if (member == "Toggle" && hasArgs("")) {
            request.verb = RemoteVerb::Toggle;
        } else if (member == "SetVolume" && hasArgs("i")) {
            request.verb = RemoteVerb::Volume;
            // Passed on as it came: a refusal by ExecuteRequest is reported below as InvalidArgs.
            request.volume = args[0].toInt();
        } else if (member == "SetHotKeys" && hasArgs("b")) {
            request.verb = RemoteVerb::HotKeys;
            request.on = args[0].toBool();
        } else if (member == "SetOutput" && hasArgs("s")) {
            request.verb = RemoteVerb::Output;
            request.output = args[0].toString().toStdString();
            // An empty choice would be a request for the list.
            if (request.output.empty())
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                QStringLiteral("output needs an output's name, default or card"));
        } else {
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                            QStringLiteral("no method %1(%2)").arg(member, message.signature()));
        }
        // Looking right after the request signals a change before the reply goes out. It also
        // starts the poll, which is idle while nothing plays and so could not notice the new mood
        // itself.
        RemoteAnswer answer = ExecuteRequest(request, m_bus.m_control);
        m_bus.CheckPlaying();
        if (answer.ok) return message.createReply();
        // The order matters: failed is tested first, so a mood that was found but cannot play
        // gives PlayFailed, and a Play refused otherwise gives UnknownMood.
        const char* error = answer.failed                       ? "com.holvena.Pd7.Error.PlayFailed"
                            : request.verb == RemoteVerb::Play ? "com.holvena.Pd7.Error.UnknownMood"
                                                               : "org.freedesktop.DBus.Error.InvalidArgs";
        return message.createErrorReply(QString::fromUtf8(error), QString::fromStdString(answer.text));
    }

    // Values are read afresh from m_control, not from m_told, so a Get can show a change that the
    // poll has yet to signal. Each signature is tested before args is indexed.
    bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QList<QVariant> args = message.arguments();
        const QString member = message.member();
        QDBusMessage reply;
        // The C++ type held in the QVariant decides the type on the wire: uint gives the "u" that
        // the introspection promises.
        const QVariant playing = QVariant::fromValue(static_cast<uint>(m_bus.m_control.PlayingMood()));
        const QVariant output = QVariant::fromValue(QString::fromStdString(m_bus.m_control.OutputChoice()));
        if (member == "Get" && message.signature() == "ss" && args[0].toString() == kInterfaceName &&
            args[1].toString() == kPlayingProperty) {
            // Get must return a variant, hence the QDBusVariant around the value; in GetAll the
            // QVariantMap is sent as a{sv} and needs no wrapping.
            reply = message.createReply(QVariant::fromValue(QDBusVariant(playing)));
        } else if (member == "Get" && message.signature() == "ss" && args[0].toString() == kInterfaceName &&
                   args[1].toString() == kOutputProperty) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(output)));
        } else if (member == "GetAll" && message.signature() == "s" && args[0].toString() == kInterfaceName) {
            reply = message.createReply(QVariantMap{{kPlayingProperty, playing}, {kOutputProperty, output}});
        } else if (member == "Set") {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                             QStringLiteral("the properties are read-only"));
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                             QStringLiteral("no such property"));
        }
        if (message.isReplyRequired()) connection.send(reply);
        return true;
    }

    ControlBus& m_bus;
};

// Keeps only a reference, so control has to outlive this object.
ControlBus::ControlBus(IRemoteControl& control) : m_control(control) {}

// Without a successful Register there is nothing to undo. The object is taken off the bus while
// m_object still exists, as members are destroyed after this body.
ControlBus::~ControlBus()
{
    if (!m_registered) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kServiceName);
    bus.unregisterObject(kObjectPath);
}

bool ControlBus::Register()
{
    // Without an address the bus library would launch a bus of its own
    // (X11 autolaunch) that outlives the program; there is no session then.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        DebugOutput("session bus: none (DBUS_SESSION_BUS_ADDRESS is not set)\n");
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        DebugOutput("session bus: not connected: %s\n", bus.lastError().message().toUtf8().constData());
        return false;
    }
    // The object is exported before the name is taken, so a client that sees the name appear finds
    // the object behind it.
    m_object = std::make_unique<Object>(*this);
    if (!bus.registerVirtualObject(kObjectPath, m_object.get(), QDBusConnection::SingleNode)) {
        DebugOutput("session bus: cannot export %s\n", kObjectPath);
        return false;
    }
    if (!bus.registerService(kServiceName)) {
        DebugOutput("session bus: cannot take the name %s: %s\n", kServiceName,
                    bus.lastError().message().toUtf8().constData());
        // Undone here because the destructor does nothing while m_registered is false.
        bus.unregisterObject(kObjectPath);
        return false;
    }
    m_registered = true;
    // Left stopped; CheckPlaying starts it once a mood plays. The lambda's use of this ends with
    // the timer, which this object owns.
    m_poll = std::make_unique<QTimer>();
    m_poll->setInterval(kPlayingPollMs);
    QObject::connect(m_poll.get(), &QTimer::timeout, [this] { CheckPlaying(); });
    return true;
}

void ControlBus::CheckPlaying()
{
    // m_poll exists once m_registered is set, so this also guards the uses below.
    if (!m_registered) return;
    MoodId now = m_control.PlayingMood();
    // Starting an active QTimer begins its interval anew, so frequent calls could keep putting off
    // the next tick.
    if (now != 0 && !m_poll->isActive()) m_poll->start();
    if (now == 0) m_poll->stop();
    // From 0 to 3601 sends 3601, further looks send nothing, and the end sends 0.
    if (now == m_told) return;
    m_told = now;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface, "PropertiesChanged");
    // The new value travels in the map, so the list of invalidated properties is empty, but the
    // signal's signature still requires it.
    signal << QString::fromUtf8(kInterfaceName)
           << QVariantMap{{kPlayingProperty, QVariant::fromValue(static_cast<uint>(now))}} << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace pd7
