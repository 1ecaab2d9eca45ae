#pragma once
#include <cstdint>

namespace pd7 {

class ICommunicateDevice;
class ICommProtocol;

// Request/reply exchanges with the card over one transport and one protocol.
class ICommDeviceMgmt {
public:
    virtual ~ICommDeviceMgmt() = default;
    virtual bool IsOpen() = 0;
    virtual bool Open(ICommunicateDevice* device, ICommProtocol* protocol) = 0;
    virtual void Close() = 0;
    // request: 40 bytes, 0-38 filled by the caller (39 is written here);
    // reply: the caller's 40-byte buffer, holding the checked reply on success.
    virtual bool SendAndReceive(std::uint8_t* request, std::uint8_t* reply, unsigned tries, std::uint32_t milliseconds) = 0;
    virtual bool SendNotReceive(std::uint8_t* request) = 0;
    virtual void RecvThreadProc() = 0;
};

} // namespace pd7
