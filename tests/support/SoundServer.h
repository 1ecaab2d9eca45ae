#pragma once
// A private sound server for one test or benchmark: its own folder and
// sockets, null sinks as its only outputs, no desktop session, no autospawn.
// Either PulseAudio, or PipeWire with its session manager (WirePlumber, on a
// private D-Bus bus of its own) and its PulseAudio service. The process is
// pointed at it as a desktop session points its programs: PULSE_SERVER for
// PulseAudio clients, PIPEWIRE_RUNTIME_DIR for PipeWire's own. SDL picks its
// driver as it would on the desktop (SDL_AUDIODRIVER is left unset), so the
// player takes the path it takes for a user. The server can be killed and
// started again, and sinks added, removed and made the default, to make the
// output vanish, come back or change under the program.
#include "tests/support/Wait.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pd7::test {

// A new private folder under TMPDIR (or /tmp); empty on failure.
inline std::filesystem::path MakeTempFolder(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

enum class SoundServerKind { PulseAudio, PipeWire };

inline const char* SoundServerName(SoundServerKind kind)
{
    return kind == SoundServerKind::PulseAudio ? "PulseAudio" : "PipeWire";
}

class SoundServer {
public:
    static constexpr const char* kSink = "pd7test";
    static constexpr unsigned kStartMs = 30000;

    SoundServer(SoundServerKind kind, std::filesystem::path folder) : m_kind(kind), m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder);
        // PipeWire's PulseAudio service puts its socket into PULSE_RUNTIME_PATH.
        m_socket = (m_folder / "native").string();
        setenv("PULSE_SERVER", Address().c_str(), 1);
        // Without a server the client library would try to start one itself.
        setenv("PULSE_CLIENTCONFIG", WriteClientConfig().c_str(), 1);
        // Where PipeWire clients find the server; a PulseAudio server's
        // folder has no PipeWire socket, so nothing reaches the machine's.
        setenv("PIPEWIRE_RUNTIME_DIR", m_folder.c_str(), 1);
        unsetenv("SDL_AUDIODRIVER");
    }
    ~SoundServer()
    {
        Kill();
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_CLIENTCONFIG");
        unsetenv("PIPEWIRE_RUNTIME_DIR");
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    SoundServerKind Kind() const { return m_kind; }
    std::string Address() const { return "unix:" + m_socket; }

    // Starts the server with one null sink, kSink, as its default output,
    // and waits until it answers; false when it does not within the deadline.
    bool Start()
    {
        Kill();
        if (m_kind == SoundServerKind::PulseAudio) {
            m_pids.push_back(Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                    "--use-pid-file=no", "--system=no",
                                    "--log-target=file:" + (m_folder / "server.log").string(), "-L",
                                    "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1",
                                    "-L", std::string("module-null-sink sink_name=") + kSink},
                                   "server.log"));
            return m_pids.back() > 0 && WaitUntil([this] { return DefaultSink() == kSink; }, kStartMs);
        }
        // PipeWire: the session manager needs a session bus; the bus, the
        // server and the PulseAudio service each come up before the next.
        const auto bus = m_folder / "bus";
        std::filesystem::remove(bus);
        // The bus starts nothing that is installed on the machine.
        m_pids.push_back(Spawn({"dbus-daemon", "--config-file=" PD7_SOURCE_DIR "/tests/support/private-session-bus.conf",
                                "--nofork", "--nopidfile",
                                "--address=unix:path=" + bus.string()},
                               "dbus.log"));
        if (!WaitUntil([&] { return std::filesystem::exists(bus); }, kStartMs)) return false;
        // A killed server leaves its sockets behind: without this the wait
        // below would pass at once and the session manager would start
        // before the server listens.
        for (const char* stale : {"pipewire-0", "pipewire-0.lock", "pipewire-0-manager", "pipewire-0-manager.lock"})
            std::filesystem::remove(m_folder / stale);
        std::filesystem::remove(m_socket);
        m_pids.push_back(Spawn({"pipewire"}, "pipewire.log"));
        if (!WaitUntil([&] { return std::filesystem::exists(m_folder / "pipewire-0"); }, kStartMs)) return false;
        m_pids.push_back(Spawn({"wireplumber"}, "wireplumber.log"));
        m_pids.push_back(Spawn({"pipewire-pulse"}, "pipewire-pulse.log"));
        if (!WaitUntil([this] { return Control({"info"}); }, kStartMs)) return false;
        return AddSink() && WaitUntil([this] { return DefaultSink() == kSink; }, kStartMs);
    }

    // SIGKILL: the server is gone without a word to its clients.
    void Kill()
    {
        // The PulseAudio service and the session manager first, so that
        // nothing restarts what is taken away.
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it) {
            if (*it <= 0) continue;
            ::kill(*it, SIGKILL);
            int status = 0;
            ::waitpid(*it, &status, 0);
        }
        m_pids.clear();
    }

    // Adds a null sink (kSink unless named). A removed sink is the way a USB
    // sound card's output goes when the card is pulled.
    // `properties` go into the sink's own properties as a device's would
    // ("device.description=... device.vendor.id=..."), values without spaces.
    bool AddSink(const std::string& name = kSink, const std::string& properties = {})
    {
        std::vector<std::string> words{"load-module", "module-null-sink", "sink_name=" + name};
        if (!properties.empty()) words.push_back("sink_properties='" + properties + "'");
        if (!Control(words)) return false;
        return WaitUntil([&] { return Control({"list", "short", "sinks"}, name); }, kStartMs);
    }
    bool RemoveSink(const std::string& name = kSink)
    {
        const std::string list = Pactl({"list", "short", "modules"}).value_or("");
        // "<index>\tmodule-null-sink\tsink_name=<name>..."
        std::size_t at = list.find("sink_name=" + name);
        if (at == std::string::npos) return false;
        const std::size_t line = list.rfind('\n', at);
        const std::string index = list.substr(line == std::string::npos ? 0 : line + 1);
        if (!Control({"unload-module", index.substr(0, index.find('\t'))})) return false;
        return WaitUntil([&] { return !Control({"list", "short", "sinks"}, name); }, kStartMs);
    }
    bool SetDefaultSink(const std::string& name)
    {
        return Control({"set-default-sink", name}) && WaitUntil([&] { return DefaultSink() == name; }, kStartMs);
    }
    std::string DefaultSink() const
    {
        std::string name = Pactl({"get-default-sink"}).value_or("");
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        return name;
    }

    // Runs pactl against the server and returns what it printed; nothing
    // when it failed.
    std::optional<std::string> Pactl(std::vector<std::string> words) const
    {
        words.insert(words.begin(), {"pactl", "--server=" + Address()});
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        std::string out;
        char buf[4096];
        for (ssize_t n; rc == 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
            else if (errno != EINTR) break;
        }
        ::close(pipeFds[0]);
        int status = 0;
        if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::nullopt;
        return out;
    }

