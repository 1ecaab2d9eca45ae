#pragma once
// The running program's end of the control socket. Only clients of the
// program's own user are served; each sends one request line, bounded in
// size and in time, and gets one answer. A client that breaks the rules is
// refused with a trace and the program goes on; nothing it sends is more
// than a request to an IRemoteControl.
#include "remote/RemoteControl.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace pd7 {

class ControlServer {
public:
    static constexpr std::size_t kMaxClients = 16;
    static constexpr std::chrono::milliseconds kClientTime{2000};

    explicit ControlServer(IRemoteControl& control);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens on path, replacing a socket a dead program left there; call
    // only while holding the single-instance lock. False (with a trace)
    // when the socket cannot be made.
    bool Listen(const std::string& path);
    bool IsListening() const { return m_listenFd >= 0; }
    std::size_t ClientCount() const { return m_clients.size(); }

private:
    struct Client;
    void AcceptClients();
    void ReadFrom(int fd);
    void Answer(int fd, const std::string& answer);
    void Drop(int fd);

    IRemoteControl& m_control;
    int m_listenFd = -1;
    std::string m_path;
    unsigned long m_inode = 0; // of the socket this server made at m_path
    unsigned long m_device = 0;
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    std::map<int, std::unique_ptr<Client>> m_clients;
};

} // namespace pd7
