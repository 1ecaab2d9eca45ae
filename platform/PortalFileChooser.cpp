#include "platform/PortalFileChooser.h"

#include "platform/DebugOutput.h"
#include "platform/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QUrl>
#include <limits>

namespace {

// The portal's filter: a name and its rules, each (0, glob) or (1, MIME type).
struct PortalFilterRule {
    uint kind = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalFilterRule> rules;
};

} // namespace

Q_DECLARE_METATYPE(PortalFilterRule)
Q_DECLARE_METATYPE(PortalFilter)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilterRule& rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilterRule& rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.FileChooser";
// Long enough for the bus to start the portal.
constexpr int kReplyDeadlineMs = 10000;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

PortalFilter ToPortal(const pd7::FileFilter& filter)
{
    PortalFilter portal{FromUtf8(filter.name), {}};
    for (const std::string& pattern : filter.patterns) portal.rules.push_back({0, FromUtf8(pattern)});
    return portal;
}

} // namespace

namespace pd7 {

std::vector<FileFilter> ParseFileFilters(const std::string& qtFilter)
{
    std::vector<FileFilter> filters;
    for (const QString& part : FromUtf8(qtFilter).split(";;", Qt::SkipEmptyParts)) {
        const qsizetype open = part.lastIndexOf('('), close = part.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        FileFilter filter{part.left(open).trimmed().toStdString(), {}};
        for (const QString& pattern : part.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts))
            filter.patterns.push_back(pattern.toStdString());
        if (!filter.patterns.empty()) filters.push_back(std::move(filter));
    }
    return filters;
}

std::optional<std::vector<std::string>> OpenFilesThroughPortal(const OpenFilesRequest& request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // No separate look for the portal first: a blocking call would freeze
    // the window while the bus starts a portal or one hangs. A desktop
    // without the chooser answers the call itself with an error, and that
    // ends in our own dialog like any other missing answer.
    if (!bus.isConnected()) return std::nullopt;
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalFilterRule>();
        qDBusRegisterMetaType<QList<PortalFilterRule>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;

    const QString token = QString("pd7_files_%1").arg(QRandomGenerator::global()->generate());
    QVariantMap options{{"handle_token", token}, {"multiple", true}, {"modal", true}};
    QList<PortalFilter> filters;
    for (const FileFilter& filter : request.filters) filters.push_back(ToPortal(filter));
    if (!filters.isEmpty()) {
        options["filters"] = QVariant::fromValue(filters);
        options["current_filter"] = QVariant::fromValue(filters.front());
    }
    // A byte string ending in its NUL: a file name need not be UTF-8.
    if (!request.folder.empty()) options["current_folder"] = QByteArray(request.folder.c_str(), static_cast<qsizetype>(request.folder.size() + 1));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "OpenFile");
    call << FromUtf8(request.parentWindow) << FromUtf8(request.title) << options;

    std::optional<std::vector<std::string>> chosen;
    QEventLoop loop;
    // The user may take their time: the answer has no deadline of its own.
    PortalRequest pending(bus, call, token, kReplyDeadlineMs, std::numeric_limits<int>::max(),
                          [&](unsigned response, const QVariantMap& results) {
                              if (response == 0) {
                                  chosen.emplace();
                                  for (const QString& uri : results.value("uris").toStringList()) {
                                      const QUrl url(uri);
                                      if (url.isLocalFile()) chosen->push_back(url.toLocalFile().toStdString());
                                  }
                              } else if (response == 1) {
                                  chosen.emplace();
                              } else {
                                  DebugOutput("file chooser: the portal answered %u; using our own\n", response);
                              }
                              loop.quit();
                          });
    loop.exec();
    return chosen;
}

} // namespace pd7