private:
    // True when pactl succeeded (and printed `expect`, if given).
    bool Control(const std::vector<std::string>& words, const std::string& expect = {}) const
    {
        const auto out = Pactl(words);
        return out && out->find(expect) != std::string::npos;
    }

    std::string WriteClientConfig() const
    {
        const auto path = m_folder / "client.conf";
        FILE* f = std::fopen(path.c_str(), "w");
        if (f) {
            std::fputs("autospawn = no\n", f);
            std::fclose(f);
        }
        return path.string();
    }

    // A server process in the private folder, with nothing of the user's
    // desktop (no display, no session bus but our own, no user config).
    pid_t Spawn(const std::vector<std::string>& args, const char* log) const
    {
        const std::string f = m_folder.string();
        std::vector<std::string> env = {"HOME=" + f,
                                        "XDG_RUNTIME_DIR=" + f,
                                        "PULSE_RUNTIME_PATH=" + f,
                                        "PIPEWIRE_RUNTIME_DIR=" + f,
                                        "XDG_CONFIG_HOME=" + f + "/config",
                                        "XDG_STATE_HOME=" + f + "/state",
                                        "XDG_DATA_HOME=" + f + "/data",
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + f + "/bus",
                                        "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // A server outlives no test: it is killed with the process that
        // started it, also when that one is killed itself (a timeout).
        std::vector<std::string> words = {"setpriv", "--pdeathsig", "KILL", "--"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, f.c_str());
        // The servers talk into their logs in the folder; the test's output
        // stays clean.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (m_folder / log).c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    SoundServerKind m_kind;
    std::filesystem::path m_folder;
    std::string m_socket;
    std::vector<pid_t> m_pids;
};

} // namespace pd7::test
