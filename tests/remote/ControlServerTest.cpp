// The control socket's server against real clients on a real socket: a
// request too long for the protocol, more clients than it serves, and an
// answer that comes late, after its client is gone and another took its
// descriptor. The event loop runs in the test's thread; clients that block
// run in threads of their own.
#include "remote/ControlServer.h"
#include "remote/RemoteClient.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pd7::test {
namespace {

using namespace std::chrono_literals;

class ListControl : public IRemoteControl {
public:
    std::string PlayMood(MoodId) override { return {}; }
    void StopMood() override { ++stops; }
    void ShowWindow() override {}
    void ToggleWindow() override {}
    void SetVolume(int) override {}
    void SetHotKeys(bool) override {}
    // Runs what the test puts here first, as a request that opens a modal
    // box runs a nested event loop.
    std::string MoodList() override
    {
        if (duringList) duringList();
        return "the list\n";
    }
    MoodId PlayingMood() override { return 0; }
    bool CardOpen() override { return false; }
    std::vector<UserSound> UserSounds() override { return {}; }
    void UserSoundsChanged() override {}
    std::string OutputList() override { return "default\t默认输出\tin-use\n"; }
    std::string OutputChoice() override { return "card"; }
    std::string SetOutput(const std::string&) override { return {}; }

    std::function<void()> duringList;
    int stops = 0;
};

// A client socket of the test's own, connected to path; -1 when it cannot be.
int Connect(const std::string& path, int fd = -1)
{
    if (fd < 0) fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Received {
    std::string bytes;
    bool reset = false; // the connection was reset instead of closed
};

// Sends bytes, then reads until the server hangs up (blocking, with a
// generous timeout; run it off the event loop's thread).
Received Exchange(const std::string& path, const std::string& bytes)
{
    Received received;
    int fd = Connect(path);
    if (fd < 0) return received;
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    for (std::size_t sent = 0; sent < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) received.reset = errno == ECONNRESET;
        if (n <= 0) break;
        received.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return received;
}

// What a client that does not block gets now, without waiting.
std::string ReadNow(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

class ControlServerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "control_server_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    void SetUp() override
    {
        m_path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/control-server-test.sock";
        Restart(300ms);
    }
    // A server whose clients have clientTime to send their request.
    void Restart(std::chrono::milliseconds clientTime)
    {
        m_server.reset();
        m_server = std::make_unique<ControlServer>(m_control, clientTime);
        ASSERT_TRUE(m_server->Listen(m_path));
    }
    void TearDown() override
    {
        m_server.reset();
        for (int fd : m_open) ::close(fd);
    }

    // Runs the event loop until cond holds; false after the deadline.
    static bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!cond()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Runs work in a thread of its own while the event loop serves it.
    template <typename Work>
    auto Serving(Work work) -> decltype(work())
    {
        auto result = std::async(std::launch::async, work);
        EXPECT_TRUE(Pump([&] { return result.wait_for(0s) == std::future_status::ready; }, 20s));
        return result.get();
    }

    int Open(int fd)
    {
        if (fd >= 0) m_open.push_back(fd);
        return fd;
    }

    ListControl m_control;
    std::string m_path;
    std::unique_ptr<ControlServer> m_server;
    std::vector<int> m_open;
};

TEST_F(ControlServerTest, ARequestTooLongIsReadToItsEndAndRefusedWithTheReason)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one byte over", "play " + std::string(kMaxRequestBytes - 5, 'x') + "\n"},
        {"many times over", "play " + std::string(200000, 'x') + "\n"},
        {"the end of line in a later read", std::string(kMaxRequestBytes, 'x') + std::string(3000, 'y') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Received received = Serving([&] { return Exchange(m_path, c.bytes); });
        EXPECT_EQ(received.bytes, "error request too long\n");
        EXPECT_FALSE(received.reset);
    }
    // The program goes on serving.
    EXPECT_EQ(Serving([&] { return Exchange(m_path, "stop\n"); }).bytes, "ok\n");
    EXPECT_EQ(m_control.stops, 1);
}

TEST_F(ControlServerTest, AClientPastTheLimitIsToldTheProgramIsBusy)
{
    // Long enough for the busy clients to stay while the others knock.
    Restart(30s);
    for (std::size_t i = 0; i < ControlServer::kMaxClients; ++i) ASSERT_GE(Open(Connect(m_path)), 0);
    ASSERT_TRUE(Pump([&] { return m_server->ClientCount() == ControlServer::kMaxClients; }));
    const auto started = std::chrono::steady_clock::now();
    ClientReply reply = Serving([&] {
        return SendRemoteRequest(m_path, "stop\n", std::chrono::steady_clock::now() + 3s);
    });
    EXPECT_EQ(reply.status, ClientReply::Status::Busy);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(Serving([&] { return Exchange(m_path, "stop\n"); }).bytes, "busy\n");
    EXPECT_EQ(m_control.stops, 0);
    // Once one of them goes, the next is served.
    ::close(m_open.back());
    m_open.pop_back();
    ASSERT_TRUE(Pump([&] { return m_server->ClientCount() < ControlServer::kMaxClients; }));
    reply = Serving([&] { return SendRemoteRequest(m_path, "stop\n", std::chrono::steady_clock::now() + 3s); });
    EXPECT_EQ(reply.status, ClientReply::Status::Answered);
    EXPECT_EQ(m_control.stops, 1);
}

TEST_F(ControlServerTest, ALateAnswerGoesToNoOtherClient)
{
    const int first = Open(Connect(m_path));
    ASSERT_GE(first, 0);
    // The second client's socket is made before the first one's connection
    // ends, so that the server's next accepted descriptor is the number the
    // first one had.
    const int second = Open(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    bool secondAccepted = false;
    m_control.duringList = [&] {
        // The request runs a loop of its own, long enough for its client to
        // be dropped (the server's deadline) and another one to come.
        ASSERT_TRUE(Pump([&] { return m_server->ClientCount() == 0; }));
        ASSERT_EQ(Connect(m_path, second), second);
        secondAccepted = Pump([&] { return m_server->ClientCount() == 1; });
    };
    ASSERT_EQ(::send(first, "list\n", 5, MSG_NOSIGNAL), 5);
    ASSERT_TRUE(Pump([&] { return secondAccepted; }));
    QCoreApplication::processEvents();
    // The second client asked nothing yet: it has nothing, and it is still
    // served when it asks.
    EXPECT_EQ(ReadNow(second), "");
    ASSERT_EQ(::send(second, "stop\n", 5, MSG_NOSIGNAL), 5);
    std::string answer;
    ASSERT_TRUE(Pump([&] {
        answer += ReadNow(second);
        return m_server->ClientCount() == 0;
    }));
    answer += ReadNow(second);
    EXPECT_EQ(answer, "ok\n");
    EXPECT_EQ(m_control.stops, 1);
    // The first one had its refusal for the time it took, and no list.
    EXPECT_EQ(ReadNow(first), "error no whole request in time\n");
}

} // namespace
} // namespace pd7::test
