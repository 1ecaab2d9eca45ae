#include "HidDevice/Device/HidBase/CHidBase.h"

#include "HidDevice/Device/HidBase/HidrawNodes.h"

#include "HidDevice/Device/HidBase/ReportDescriptor.h"
#include "platform/DebugOutput.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>

namespace pd7 {

namespace {

UniqueFd OpenNode(const std::string& path, int access)
{
    // O_NOCTTY: the node may be a terminal in test rigs, and must never
    // become the program's controlling terminal.
    return UniqueFd(::open(path.c_str(), access | O_NOCTTY | O_CLOEXEC));
}

bool ReadReportDescriptor(int fd, hidraw_report_descriptor& descriptor)
{
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) return false;
    if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) return false;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.size = static_cast<__u32>(size);
    return ::ioctl(fd, HIDIOCGRDESC, &descriptor) >= 0;
}

// hidraw's answers once the card has been pulled out: a read fails with
// EIO (or ENODEV) and a write with ENODEV. A write that fails with EPIPE or
// EIO is a stalled transfer on a card that is still there: that exchange
// fails, and the next one may well go through.
bool IsGoneOnRead(int error)
{
    return error == EIO || error == ENODEV;
}

bool IsGoneOnWrite(int error)
{
    return error == ENODEV;
}

} // namespace

bool CHidBase::IsAccessDenied(int error)
{
    return error == EACCES || error == EPERM;
}

CHidBase::CHidBase(std::string_view path)
    : m_path(path.substr(0, kMaxPathChars))
{
}

CHidBase::~CHidBase()
{
    CloseDevice();
}

bool CHidBase::IsOpen()
{
    return m_writeFd.Valid() && m_readFd.Valid();
}

int CHidBase::EnumDevices(std::vector<std::string>* paths, int vendorId, int productId,
                          std::vector<std::string>* deniedPaths)
{
    if (paths) paths->clear();
    if (deniedPaths) deniedPaths->clear();
    int count = 0;
    for (const std::string& path : FindHidrawNodes(vendorId, productId).value_or(std::vector<std::string>{})) {
        // An interface we cannot open (held by another program, no access)
        // is of no use and is not counted.
        if (!OpenNode(path, O_RDWR).Valid()) {
            if (deniedPaths && IsAccessDenied(errno)) deniedPaths->push_back(path.substr(0, kMaxPathChars));
            continue;
        }
        if (paths && paths->size() < kMaxFoundPaths) paths->push_back(path.substr(0, kMaxPathChars));
        ++count;
    }
    return count;
}

bool CHidBase::OpenDevice()
{
    if (m_writeFd.Valid() || m_readFd.Valid()) {
        DebugOutput("One device is already opened.\n");
        return false;
    }

    m_openError = 0;
    ReportLengths lengths;
    {
        UniqueFd probe = OpenNode(m_path, O_RDWR);
        if (!probe.Valid()) {
            m_openError = errno;
            return false;
        }
        hidraw_report_descriptor descriptor;
        if (!ReadReportDescriptor(probe.Get(), descriptor)
            || !ParseReportLengths(descriptor.value, descriptor.size, lengths)) {
            DebugOutput("HidD_GetPreparsedData failed.\n");
            return false;
        }
    }
    if (lengths.input < 1 || lengths.input > kMaxReportBytes || lengths.output < 1 || lengths.output > kMaxReportBytes) {
        DebugOutput("invalide device report byte length.\n");
        return false;
    }

    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.Valid()) {
        DebugOutput("CreateEvent failed.\n");
        return false;
    }
    UniqueFd writeFd = OpenNode(m_path, O_WRONLY);
    if (!writeFd.Valid()) {
        m_openError = errno;
        DebugOutput("CreateFile for write error.\n");
        return false;
    }
    // Non-blocking: the read waits in poll(), where WakeRead can reach it.
    UniqueFd readFd = OpenNode(m_path, O_RDONLY | O_NONBLOCK);
    if (!readFd.Valid()) {
        m_openError = errno;
        DebugOutput("CreateFile for read error. errno=%d\n", errno);
        return false;
    }

    m_wakeFd = std::move(wake);
    m_writeFd = std::move(writeFd);
    m_readFd = std::move(readFd);
    m_inputLength = lengths.input;
    m_outputLength = lengths.output;
    m_numbered = lengths.numbered;
    m_gone = false;
    return true;
}

