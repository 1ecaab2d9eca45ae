#pragma once
#include <cstdint>

namespace pd7 {

// A link cipher that a protocol may carry. The program never attaches one;
// the interface exists so that the protocol's Encrypt/Decrypt have a place
// to forward to.
class ICommEncrypt {
public:
    virtual ~ICommEncrypt() = default;
    virtual void Encrypt(std::uint8_t* frame, int length) = 0;
    virtual void Decrypt(std::uint8_t* frame, int length) = 0;
};

} // namespace pd7
