#pragma once
// Runs the converter (holvena-pd7-import, beside the program) for one file:
//
//   holvena-pd7-import SOURCE DEST PARENT-PID
//
// It writes DEST (atomically) and prints "ok <length ms>" and exits 0, or
// prints "error <token>" (UserSoundErrorToken) and exits 1. It ends when
// this process ends, however that happens (the parent-death signal follows
// the thread that starts it: start it from the main thread).
#include "platform/FileDescriptor.h"
#include "usersounds/UserSounds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace pd7 {

struct ImportOutcome {
    UserSoundError error = UserSoundError::None;
    std::uint32_t lengthMs = 0;
};

class ImportProcess {
public:
    // Starts the converter; null when it cannot be started.
    static std::unique_ptr<ImportProcess> Start(const std::string& converter, const std::string& source,
                                                const std::string& destination);
    // Ends the converter if it still runs.
    ~ImportProcess();
    ImportProcess(const ImportProcess&) = delete;
    ImportProcess& operator=(const ImportProcess&) = delete;

    // Becomes readable (end of file) once the converter is done.
    int ReadyFd() const;
    // Waits for the converter and reads its answer; a converter that died or
    // answered garbage is ImportFailed.
    ImportOutcome Finish();

private:
    ImportProcess(pid_t pid, int readFd);
    pid_t m_pid;
    FileDescriptor m_readFd;
    bool m_finished = false;
    ImportOutcome m_outcome;
};

// The converter beside the running program.
std::string ConverterPath();

// Start and Finish in one call.
ImportOutcome RunImport(const std::string& converter, const std::string& source, const std::string& destination);

} // namespace pd7
