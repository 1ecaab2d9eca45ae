#include "remote/ControlServer.h"

#include "platform/DebugOutput.h"
#include "platform/FileDescriptor.h"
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
    explicit Client(int fd) : socket(fd) {}
    FileDescriptor socket;
    std::string request;
    // The line is too long: it is read to its end before the refusal, since
    // hanging up on unread bytes resets the connection and the client would
    // lose the answer.
    bool tooLong = false;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;
};

ControlServer::ControlServer(IRemoteControl& control, std::chrono::milliseconds clientTime)
    : m_control(control), m_clientTime(clientTime)
{
}

ControlServer::~ControlServer()
{
    for (auto& [id, client] : m_clients) client->notifier.reset();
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
            // Told so, rather than left to take the silence for a hung
            // program. The client reads this even when its request arrives
            // after the hang-up.
            ssize_t ignored = ::send(fd, kBusyAnswer.data(), kBusyAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            (void)ignored;
            ::close(fd);
            continue;
        }
        const ClientId id = m_nextId++;
        auto client = std::make_unique<Client>(fd);
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(client->notifier.get(), &QSocketNotifier::activated, [this, id] { ReadFrom(id); });
        client->deadline = std::make_unique<QTimer>();
        client->deadline->setSingleShot(true);
        QObject::connect(client->deadline.get(), &QTimer::timeout, [this, id] {
            DebugOutput("control socket: refused a client that sent no whole request within %lld ms\n",
                        static_cast<long long>(m_clientTime.count()));
            Answer(id, FormatAnswer({false, "no whole request in time"}));
        });
        client->deadline->start(m_clientTime);
        m_clients.emplace(id, std::move(client));
        // A client writes its line right after connecting: most often it is
        // here already, a turn of the loop sooner than the notifier says so.
        ReadFrom(id);
    }
}

void ControlServer::ReadFrom(ClientId id)
{
    auto found = m_clients.find(id);
    if (found == m_clients.end()) return;
    Client& client = *found->second;
    const int fd = client.socket.Get();
    std::string& request = client.request;
    char buffer[kMaxRequestBytes];
    ssize_t n = ::recv(fd, buffer, client.tooLong ? sizeof buffer : kMaxRequestBytes - request.size(), 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        Drop(id);
        return;
    }
    if (n == 0) {
        DebugOutput("control socket: refused a client that hung up before a whole request\n");
        Drop(id);
        return;
    }
    if (client.tooLong) {
        if (std::memchr(buffer, '\n', static_cast<std::size_t>(n))) Answer(id, FormatAnswer({false, "request too long"}));
        return;
    }
    request.append(buffer, static_cast<std::size_t>(n));
    std::size_t end = request.find('\n');
    if (end == std::string::npos) {
        if (request.size() < kMaxRequestBytes) return;
        DebugOutput("control socket: refused a request longer than %zu bytes\n", kMaxRequestBytes);
        client.tooLong = true;
        request.clear();
        return;
    }
    if (end + 1 != request.size()) {
        DebugOutput("control socket: refused a client that sent more than one request\n");
        Answer(id, FormatAnswer({false, "one request per connection"}));
        return;
    }
    ParsedRequest parsed = ParseRequest(std::string_view(request).substr(0, end));
    if (!parsed.request) {
        DebugOutput("control socket: refused a request: %s\n", parsed.error.c_str());
        Answer(id, FormatAnswer({false, parsed.error}));
        return;
    }
    if (parsed.request->verb == RemoteVerb::Play) MarkLatency(LatencyPoint::RemotePlay);
    // The client is done sending; what the request does may take the rest
    // of this turn of the loop, but never waits on the client.
    client.notifier->setEnabled(false);
    const std::string answer = FormatAnswer(ExecuteRequest(*parsed.request, m_control));
    // The request may have run an event loop of its own, in which the
    // client could be dropped: then the answer has nobody to go to.
    if (m_clients.find(id) == m_clients.end()) {
        DebugOutput("control socket: a client went before its answer\n");
        return;
    }
    Answer(id, answer);
}

void ControlServer::Answer(ClientId id, const std::string& answer)
{
    auto found = m_clients.find(id);
    if (found == m_clients.end()) return;
    // The answer fits the socket's buffer; a client that does not read it
    // loses the rest rather than holding the program up. One that has gone
    // leaves EPIPE, never a signal.
    ssize_t n = ::send(found->second->socket.Get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0 && static_cast<std::size_t>(n) < answer.size())
        DebugOutput("control socket: a client took only %zd of %zu bytes of its answer\n", n, answer.size());
    Drop(id);
}

void ControlServer::Drop(ClientId id)
{
    auto found = m_clients.find(id);
    if (found == m_clients.end()) return;
    // The notifier goes before its descriptor; this may run inside the
    // notifier's own signal, so it is deleted later.
    found->second->notifier->setEnabled(false);
    found->second->notifier.release()->deleteLater();
    found->second->deadline->stop();
    found->second->deadline.release()->deleteLater();
    m_clients.erase(found); // closes the descriptor
}

} // namespace pd7
