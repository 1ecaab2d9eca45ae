/*
 * Converts added sound files one at a time and puts the results into the user sound store. Add
 * queues paths, StartNext starts a converter for the first one that can be tried, and the message
 * loop calls Finished when the converter is ready, which stores or refuses the clip and moves on.
 * m_running tells whether a conversion is under way, with m_source and m_clipPath describing it.
 * Results gather in m_report and are delivered once the queue is empty.
 */
#include "ui/SoundAddQueue.h"

#include "toolkit/SApplication.h"

#include <filesystem>

namespace pd7 {

SoundAddQueue::SoundAddQueue(UserSoundStore& store, std::string converter, Done done)
    : m_store(store), m_converter(std::move(converter)), m_done(std::move(done))
{
}

SoundAddQueue::~SoundAddQueue()
{
    m_watch.reset();
    // The converter is ended with its process object; its clip never made
    // it onto the list.
    if (m_running) {
        // The process goes before its file, so that nothing is still writing to the clip when it
        // is discarded.
        m_running.reset();
        m_store.Discard(m_clipPath);
    }
}

void SoundAddQueue::Add(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) m_waiting.push_back(path);
    // A running conversion reaches the new paths by itself through Finished.
    if (!m_running) StartNext();
    else if (m_changed) m_changed();
}

std::vector<std::string> SoundAddQueue::Pending() const
{
    std::vector<std::string> pending;
    // The running file has already left m_waiting, so it is put back in front here.
    if (m_running) pending.push_back(m_source);
    pending.insert(pending.end(), m_waiting.begin(), m_waiting.end());
    return pending;
}

void SoundAddQueue::Refuse(const std::string& path, UserSoundError error)
{
    m_report.refusals.push_back(UserSoundErrorText(error, std::filesystem::path(path).filename().string()));
}

void SoundAddQueue::StartNext()
{
    while (!m_waiting.empty()) {
        m_source = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Full already: no need to convert what cannot be kept.
        if (m_store.Full()) {
            Refuse(m_source, UserSoundError::TooMany);
            continue;
        }
        m_clipPath = m_store.NewClipPath();
        if (m_clipPath.empty()) {
            Refuse(m_source, UserSoundError::WriteFailed);
            continue;
        }
        m_running = ImportProcess::Start(m_converter, m_source, m_clipPath);
        if (!m_running) {
            // The path was already obtained from the store, so it is given back.
            m_store.Discard(m_clipPath);
            Refuse(m_source, UserSoundError::ImportFailed);
            continue;
        }
        m_watch = SApplication::Get()->MessageLoop().WatchReadable(m_running->ReadyFd(), [this] { Finished(); });
        if (m_changed) m_changed();
        return;
    }
    if (m_changed) m_changed();
    // Emptied before the callback runs, so that an Add made from within it starts a fresh report.
    SoundAddReport report = std::exchange(m_report, {});
    // Adding an empty list to an idle queue ends here with nothing to tell, and m_done is not
    // called.
    if (m_done && (!report.added.empty() || !report.refusals.empty())) m_done(report);
}

void SoundAddQueue::Finished()
{
    // The watch is dropped while the process, and with it the descriptor being watched, still
    // exists.
    m_watch.reset();
    ImportOutcome outcome = m_running->Finish();
    m_running.reset();
    if (outcome.error != UserSoundError::None) {
        m_store.Discard(m_clipPath);
        Refuse(m_source, outcome.error);
    } else {
        UserSoundStore::Added added = m_store.Commit(m_clipPath, m_source);
        if (added.error == UserSoundError::None) m_report.added.push_back(added.sound);
        else Refuse(m_source, added.error);
    }
    // Runs after a failure too, so one bad file does not hold up the rest.
    StartNext();
}

} // namespace pd7
