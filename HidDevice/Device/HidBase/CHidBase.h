#pragma once
#include "HidDevice/Device/HidBase/ICommunicateDevice.h"
#include "HidDevice/Device/HidBase/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

// The transport to the card over a Linux hidraw node. Reads and writes use
// separate descriptors and buffers so that the receive thread and a sending
// thread never share state; WakeRead goes through an eventfd that every read
// waits on besides the device.
class CHidBase : public ICommunicateDevice {
public:
    static constexpr int kMaxReportBytes = 128;
    static constexpr std::size_t kMaxPathChars = 259;
    static constexpr std::size_t kMaxFoundPaths = 10;

    explicit CHidBase(std::string_view path);
    ~CHidBase() override;
    CHidBase(const CHidBase&) = delete;
    CHidBase& operator=(const CHidBase&) = delete;

    bool IsOpen() override;
    bool OpenDevice() override;
    void CloseDevice() override;
    bool Write(const std::uint8_t* data, int length) override;
    bool Read(const std::uint8_t** data, std::uint32_t milliseconds) override;
    void WakeRead() override;
    int GetInputPayloadLength() override { return m_inputLength - 1; }
    int GetOutputPayloadLength() override { return m_outputLength - 1; }

    const std::string& Path() const { return m_path; }
    // Why the last OpenDevice could not open the node (an errno value), 0
    // when it could or failed for another reason.
    int OpenError() const { return m_openError; }
    // The node exists but this user may not open it.
    static bool IsAccessDenied(int error);

    // Lists the hidraw nodes whose HID parent carries vendorId:productId
    // (low 16 bits compared) and that this process can open. Returns how
    // many there are; at most kMaxFoundPaths of them go into paths. Matching
    // nodes that exist but may not be opened by this user go into
    // deniedPaths, if given; they are not counted.
    static int EnumDevices(std::vector<std::string>* paths, int vendorId, int productId,
                           std::vector<std::string>* deniedPaths = nullptr);

private:
    void MarkGone() { m_gone.store(true); }

    std::string m_path;
    UniqueFd m_writeFd;
    UniqueFd m_readFd;
    UniqueFd m_wakeFd;
    int m_inputLength = 0;
    int m_outputLength = 0;
    bool m_numbered = false;
    int m_openError = 0;
    std::uint8_t m_input[kMaxReportBytes] = {};
    std::uint8_t m_output[kMaxReportBytes] = {};
    // Set when the node reports that the card is gone (a read that ends in
    // EIO, ENODEV or end of file, POLLHUP/POLLERR, a write that ends in
    // ENODEV); the reading and the writing thread both look at it. A write
    // that merely stalls does not set it.
    std::atomic<bool> m_gone{false};
};

} // namespace pd7
