#pragma once
// Adds the user's files one after another: each is converted by its own
// converter process while the window goes on working, then put on the
// store's list. When the queue runs dry the owner learns which sounds came
// in and why any file was refused.
#include "toolkit/host/SMessageLoop.h"
#include "usersounds/ImportProcess.h"
#include "usersounds/UserSoundStore.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pd7 {

struct SoundAddReport {
    std::vector<UserSound> added;
    std::vector<std::string> refusals; // one message per refused file
};

class SoundAddQueue {
public:
    using Done = std::function<void(const SoundAddReport&)>;

    SoundAddQueue(UserSoundStore& store, std::string converter, Done done);
    ~SoundAddQueue();

    // Queues the files in their order; starts at once when idle.
    void Add(const std::vector<std::string>& paths);
    bool Busy() const { return m_running != nullptr || !m_waiting.empty(); }
    // The files not yet added or refused, the one being converted first.
    std::vector<std::string> Pending() const;
    // Told whenever Pending() changed: files came in, one was done.
    void SetOnChange(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    void StartNext();
    void Finished();
    void Refuse(const std::string& path, UserSoundError error);

    UserSoundStore& m_store;
    std::string m_converter;
    Done m_done;
    std::function<void()> m_changed;
    std::deque<std::string> m_waiting;
    std::string m_source;
    std::string m_clipPath;
    std::unique_ptr<ImportProcess> m_running;
    std::unique_ptr<SMessageLoop::FdWatch> m_watch;
    SoundAddReport m_report;
};

} // namespace pd7
