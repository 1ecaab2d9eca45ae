#pragma once
// Plays the sound card on the card's end of an emulated hidraw node: reads
// 41-byte output reports (report ID 0 + a 40-byte frame), answers each with
// a 40-byte input report, and keeps what was uploaded under each key. It can
// be told to misbehave in the ways a real card on a real bus may.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pd7::cardsim {

constexpr std::uint8_t kCmdLoadBegin = 0x92;
constexpr std::uint8_t kCmdLoadData = 0x94;
constexpr std::size_t kCardFrame = 40;

using CardFrame = std::array<std::uint8_t, kCardFrame>;

class SimulatedCard {
public:
    explicit SimulatedCard(int masterFd);
    ~SimulatedCard();
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    // Misbehaviour; each may be changed while the card runs.
    void SetSilent(bool on) { m_silent = on; }
    void SetWrongCrc(bool on) { m_wrongCrc = on; }
    void SetWrongCode(bool on) { m_wrongCode = on; }
    void SetWrongFlag(bool on) { m_wrongFlag = on; }
    void SetReplyDelayMs(unsigned ms) { m_delayMs = ms; }
    // Every n-th request (counting from 1) goes unanswered; 0: none.
    void SetDropEvery(unsigned n) { m_dropEvery = n; }
    // After n accepted data chunks the card hangs up its end; 0: never.
    void SetUnplugAfterChunks(unsigned n) { m_unplugAfter = n; }

    // Sends a frame nobody asked for (its check byte is filled in).
    void SendUnsolicited(CardFrame frame);

    std::vector<CardFrame> Requests() const;
    std::size_t RequestCount() const;
    // Waits until at least count requests have come in; false on time-out.
    bool WaitForRequests(std::size_t count, unsigned timeoutMs) const;
    bool HungUp() const { return m_hungUp; }
    // Requests that came with a wrong check byte (recorded, never answered).
    unsigned BadCheckCount() const { return m_badChecks; }

    struct Upload {
        std::uint16_t announcedChunks = 0;
        std::uint32_t length = 0; // reconstructed from chunk count and length field
        std::uint32_t chunksReceived = 0;
        std::vector<std::uint8_t> data;
    };
    Upload UploadOf(std::uint8_t key) const;

    void Stop();

private:
    void Run();
    void OnRequest(const CardFrame& request);
    void SendFrame(CardFrame frame);
    bool PauseUnlessStopped(unsigned ms);

    int m_master;
    int m_stopFd = -1;
    std::thread m_thread;

    std::atomic<bool> m_silent{false}, m_wrongCrc{false}, m_wrongCode{false}, m_wrongFlag{false};
    std::atomic<unsigned> m_delayMs{0}, m_dropEvery{0}, m_unplugAfter{0};
    std::atomic<bool> m_hungUp{false};
    std::atomic<unsigned> m_badChecks{0};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<CardFrame> m_requests;
    std::map<std::uint8_t, Upload> m_uploads;
    std::uint8_t m_currentKey = 0;
    std::uint32_t m_dataChunks = 0;
    std::mutex m_writeMutex;
};

} // namespace pd7::cardsim
