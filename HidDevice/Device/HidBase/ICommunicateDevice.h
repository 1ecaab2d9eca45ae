#pragma once
#include <cstdint>

namespace pd7 {

// One report-level link to a HID device: open it, read one input report,
// write one output report. Report lengths count the report-ID byte.
class ICommunicateDevice {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

    virtual ~ICommunicateDevice() = default;
    virtual bool IsOpen() = 0;
    virtual bool OpenDevice() = 0;
    virtual void CloseDevice() = 0;
    virtual bool Write(const std::uint8_t* data, int length) = 0;
    // On success *data (if given) points at the report's data, after the
    // report-ID byte, valid until the next Read.
    virtual bool Read(const std::uint8_t** data, std::uint32_t milliseconds) = 0;
    // Makes a waiting Read (or the next one) return at once.
    virtual void WakeRead() = 0;
    virtual int GetInputPayloadLength() = 0;
    virtual int GetOutputPayloadLength() = 0;
};

} // namespace pd7
