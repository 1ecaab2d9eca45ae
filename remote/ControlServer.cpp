#include "remote/ControlServer.h"

#include "platform/DebugOutput.h"
#include "platform/LatencyTrace.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pd7 {

struct ControlServer::Client {
    std::string request;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;
};

ControlServer::ControlServer(IRemoteControl& control) : m_control(control) {}

ControlServer::~ControlServer()
{
    for (auto& [fd, client] : m_clients) {
        client->notifier.reset();
        ::close(fd);
    }
    m_clients.clear();
    m_listenNotifier.reset();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        // A newer program may have put its own socket there while this one
        // was closing; that one stays.
        struct stat st{};
        if (::lstat(m_path.c_str(), &st) == 0 && st.st_ino == m_inode && st.st_dev == m_device) ::unlink(m_path.c_str());
    }
}

bool ControlServer::Listen(const std::string& path)
{
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        DebugOutput("control socket: no usable path\n");
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        DebugOutput("control socket: socket failed: %s\n", std::strerror(errno));
        return false;
    }
    // The lock is ours, so whatever sits at the path was left by a program
    // that died; only a socket is removed.
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    // The folder admits only this user; the socket's own mode says so too.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, static_cast<int>(kMaxClients)) != 0) {
        DebugOutput("control socket: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    struct stat bound{};
    ::lstat(path.c_str(), &bound);
    m_inode = bound.st_ino;
    m_device = bound.st_dev;
    m_listenFd = fd;
    m_path = path;
    m_listenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_listenNotifier.get(), &QSocketNotifier::activated, [this] { AcceptClients(); });
    return true;
}

void ControlServer::AcceptClients()
{
    for (;;) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                DebugOutput("control socket: accept failed: %s\n", std::strerror(errno));
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer ||
            peer.uid != ::getuid()) {
            DebugOutput("control socket: refused a client of uid %ld (pid %ld)\n", static_cast<long>(peer.uid),
                        static_cast<long>(peer.pid));
            ::close(fd);
            continue;
        }
        if (m_clients.size() >= kMaxClients) {
            DebugOutput("control socket: refused a client (pid %ld): %zu clients already\n",
                        static_cast<long>(peer.pid), m_clients.size());
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(client->notifier.get(), &QSocketNotifier::activated, [this, fd] { ReadFrom(fd); });
        client->deadline = std::make_unique<QTimer>();
        client->deadline->setSingleShot(true);
        QObject::connect(client->deadline.get(), &QTimer::timeout, [this, fd] {
            DebugOutput("control socket: refused a client that sent no whole request within %lld ms\n",
                        static_cast<long long>(kClientTime.count()));
            Answer(fd, FormatAnswer({false, "no whole request in time"}));
        });
        client->deadline->start(kClientTime);
        m_clients.emplace(fd, std::move(client));
        // A client writes its line right after connecting: most often it is
        // here already, a turn of the loop sooner than the notifier says so.
        ReadFrom(fd);
    }
}

void ControlServer::ReadFrom(int fd)
{
    auto found = m_clients.find(fd);
    if (found == m_clients.end()) return;
    std::string& request = found->second->request;
    char buffer[kMaxRequestBytes];
    ssize_t n = ::recv(fd, buffer, kMaxRequestBytes - request.size(), 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        Drop(fd);
        return;
    }
    if (n == 0) {
        DebugOutput("control socket: refused a client that hung up before a whole request\n");
        Drop(fd);
        return;
    }
    request.append(buffer, static_cast<std::size_t>(n));
    std::size_t end = request.find('\n');
    if (end == std::string::npos) {
        if (request.size() < kMaxRequestBytes) return;
        DebugOutput("control socket: refused a request longer than %zu bytes\n", kMaxRequestBytes);
        Answer(fd, FormatAnswer({false, "request too long"}));
        return;
    }
    if (end + 1 != request.size()) {
        DebugOutput("control socket: refused a client that sent more than one request\n");
        Answer(fd, FormatAnswer({false, "one request per connection"}));
        return;
    }
    ParsedRequest parsed = ParseRequest(std::string_view(request).substr(0, end));
    if (!parsed.request) {
        DebugOutput("control socket: refused a request: %s\n", parsed.error.c_str());
        Answer(fd, FormatAnswer({false, parsed.error}));
        return;
    }
    if (parsed.request->verb == RemoteVerb::Play) MarkLatency(LatencyPoint::RemotePlay);
    // The client is done sending; what the request does may take the rest
    // of this turn of the loop, but never waits on the client.
    found->second->notifier->setEnabled(false);
    Answer(fd, FormatAnswer(ExecuteRequest(*parsed.request, m_control)));
}

void ControlServer::Answer(int fd, const std::string& answer)
{
    // The answer fits the socket's buffer; a client that does not read it
    // loses the rest rather than holding the program up.
    ssize_t n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0 && static_cast<std::size_t>(n) < answer.size())
        DebugOutput("control socket: a client took only %zd of %zu bytes of its answer\n", n, answer.size());
    Drop(fd);
}

void ControlServer::Drop(int fd)
{
    auto found = m_clients.find(fd);
    if (found == m_clients.end()) return;
    // The notifier goes before its descriptor; this may run inside the
    // notifier's own signal, so it is deleted later.
    found->second->notifier->setEnabled(false);
    found->second->notifier.release()->deleteLater();
    found->second->deadline->stop();
    found->second->deadline.release()->deleteLater();
    m_clients.erase(found);
    ::close(fd);
}

} // namespace pd7