void CHidBase::CloseDevice()
{
    m_writeFd.Reset();
    m_readFd.Reset();
    m_wakeFd.Reset();
    m_inputLength = 0;
    m_outputLength = 0;
}

bool CHidBase::Write(const std::uint8_t* data, int length)
{
    if (!data || length <= 0) {
        DebugOutput("invalide parameter.\n");
        return false;
    }
    if (!m_writeFd.Valid()) {
        DebugOutput("Please OpenDevice before Write.\n");
        return false;
    }
    if (length > m_outputLength - 1) {
        DebugOutput("invalide parameter.\n");
        return false;
    }
    if (m_gone.load()) {
        DebugOutput("error code %ld\n", static_cast<long>(ENODEV));
        return false;
    }

    // Report ID 0 first, then the data, zero-padded to the full report.
    std::memset(m_output, 0, sizeof m_output);
    std::memcpy(m_output + 1, data, static_cast<std::size_t>(length));
    ssize_t written;
    do {
        written = ::write(m_writeFd.Get(), m_output, static_cast<std::size_t>(m_outputLength));
    } while (written < 0 && errno == EINTR);
    if (written == m_outputLength) return true;

    // A short write is a transfer that did not complete, not a lost card.
    const int error = written < 0 ? errno : EIO;
    if (written < 0 && IsGoneOnWrite(error)) MarkGone();
    DebugOutput("error code %ld\n", static_cast<long>(error));
    return false;
}

bool CHidBase::Read(const std::uint8_t** data, std::uint32_t milliseconds)
{
    if (!m_readFd.Valid()) {
        DebugOutput("Please OpenDevice before Read.\n");
        return false;
    }
    std::memset(m_input, 0, sizeof m_input);

    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds == kInfinite;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);

    for (;;) {
        int timeout = -1;
        if (!forever) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        // Once the card is gone only a wake-up or the time-out ends the
        // wait, so the receive loop neither spins nor floods the log while
        // the hot-plug handler gets round to closing the device.
        pollfd fds[2] = {{m_wakeFd.Get(), POLLIN, 0}, {m_readFd.Get(), POLLIN, 0}};
        const nfds_t count = m_gone.load() ? 1 : 2;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) return false;

        if (fds[0].revents & POLLIN) {
            std::uint64_t wakes = 0;
            ssize_t ignored = ::read(m_wakeFd.Get(), &wakes, sizeof wakes);
            (void)ignored;
            if (data) *data = m_input + 1;
            return true;
        }
        if (count < 2) continue;
        if (fds[1].revents & POLLIN) {
            // A device without numbered reports delivers its reports without
            // the ID byte; keep byte 0 for it so the data always starts at 1.
            std::uint8_t* target = m_numbered ? m_input : m_input + 1;
            const std::size_t wanted = static_cast<std::size_t>(m_numbered ? m_inputLength : m_inputLength - 1);
            const ssize_t got = ::read(m_readFd.Get(), target, wanted);
            if (got > 0) {
                if (data) *data = m_input + 1;
                return true;
            }
            if (got == 0 || IsGoneOnRead(errno)) MarkGone();
            else if (errno != EAGAIN && errno != EINTR) return false;
            continue;
        }
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) MarkGone();
    }
}

void CHidBase::WakeRead()
{
    if (!m_wakeFd.Valid()) return;
    const std::uint64_t one = 1;
    ssize_t ignored = ::write(m_wakeFd.Get(), &one, sizeof one);
    (void)ignored;
}

} // namespace pd7
