#include "tools/cardsim/SimulatedCard.h"

#include "tools/cardsim/CardFrameCheck.h"
#include "tools/cardsim/CardTestbed.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pd7::cardsim {

namespace {
constexpr std::size_t kOutputReport = kCardFrame + 1; // report ID 0 + frame
}

SimulatedCard::SimulatedCard(int masterFd)
    : m_master(masterFd), m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_thread = std::thread(&SimulatedCard::Run, this);
}

SimulatedCard::~SimulatedCard()
{
    Stop();
    if (m_stopFd >= 0) ::close(m_stopFd);
}

void SimulatedCard::Stop()
{
    const std::uint64_t one = 1;
    ssize_t ignored = ::write(m_stopFd, &one, sizeof one);
    (void)ignored;
    if (m_thread.joinable()) m_thread.join();
}

bool SimulatedCard::PauseUnlessStopped(unsigned ms)
{
    pollfd stop{m_stopFd, POLLIN, 0};
    return ::poll(&stop, 1, static_cast<int>(ms)) == 0;
}

void SimulatedCard::Run()
{
    // The PTY keeps no report boundaries: bytes are gathered and cut into
    // 41-byte output reports here.
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[512];
    for (;;) {
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_master, POLLIN, 0}};
        const int ready = ::poll(fds, m_hungUp ? 1 : 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents & POLLIN) return;
        if (m_hungUp) continue;
        if (fds[1].revents & POLLIN) {
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                // The program's side closed the node; wait for it to open again.
                if (!PauseUnlessStopped(20)) return;
                continue;
            }
            pending.insert(pending.end(), buffer, buffer + got);
            while (pending.size() >= kOutputReport) {
                CardFrame request;
                std::copy(pending.begin() + 1, pending.begin() + kOutputReport, request.begin());
                pending.erase(pending.begin(), pending.begin() + kOutputReport);
                OnRequest(request);
                if (m_hungUp) break;
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            // No reader on the program's side right now.
            if (!PauseUnlessStopped(20)) return;
        }
    }
}

void SimulatedCard::OnRequest(const CardFrame& request)
{
    std::size_t number;
    bool lastChunk = false;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        number = m_requests.size();
    }
    m_changed.notify_all();

    // A frame whose check byte is wrong was damaged on the way: the card
    // takes nothing from it and does not answer, so the sender has to try
    // again. Counted, so that a test can tell this from a lost frame.
    if (request[kCardFrame - 1] != CardCheckByte(request.data(), kCardFrame - 1)) {
        ++m_badChecks;
        return;
    }

    const unsigned dropEvery = m_dropEvery;
    if (dropEvery != 0 && number % dropEvery == 0) return;
    if (m_silent) return;

    {
        std::lock_guard lock(m_mutex);
        if (request[0] == kCmdLoadBegin) {
            Upload upload;
            m_currentKey = request[4];
            upload.announcedChunks = static_cast<std::uint16_t>(request[5] | (request[6] << 8));
            const std::uint32_t lengthField = static_cast<std::uint32_t>(request[7] | (request[8] << 8));
            // The length field carries only the low 16 bits; the true length
            // is the one in the last chunk's 32-byte window with those bits.
            const std::uint32_t top = std::uint32_t{upload.announcedChunks} * 32;
            upload.length = lengthField;
            for (std::uint32_t candidate = top; candidate + 32 > top && candidate > 0; --candidate)
                if ((candidate & 0xFFFF) == lengthField) {
                    upload.length = candidate;
                    break;
                }
            upload.data.assign(top, 0);
            m_uploads[m_currentKey] = std::move(upload);
        } else if (request[0] == kCmdLoadData) {
            Upload& upload = m_uploads[m_currentKey];
            const std::size_t index = static_cast<std::size_t>(request[1] | (request[2] << 8));
            if (upload.data.size() < (index + 1) * 32) upload.data.resize((index + 1) * 32, 0);
            std::copy(request.begin() + 4, request.begin() + 36, upload.data.begin() + static_cast<std::ptrdiff_t>(index * 32));
            ++upload.chunksReceived;
            ++m_dataChunks;
            const unsigned unplugAfter = m_unplugAfter;
            lastChunk = unplugAfter != 0 && m_dataChunks >= unplugAfter;
        }
    }

    if (lastChunk) {
        // Pulled out mid-upload: the chunk is taken but never answered.
        m_hungUp = true;
        HangUp(m_master);
        return;
    }

    const unsigned delay = m_delayMs;
    if (delay != 0 && !PauseUnlessStopped(delay)) return;

    CardFrame reply{};
    reply[0] = static_cast<std::uint8_t>(request[0] + (m_wrongCode ? 2 : 1));
    reply[1] = request[1];
    reply[2] = request[2];
    reply[3] = m_wrongFlag ? 0x00 : 0xFF;
    reply[39] = CardCheckByte(reply.data(), 39);
    if (m_wrongCrc) reply[39] = static_cast<std::uint8_t>(reply[39] ^ 0x5A);
    SendFrame(reply);
}

void SimulatedCard::SendFrame(CardFrame frame)
{
    std::lock_guard lock(m_writeMutex);
    ssize_t ignored = ::write(m_master, frame.data(), frame.size());
    (void)ignored;
}

void SimulatedCard::SendUnsolicited(CardFrame frame)
{
    frame[39] = CardCheckByte(frame.data(), 39);
    SendFrame(frame);
}

std::vector<CardFrame> SimulatedCard::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t SimulatedCard::RequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

bool SimulatedCard::WaitForRequests(std::size_t count, unsigned timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

SimulatedCard::Upload SimulatedCard::UploadOf(std::uint8_t key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_uploads.find(key);
    return it == m_uploads.end() ? Upload{} : it->second;
}

} // namespace pd7::cardsim
