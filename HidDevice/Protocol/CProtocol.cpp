#include "HidDevice/Protocol/CProtocol.h"

#include "HidDevice/Protocol/ICommEncrypt.h"
#include "platform/DebugOutput.h"

#include <array>

namespace pd7 {

namespace {

// The card's table is linear over GF(2): each entry is the XOR of the values
// of the bits set in its index, so eight values fix all 256.
constexpr std::array<std::uint8_t, 8> kSingleBitValues = {0x31, 0x62, 0xC4, 0x88, 0x21, 0x73, 0xE6, 0xCC};

constexpr std::array<std::uint8_t, 256> MakeCheckTable()
{
    std::array<std::uint8_t, 256> table{};
    for (int index = 0; index < 256; ++index) {
        std::uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (index & (1 << bit)) value ^= kSingleBitValues[bit];
        table[index] = value;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kCheckTable = MakeCheckTable();

// The card firmware's own listing of the first 32 entries; if the bit values
// above were mistyped the build stops here.
constexpr std::array<std::uint8_t, 32> kCheckTableHead = {
    0x00, 0x31, 0x62, 0x53, 0xC4, 0xF5, 0xA6, 0x97, 0x88, 0xB9, 0xEA, 0xDB, 0x4C, 0x7D, 0x2E, 0x1F,
    0x21, 0x10, 0x43, 0x72, 0xE5, 0xD4, 0x87, 0xB6, 0xA9, 0x98, 0xCB, 0xFA, 0x6D, 0x5C, 0x0F, 0x3E};

constexpr bool TableStartsAsListed()
{
    for (std::size_t i = 0; i < kCheckTableHead.size(); ++i)
        if (kCheckTable[i] != kCheckTableHead[i]) return false;
    return true;
}
static_assert(TableStartsAsListed());

} // namespace

std::uint8_t ComputeCheckByte(const std::uint8_t* data, std::size_t length)
{
    std::uint8_t running = 0;
    for (std::size_t i = 0; i < length; ++i)
        running = kCheckTable[data[i] ^ running];
    return static_cast<std::uint8_t>(~running);
}

bool CProtocol::CheckReply(const std::uint8_t* reply, int expectedCode)
{
    const std::uint8_t expected = static_cast<std::uint8_t>(expectedCode & 0xFF);
    const std::uint8_t crc = ComputeCheckByte(reply, kFrameCheckedBytes);
    if (crc != reply[39]) {
        DebugOutput("CheckReply error: reply crc 0x%02x != 0x%02x  cmd=0x%02x\n", reply[39], crc, reply[0]);
        return false;
    }
    if (reply[0] != expected) {
        DebugOutput("CheckReply error: reply cmd 0x%02x != 0x%02x\n", reply[0], expected);
        return false;
    }
    if (reply[3] != kReplyAccepted) {
        DebugOutput("CheckReply error: reply falg 0x%02x != 0x%02x  cmd=0x%02x\n", reply[3], kReplyAccepted, reply[0]);
        return false;
    }
    return true;
}

void CProtocol::FillCheckByte(std::uint8_t* frame)
{
    frame[39] = ComputeCheckByte(frame, kFrameCheckedBytes);
}

void CProtocol::Encrypt(std::uint8_t* frame)
{
    if (m_cipher) m_cipher->Encrypt(frame, m_frameLength);
}

void CProtocol::Decrypt(std::uint8_t* frame)
{
    if (m_cipher) m_cipher->Decrypt(frame, m_frameLength);
}

} // namespace pd7
