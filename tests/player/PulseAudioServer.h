#pragma once
// A private PulseAudio sound server for one test: its own folder and socket,
// one null sink as its only output, no session bus, no autospawn. The test
// process is pointed at it through PULSE_SERVER, so SDL's pulseaudio driver
// talks to it like to a desktop's sound server. It can be killed and started
// again, and its sink unloaded and loaded again, to make the device vanish
// and come back.
#include "tests/support/Wait.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pd7::test {

class PulseAudioServer {
public:
    explicit PulseAudioServer(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder);
        m_socket = (m_folder / "native").string();
        setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
        // Without a server the client library would try to start one itself.
        setenv("PULSE_CLIENTCONFIG", WriteClientConfig().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    }
    ~PulseAudioServer()
    {
        Kill();
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_CLIENTCONFIG");
    }
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // Starts the daemon and waits until it answers; false when it does not
    // within the deadline.
    bool Start()
    {
        Kill();
        const std::string folder = m_folder.string();
        const std::vector<std::string> env = {"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
                                              "PULSE_RUNTIME_PATH=" + folder, "PATH=/usr/bin:/bin"};
        const std::vector<std::string> args = {
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
            "--log-target=file:" + (m_folder / "server.log").string(),
            "-L", "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1",
            "-L", "module-null-sink sink_name=pd7test"};
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        m_pid = Spawn(args, envp.data());
        if (m_pid <= 0) return false;
        return WaitUntil([this] { return Control({"info"}); }, 20000);
    }

    // SIGKILL: the server is gone without a word to its clients.
    void Kill()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // Unloads the null sink, the way a USB sound card's sink goes when the
    // card is pulled; with no other sink its streams are ended.
    bool RemoveSink() { return Control({"unload-module", "module-null-sink"}); }
    bool AddSink() { return Control({"load-module", "module-null-sink", "sink_name=pd7test"}); }

private:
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

    // Runs pactl against the server; true when it exits 0.
    bool Control(std::vector<std::string> words) const
    {
        words.insert(words.begin(), {"pactl", "--server=unix:" + m_socket});
        const pid_t pid = Spawn(words, environ);
        if (pid <= 0) return false;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static pid_t Spawn(const std::vector<std::string>& args, char* const* envp)
    {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server and pactl talk on their own; the test's output stays clean.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    std::filesystem::path m_folder;
    std::string m_socket;
    pid_t m_pid = -1;
};

} // namespace pd7::test
