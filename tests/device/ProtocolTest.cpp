/*
 * Pins the byte layout of the 40-byte frames without opening a device: the check byte in byte 39,
 * the verdicts and stderr lines for replies, and the two load requests. The small helpers come
 * first and the tests build on them. ComputeCheckByte serves as the yardstick for the later frame
 * tests, so its own fixed values and table are checked before it is used to seal replies. Most
 * tests walk a table of cases, so a new case is usually a new row.
 */
#include "DeviceTestSupport.h"
#include "HidDevice/Protocol/CParameterController.h"
#include "HidDevice/Protocol/LoadCommands.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace pd7 {
namespace {

using Frame = std::array<std::uint8_t, 40>;

std::uint8_t CheckByteOf(const std::string& text)
{
    // The length comes from size(), so zero bytes inside the string count too; the 39-zero case
    // depends on that.
    return ComputeCheckByte(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The check byte of a single byte b is the complement of T[b].
std::uint8_t TableEntry(std::uint8_t index)
{
    // The ~ works on int, so the cast is what brings the result back to a byte: for a check byte
    // of 0xCE, ~ gives -207, whose low 8 bits are 0x31, the entry for index 1.
    return static_cast<std::uint8_t>(~ComputeCheckByte(&index, 1));
}

TEST(CheckByte, WorkedValues)
{
    struct Case {
        std::string bytes;
        std::uint8_t crc;
    };
    const Case cases[] = {
        {std::string(39, '\0'), 0xFF},
        {"123456789", 0x15},
        {"abc", 0xB9},
        {"", 0xFF},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckByteOf(c.bytes), c.crc) << "bytes of length " << c.bytes.size();
}

TEST(CheckByte, TableStartsAsTheCardListsIt)
{
    const std::uint8_t head[32] = {0x00, 0x31, 0x62, 0x53, 0xC4, 0xF5, 0xA6, 0x97, 0x88, 0xB9, 0xEA, 0xDB, 0x4C, 0x7D, 0x2E, 0x1F,
                                   0x21, 0x10, 0x43, 0x72, 0xE5, 0xD4, 0x87, 0xB6, 0xA9, 0x98, 0xCB, 0xFA, 0x6D, 0x5C, 0x0F, 0x3E};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(TableEntry(static_cast<std::uint8_t>(i)), head[i]) << "index " << i;
    // Not the common CRC-8/0x31 table, which has 0xB9 here.
    EXPECT_EQ(TableEntry(0x08), 0x88);
}

TEST(CheckByte, TableIsLinear)
{
    const std::uint8_t bits[8] = {0x31, 0x62, 0xC4, 0x88, 0x21, 0x73, 0xE6, 0xCC};
    for (int b = 0; b < 8; ++b) EXPECT_EQ(TableEntry(static_cast<std::uint8_t>(1 << b)), bits[b]);
    // With linearity, the eight single-bit entries above fix the rest of the table: T[3] = T[1] ^
    // T[2] = 0x31 ^ 0x62 = 0x53. Stepping y by 7 keeps the number of pairs down while x still
    // covers all 256 values.
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; y += 7)
            ASSERT_EQ(TableEntry(static_cast<std::uint8_t>(x ^ y)), TableEntry(static_cast<std::uint8_t>(x)) ^ TableEntry(static_cast<std::uint8_t>(y)))
                << x << " ^ " << y;
}

TEST(CheckByte, FillCheckByteWritesOnlyByte39)
{
    CParameterController protocol;
    Frame frame;
    // Byte 39 starts with a stale 39 * 7 + 3 = 276, stored as 0x14, which must not enter the sum:
    // the check covers bytes 0 to 38.
    for (int i = 0; i < 40; ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Frame before = frame;
    protocol.FillCheckByte(frame.data());
    EXPECT_EQ(frame[39], ComputeCheckByte(before.data(), 39));
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 39, before.begin()));
    Frame zero{};
    protocol.FillCheckByte(zero.data());
    EXPECT_EQ(zero[39], 0xFF);
}

// A format with two placeholders can leave c at its default, since snprintf ignores surplus
// arguments.
std::string Format(const char* format, int a, int b, int c = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

Frame GoodReply(std::uint8_t code)
{
    Frame reply{};
    reply[0] = code;
    reply[3] = 0xFF;
    // The check byte goes in last because it covers the code and the flag. A test that alters
    // either afterwards must compute it again, or the reply fails on its crc before the altered
    // byte is looked at.
    reply[39] = ComputeCheckByte(reply.data(), 39);
    return reply;
}

TEST(CheckReply, TestsInOrderWithTheirDiagnostics)
{
    struct Case {
        const char* name;
        Frame reply;
        int expectedCode;
        bool accepted;
        std::string diagnostic; // the one and only line, or empty
    };
    // Code and crc are both wrong here, so a single crc line shows that the crc is tested first
    // and ends the check.
    Frame badCrcAndCode = GoodReply(0x93);
    badCrcAndCode[39] ^= 0x01;
    Frame wrongCode = GoodReply(0x97);
    Frame flagZero = GoodReply(0x95);
    flagZero[3] = 0x00;
    flagZero[39] = ComputeCheckByte(flagZero.data(), 39);
    Frame noisy = GoodReply(0x95);
    // These indexes avoid the code (0), the flag (3) and the check byte (39), the bytes that
    // decide the verdict.
    for (int i : {1, 2, 4, 20, 38}) noisy[i] = static_cast<std::uint8_t>(0xA0 + i);
    noisy[39] = ComputeCheckByte(noisy.data(), 39);

    // An expected code of 0x195 matches a reply of 0x95 because its low 8 bits are compared. In
    // the crc line the received byte comes before the computed one, and cmd is the reply's own
    // code, 0x93, not the expected 0x95.
    const Case cases[] = {
        {"accepted", GoodReply(0x95), 0x95, true, ""},
        {"only low 8 bits of the code count", GoodReply(0x95), 0x195, true, ""},
        {"other bytes do not matter", noisy, 0x95, true, ""},
        {"crc wrong and code wrong: crc only", badCrcAndCode, 0x95, false,
         Format("CheckReply error: reply crc 0x%02x != 0x%02x  cmd=0x%02x\n", badCrcAndCode[39], badCrcAndCode[39] ^ 0x01, 0x93)},
        {"code wrong", wrongCode, 0x95, false, Format("CheckReply error: reply cmd 0x%02x != 0x%02x\n", 0x97, 0x95)},
        {"flag 0x00", flagZero, 0x95, false, Format("CheckReply error: reply falg 0x%02x != 0x%02x  cmd=0x%02x\n", 0x00, 0xFF, 0x95)},
    };
    CParameterController protocol;
    for (const Case& c : cases) {
        std::string text;
        Frame copy = c.reply;
        bool result;
        {
            test::StderrCapture capture;
            result = protocol.CheckReply(copy.data(), c.expectedCode);
            // The text is copied out before the capture goes out of scope, and compared whole, so
            // an extra line fails the case as well.
            text = capture.Text();
        }
        EXPECT_EQ(result, c.accepted) << c.name;
        EXPECT_EQ(text, c.diagnostic) << c.name;
        EXPECT_EQ(copy, c.reply) << c.name << ": the reply must stay unchanged";
    }
}

TEST(ParameterController, FrameLengthAndClearFrames)
{
    CParameterController protocol;
    EXPECT_EQ(protocol.GetFrameLength(), 40);
    Frame frame = GoodReply(0x42);
    const Frame before = frame;
    protocol.Encrypt(frame.data());
    protocol.Decrypt(frame.data());
    EXPECT_EQ(frame, before);
    EXPECT_FALSE(protocol.IsAttached());
}

TEST(LoadCommands, BeginAnnouncesChunksAndLowLengthBits)
{
    struct Case {
        std::uint32_t length;
        std::uint16_t chunks;
        std::uint16_t lengthField;
    };
    // Chunks are the length divided by 32, rounded up: 33 bytes need 2. The length field keeps the
    // low 16 bits, so 100000 becomes 100000 - 65536 = 34464 = 0x86A0, and 65536 becomes 0, where
    // the chunk count of 2048 still tells it from an empty sound.
    const Case cases[] = {
        {100000, 3125, 0x86A0}, {1400000, 43750, 0x5CC0}, {64, 2, 64}, {0, 0, 0}, {31, 1, 31}, {33, 2, 33}, {65536, 2048, 0},
    };
    for (const Case& c : cases) {
        Frame frame;
        // The non-zero fill exposes any byte the builder leaves unwritten.
        frame.fill(0xEE);
        BuildLoadBegin(frame.data(), kKeyB, c.length);
        EXPECT_EQ(frame[0], CMD_LOAD_BEGIN);
        EXPECT_EQ(frame[4], 2);
        EXPECT_EQ(frame[5] | (frame[6] << 8), c.chunks) << c.length;
        EXPECT_EQ(frame[7] | (frame[8] << 8), c.lengthField) << c.length;
        for (int i : {1, 2, 3}) EXPECT_EQ(frame[i], 0) << "byte " << i;
        // Byte 39 is included: the builder leaves it zero, and the check byte is filled in
        // separately.
        for (int i = 9; i < 40; ++i) EXPECT_EQ(frame[i], 0) << "byte " << i;
    }
}

TEST(LoadCommands, DataChunksArePaddedOnlyAtTheEnd)
{
    struct Case {
        std::uint32_t length;
        std::uint16_t index;
        std::size_t dataBytes; // of the sound in this chunk
    };
    // A chunk carries the smaller of 32 and length - 32 * index bytes: for length 40, chunk 1 has
    // 8. Chunk 3124 of 100000 starts at 99968 and is exactly full.
    const Case cases[] = {{64, 0, 32}, {64, 1, 32}, {40, 1, 8}, {5, 0, 5}, {100000, 3124, 0x20}};
    // The buffer is longer than most case lengths, so reading past the stated length would show up
    // as sound where padding belongs; at length 40 the next byte is 0x09, not 0.
    std::vector<std::uint8_t> sound(100000);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::uint8_t>(i * 13 + 1);
    for (const Case& c : cases) {
        Frame frame;
        frame.fill(0xEE);
        BuildLoadData(frame.data(), c.index, sound.data(), c.length);
        EXPECT_EQ(frame[0], CMD_LOAD_DATA);
        EXPECT_EQ(frame[1] | (frame[2] << 8), c.index);
        EXPECT_EQ(frame[3], 0);
        for (std::size_t i = 0; i < 32; ++i) {
            const std::uint8_t expected = i < c.dataBytes ? sound[c.index * 32u + i] : 0;
            EXPECT_EQ(frame[4 + i], expected) << "length " << c.length << " chunk " << c.index << " byte " << i;
        }
        for (int i = 36; i < 39; ++i) EXPECT_EQ(frame[i], 0);
    }
}

// Tries times wait bounds the waiting on a silent card: 3 * 6000 ms = 18 s for a begin, 3 * 100 ms
// = 300 ms for a data chunk.
TEST(LoadCommands, TriesAndWaits)
{
    EXPECT_EQ(kLoadBeginTries, 3u);
    EXPECT_EQ(kLoadBeginWaitMs, 6000u);
    EXPECT_EQ(kLoadDataTries, 3u);
    EXPECT_EQ(kLoadDataWaitMs, 100u);
    EXPECT_EQ(CMD_LOAD_BEGIN, 0x92);
    EXPECT_EQ(CMD_LOAD_DATA, 0x94);
}

} // namespace
} // namespace pd7
