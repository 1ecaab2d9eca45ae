/*
 * Uploads one sound to the device on a thread of its own and reports to a dialog through posted
 * messages. UploadSound does the transfer and knows nothing of threads or windows; ThreadMain
 * gives it an observer that turns its calls into messages, ending with the done message. Start
 * launches the thread, and the destructor asks it to stop and waits for it.
 */
#include "ui/CSendDataTask.h"

#include "HidDevice/DeviceManager/ICommDeviceMgmt.h"
#include "HidDevice/Protocol/CProtocol.h"
#include "HidDevice/Protocol/LoadCommands.h"
#include "app/CrashDump.h"
#include "ui/SendWindow.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace pd7 {

int UploadSound(ICommDeviceMgmt& manager, const std::uint8_t* data, std::uint32_t length, std::uint16_t keyNumber,
                const UploadObserver& observer, const std::atomic<bool>* stop)
{
    auto stopped = [stop] { return stop && stop->load(); };
    // Longer data is cut to the limit, and the observer is told the cut length. With length 0,
    // data may be null and only the begin command is sent.
    const std::uint32_t n = std::min(length, kMaxUploadBytes);
    if (n > 0 && !data) return kUploadFailed;
    if (stopped()) return kUploadFailed;

    // One request buffer serves every command: the data commands only ever
    // write bytes 0-2 and 4-35 of it, so bytes 3 and 36-38 stay zero.
    std::array<std::uint8_t, kFrameLength> request{};
    std::array<std::uint8_t, kFrameLength> reply{};

    BuildLoadBegin(request.data(), keyNumber, n);
    if (!manager.SendAndReceive(request.data(), reply.data(), kLoadBeginTries, kLoadBeginWaitMs)) return kUploadFailed;
    if (observer.started) observer.started(n);
    if (n == 0) return kUploadSucceeded;

    // n <= kMaxUploadBytes keeps every chunk index within 16 bits.
    const std::uint32_t chunks = LoadChunkCount(n);
    for (std::uint32_t chunk = 0; chunk < chunks; ++chunk) {
        // Looked at between chunks only, so a stop request waits for the running exchange and its
        // retries to end.
        if (stopped()) return kUploadFailed;
        BuildLoadData(request.data(), static_cast<std::uint16_t>(chunk), data, n);
        if (!manager.SendAndReceive(request.data(), reply.data(), kLoadDataTries, kLoadDataWaitMs))
            return kUploadFailed;
        // The last chunk may be partly filled: with chunks of 32 bytes and n = 70, the reports are
        // 32, 64 and 70.
        const std::uint32_t acknowledged = std::min<std::uint32_t>((chunk + 1) * kLoadChunkBytes, n);
        if (observer.progressed) observer.progressed(acknowledged);
    }
    return kUploadSucceeded;
}

// The sound data is held by pointer only, so the buffer must outlive the thread.
CSendDataTask::CSendDataTask(std::uint16_t keyNumber, const std::uint8_t* data, std::uint32_t dataLength, HWND dialog,
                             ICommDeviceMgmt& manager, SMessageLoop& loop)
    : m_keyNumber(keyNumber), m_data(data), m_dataLength(dataLength), m_dialog(dialog), m_manager(manager), m_loop(loop)
{
}

CSendDataTask::~CSendDataTask()
{
    RequestStop();
    Join();
}

bool CSendDataTask::Start()
{
    // A thread that has finished still counts as joinable, so a second start is refused until Join
    // has run.
    if (m_thread.joinable()) return false;
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        // Out of threads or memory: the dialog tells the user.
        return false;
    }
    return true;
}

void CSendDataTask::Join()
{
    // A thread cannot join itself, so a call from the task's own thread returns without waiting.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CSendDataTask::ThreadMain()
{
    CrashDumpThreadStack crashStack;
    UploadObserver observer;
    // The observer runs on the upload thread, so it posts to the dialog's loop instead of touching
    // the dialog. The start message carries its count in lParam, the progress message in wParam.
    observer.started = [this](std::uint32_t bytesToSend) {
        m_loop.Post(m_dialog, UM_SENDDATA_START, 0, static_cast<LPARAM>(bytesToSend));
    };
    observer.progressed = [this](std::uint32_t bytesAcknowledged) {
        m_loop.Post(m_dialog, UM_SENDDATA_PROGRESS, bytesAcknowledged, 0);
    };
    const int result = UploadSound(m_manager, m_data, m_dataLength, m_keyNumber, observer, &m_stop);
    // Stored before the done message is posted, so that it is already set when the dialog handles
    // that message.
    m_exitCode = result;
    m_loop.Post(m_dialog, UM_SENDDATA_DONE, static_cast<WPARAM>(result), 0);
    // Nothing of this object is touched after the done message: the dialog
    // may be on its way out.
}

} // namespace pd7
