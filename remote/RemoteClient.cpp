#include "remote/RemoteClient.h"

#include "platform/FileDescriptor.h"
#include "remote/RemoteRequest.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pd7 {
namespace {

using Clock = std::chrono::steady_clock;

// The answer to "list" is the longest: some ten kilobytes.
constexpr std::size_t kMaxReplyBytes = 256 * 1024;

// Waits for events on fd until the deadline; false when it passed.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

} // namespace

ClientReply SendRemoteRequest(const std::string& socketPath, const std::string& line, Clock::time_point deadline)
{
    ClientReply reply;
    sockaddr_un address{};
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return reply;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.Get() < 0) return reply;
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A full backlog: the program lives but does not keep up.
        if (errno == EAGAIN) reply.status = ClientReply::Status::Busy;
        return reply;
    }
    // Whoever listens there is told the request only when it runs as this
    // user: another user's program must not learn or answer it.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer ||
        peer.uid != ::getuid())
        return reply;
    reply.status = ClientReply::Status::NoAnswer;
    // A program that refuses the connection (busy, a request too long)
    // answers and hangs up, perhaps before all of it was sent: its answer
    // is read all the same.
    std::size_t sent = 0;
    while (sent < line.size()) {
        if (!WaitFor(socket.Get(), POLLOUT, deadline)) return reply;
        ssize_t n = ::send(socket.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[4096];
    for (;;) {
        if (!WaitFor(socket.Get(), POLLIN, deadline)) return reply;
        ssize_t n = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            // Hung up on a request it did not read whole: what it answered
            // before is here.
            if (errno == ECONNRESET) break;
            return reply;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.size() > kMaxReplyBytes) return reply;
    }
    // "ok\n<body>", "error <reason>\n", "failed <reason>\n" or "busy\n"
    std::size_t end = answer.find('\n');
    if (end == std::string::npos) return reply;
    std::string head = answer.substr(0, end);
    if (head == "ok") {
        reply.ok = true;
        reply.text = PrintableText(std::string_view(answer).substr(end + 1));
    } else if (head.starts_with("error ")) {
        reply.text = PrintableText(std::string_view(head).substr(6));
    } else if (head.starts_with("failed ")) {
        reply.failed = true;
        reply.text = PrintableText(std::string_view(head).substr(7));
    } else if (head == "busy") {
        reply.status = ClientReply::Status::Busy;
        return reply;
    } else {
        return reply;
    }
    reply.status = ClientReply::Status::Answered;
    return reply;
}

} // namespace pd7
