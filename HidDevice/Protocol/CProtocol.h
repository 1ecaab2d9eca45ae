#pragma once
#include "HidDevice/Protocol/ICommProtocol.h"

#include <cstddef>
#include <cstdint>

namespace pd7 {

class ICommEncrypt;

// Every frame is 40 bytes: code, 16-bit argument, flag, 35 bytes of payload
// and a check byte over the 39 bytes before it.
constexpr int kFrameLength = 40;
constexpr int kFrameCheckedBytes = 39;
constexpr std::uint8_t kReplyAccepted = 0xFF;

// The card's check byte over any byte string. Frames use it over bytes 0-38.
std::uint8_t ComputeCheckByte(const std::uint8_t* data, std::size_t length);

// Frame sealing and reply checking, shared by all commands. OnReport and the
// manager hooks are left to the concrete protocol object.
class CProtocol : public ICommProtocol {
public:
    bool CheckReply(const std::uint8_t* reply, int expectedCode) override;
    void FillCheckByte(std::uint8_t* frame) override;
    void Encrypt(std::uint8_t* frame) override;
    void Decrypt(std::uint8_t* frame) override;
    int GetFrameLength() override { return m_frameLength; }

private:
    int m_frameLength = kFrameLength;
    ICommEncrypt* m_cipher = nullptr; // never attached: frames travel in the clear
};

} // namespace pd7
