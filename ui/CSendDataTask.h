#pragma once
// The upload of a sound into one of the card's hardware keys, and the
// worker thread that runs it for the progress dialog.
//
// UploadSound is the whole exchange with the card and knows nothing of
// windows: it sends CMD_LOAD_BEGIN, then one CMD_LOAD_DATA per 32 bytes,
// through the device manager, and reports how far it got through two
// callbacks. CSendDataTask runs it on its own thread and turns the reports
// into messages posted to the dialog.
#include "toolkit/host/SMessageLoop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace pd7 {

class ICommDeviceMgmt;

// The card's key memory holds at most this much; longer sounds are cut.
constexpr std::uint32_t kMaxUploadBytes = 1400000;

// The worker's result, carried in the done message.
constexpr int kUploadSucceeded = 0;
constexpr int kUploadFailed = 1;

struct UploadObserver {
    // After the card accepted CMD_LOAD_BEGIN: how many bytes will be sent.
    std::function<void(std::uint32_t bytesToSend)> started;
    // After each chunk the card accepted: bytes acknowledged so far.
    std::function<void(std::uint32_t bytesAcknowledged)> progressed;
};

// Sends the first min(length, kMaxUploadBytes) bytes of data to the key
// (1, 2, 3 for A, B, C). Returns kUploadSucceeded or kUploadFailed. The
// first exchange the card fails ends the upload. When stop is given and
// becomes true, no further exchange is started and the upload fails; the
// exchange under way finishes first (at most its tries times its wait).
int UploadSound(ICommDeviceMgmt& manager, const std::uint8_t* data, std::uint32_t length, std::uint16_t keyNumber,
                const UploadObserver& observer, const std::atomic<bool>* stop = nullptr);

// One upload on one worker thread, owned by the dialog it reports to. The
// worker reads the sound bytes (which stay owned by the caller), talks to
// the card through the manager, and posts UM_SENDDATA_START, _PROGRESS and
// _DONE to the dialog; posting UM_SENDDATA_DONE is its last act.
class CSendDataTask {
public:
    CSendDataTask(std::uint16_t keyNumber, const std::uint8_t* data, std::uint32_t dataLength, HWND dialog,
                  ICommDeviceMgmt& manager, SMessageLoop& loop);
    // Asks the worker to stop and waits for it: the worker uses this object.
    ~CSendDataTask();
    CSendDataTask(const CSendDataTask&) = delete;
    CSendDataTask& operator=(const CSendDataTask&) = delete;

    // Starts the worker; false when the thread cannot be created (or was
    // started before).
    bool Start();
    // The worker starts no further exchange and ends with a failure.
    void RequestStop() { m_stop = true; }
    // Waits until the worker has ended; it always does within one exchange
    // (18 s at the very most, for the first command) after RequestStop.
    void Join();
    // The worker's result once it has ended, -1 before.
    int ExitCode() const { return m_exitCode; }

private:
    void ThreadMain();

    std::thread m_thread;
    std::uint16_t m_keyNumber;
    const std::uint8_t* m_data; // not owned
    std::uint32_t m_dataLength;
    HWND m_dialog;
    ICommDeviceMgmt& m_manager;
    SMessageLoop& m_loop; // posting is thread-safe
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_exitCode{-1};
};

} // namespace pd7
