#pragma once
// The running program's end of the control socket. Only clients of the
// program's own user are served; each sends one request line, bounded in
// size and in time, and gets one answer. A client that breaks the rules is
// refused with a trace and the program goes on; nothing it sends is more
// than a request to an IRemoteControl.
#include "remote/RemoteControl.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

namespace pd7 {

class ControlServer {
public:
    static constexpr std::size_t kMaxClients = 16;
    static constexpr std::chrono::milliseconds kClientTime{2000};

    // clientTime: how long a client has to send its whole request.
    explicit ControlServer(IRemoteControl& control, std::chrono::milliseconds clientTime = kClientTime);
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
    // A connection is known by a number never given twice, not by its
    // descriptor: a request that runs long (a nested event loop) may
    // outlive its client, whose descriptor number another client then
    // gets; the late answer must not go to that one.
    using ClientId = std::uint64_t;
    struct Client;
    void AcceptClients();
    void ReadFrom(ClientId id);
    void Answer(ClientId id, const std::string& answer);
    void Drop(ClientId id);

    IRemoteControl& m_control;
    const std::chrono::milliseconds m_clientTime;
    int m_listenFd = -1;
    std::string m_path;
    unsigned long m_inode = 0; // of the socket this server made at m_path
    unsigned long m_device = 0;
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    std::map<ClientId, std::unique_ptr<Client>> m_clients;
    ClientId m_nextId = 0;
};

} // namespace pd7
