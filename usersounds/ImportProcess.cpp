/*
 * Spawns the converter with its stdout on a pipe and turns what it printed, together with its exit
 * status, into an ImportOutcome. Start returns an object that holds the child's pid and the read
 * end; its owner can watch ReadyFd and then call Finish, which reads to end of file, reaps the
 * child and keeps the outcome for later calls. Destroying the object before Finish kills and reaps
 * the child instead. RunImport does it all in one blocking call.
 */
#include "usersounds/ImportProcess.h"

#include "platform/ProgramFolders.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pd7 {

namespace {

// "ok 1234\n" or "error truncated\n" is all the converter says.
constexpr std::size_t kMaxAnswerBytes = 256;

class SpawnActions {
public:
    SpawnActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnActions()
    {
        if (m_ok) posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // stdin from /dev/null, stdout into the pipe, stderr shared, nothing else.
    bool Set(int stdoutFd)
    {
        // The copy on descriptor 1 does not inherit close-on-exec, so it stays open in the
        // converter. Closing everything from 3 up has to come last, since the pipe's write end is
        // normally among those descriptors.
        return m_ok && posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_adddup2(&m_actions, stdoutFd, 1) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&m_actions, 3) == 0;
    }
    const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes()
    {
        if (m_ok) posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // The program blocks and handles signals of its own; the converter starts
    // with none blocked and every handler at its default.
    bool Set()
    {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // The mask and the default set take effect only through these two flags; without them
        // posix_spawn ignores both.
        return m_ok && posix_spawnattr_setsigmask(&m_attributes, &none) == 0 &&
               posix_spawnattr_setsigdefault(&m_attributes, &all) == 0 &&
               posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    const posix_spawnattr_t* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok = false;
};

// Text and exit status must agree: "ok 1234\n" with status 0 gives 1234 ms, but the same text with
// status 1 is ImportFailed. The final newline is required, so an answer broken off midway is not
// taken for a shorter number.
ImportOutcome ParseAnswer(std::string_view answer, int status)
{
    ImportOutcome failed{UserSoundError::ImportFailed, 0};
    if (!WIFEXITED(status) || answer.empty() || answer.back() != '\n') return failed;
    answer.remove_suffix(1);
    if (WEXITSTATUS(status) == 0 && answer.starts_with("ok ")) {
        const std::string_view number = answer.substr(3);
        std::uint32_t lengthMs = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), lengthMs);
        // The number must fill the rest of the line: "ok 12x\n" stops at the x and fails, as does
        // a value too large for 32 bits.
        if (error != std::errc() || end != number.data() + number.size() || number.empty()) return failed;
        return {UserSoundError::None, lengthMs};
    }
    if (WEXITSTATUS(status) == 1 && answer.starts_with("error ")) {
        const UserSoundError error = UserSoundErrorFromToken(answer.substr(6));
        // "error none" is no answer either.
        return {error == UserSoundError::None ? UserSoundError::ImportFailed : error, 0};
    }
    return failed;
}

} // namespace

std::unique_ptr<ImportProcess> ImportProcess::Start(const std::string& converter, const std::string& source,
                                                    const std::string& destination)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    // Closes this process's write end when Start returns. Were it left open, the read end would
    // never reach end of file and Finish would hang.
    FileDescriptor writeEnd(fds[1]);
    // Owns the read end from here on; no process to end yet.
    std::unique_ptr<ImportProcess> process(new ImportProcess(-1, fds[0]));
    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.Set(writeEnd.Get()) || !attributes.Set()) return nullptr;
    std::string program = converter;
    std::string sourceArg = source;
    std::string destinationArg = destination;
    std::string parentArg = std::to_string(::getpid());
    char* argv[] = {program.data(), sourceArg.data(), destinationArg.data(), parentArg.data(), nullptr};
    if (posix_spawn(&process->m_pid, converter.c_str(), actions.Get(), attributes.Get(), argv, environ) != 0) {
        // The pid is unspecified after a failed spawn, and the destructor must not signal whatever
        // it happens to hold.
        process->m_pid = -1;
        return nullptr;
    }
    return process;
}

ImportProcess::ImportProcess(pid_t pid, int readFd) : m_pid(pid), m_readFd(readFd) {}

ImportProcess::~ImportProcess()
{
    // After Finish the child is reaped and its pid may belong to another process. A pid of -1 must
    // not reach kill either, where it addresses every process the caller may signal.
    if (m_finished || m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    // Reaps the killed child so that it does not stay behind as a zombie.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int ImportProcess::ReadyFd() const { return m_readFd.Get(); }

ImportOutcome ImportProcess::Finish()
{
    if (m_finished) return m_outcome;
    std::string answer;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_readFd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Read to the end whatever comes, so that a chatty converter cannot
        // block on a full pipe; keep only what an answer can be.
        if (answer.size() <= kMaxAnswerBytes) answer.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    pid_t waited;
    // Waits only after end of file: waiting first could deadlock with a converter blocked on a
    // full pipe.
    while ((waited = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_finished = true;
    // The cap is tested before each append, so the text can pass 256 bytes by up to one buffer,
    // 768 at most. Anything over 256 is refused here, not parsed in part.
    m_outcome = waited == m_pid && answer.size() <= kMaxAnswerBytes ? ParseAnswer(answer, status)
                                                                    : ImportOutcome{UserSoundError::ImportFailed, 0};
    return m_outcome;
}

std::string ConverterPath() { return ProgramFolder() + "/holvena-pd7-import"; }

ImportOutcome RunImport(const std::string& converter, const std::string& source, const std::string& destination)
{
    auto process = ImportProcess::Start(converter, source, destination);
    if (!process) return {UserSoundError::ImportFailed, 0};
    return process->Finish();
}

} // namespace pd7
