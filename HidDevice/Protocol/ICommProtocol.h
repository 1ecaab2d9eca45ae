#pragma once
#include <cstdint>

namespace pd7 {

class ICommDeviceMgmt;

// What the device manager needs to know of the frames it carries: how long
// they are, how to seal a request and how to judge a reply.
class ICommProtocol {
public:
    virtual ~ICommProtocol() = default;
    virtual bool CheckReply(const std::uint8_t* reply, int expectedCode) = 0;
    virtual void FillCheckByte(std::uint8_t* frame) = 0;
    virtual void Encrypt(std::uint8_t* frame) = 0;
    virtual void Decrypt(std::uint8_t* frame) = 0;
    // A frame from the card that no request is waiting for.
    virtual void OnReport(const std::uint8_t* frame) = 0;
    virtual void AttachManager(ICommDeviceMgmt* manager) = 0;
    virtual void DetachManager() = 0;
    virtual int GetFrameLength() = 0;
};

} // namespace pd7
