/*
 * Checks ParseReportLengths against report descriptors written as hex text: test::Hex turns each
 * into bytes, and the parsed ReportLengths is compared with the expected input length, output
 * length and numbered flag. A descriptor cut off inside an item must make the parse fail.
 */
#include "DeviceTestSupport.h"
#include "HidDevice/Device/HidBase/ReportDescriptor.h"

#include <gtest/gtest.h>

namespace pd7 {
namespace {

TEST(ReportDescriptor, LengthsAsWindowsCountsThem)
{
    struct Case {
        const char* name;
        const char* hex;
        int input;
        int output;
        bool numbered;
    };
    // Each length is the largest report of its direction in bytes plus one for the ID position,
    // even when reports carry no ID; a direction without reports gives 0. The boot keyboard's
    // input is 8x1 + 1x8 + 6x8 = 64 bits, so 9. Feature reports stay out of both.
    const Case cases[] = {
        {"sound card", "06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 95 28 09 02 81 02 95 28 09 03 91 02 C0", 41, 41, false},
        {"boot keyboard",
         "05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 95 05 75 01 05 08 19 01 29 05 91 02 "
         "95 01 75 03 91 01 95 06 75 08 15 00 25 65 05 07 19 00 29 65 81 00 C0",
         9, 2, false},
        {"FIDO U2F", "06 D0 F1 09 01 A1 01 09 20 15 00 26 FF 00 75 08 95 40 81 02 09 21 15 00 26 FF 00 75 08 95 40 91 02 C0", 65, 65, false},
        {"numbered reports",
         "06 00 FF 09 01 A1 01 85 01 09 01 15 00 26 FF 00 75 08 95 08 81 02 85 02 09 02 75 08 95 10 81 02 85 03 09 03 75 08 95 04 91 02 "
         "85 04 09 04 75 08 95 20 B1 02 C0",
         17, 5, true},
        {"no output report", "06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 95 28 09 02 81 02 C0", 41, 0, false},
        {"200-byte input", "06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 96 C8 00 09 02 81 02 95 28 09 03 91 02 C0", 201, 41, false},
        {"push and pop restore sizes", "05 01 A1 01 75 08 95 04 A4 75 10 95 08 81 02 B4 91 02 C0", 17, 5, false},
    };
    for (const Case& c : cases) {
        const auto bytes = test::Hex(c.hex);
        ReportLengths lengths;
        ASSERT_TRUE(ParseReportLengths(bytes.data(), bytes.size(), lengths)) << c.name;
        EXPECT_EQ(lengths.input, c.input) << c.name;
        EXPECT_EQ(lengths.output, c.output) << c.name;
        EXPECT_EQ(lengths.numbered, c.numbered) << c.name;
    }
}

TEST(ReportDescriptor, TruncatedItemIsRefused)
{
    // Item 26 takes two data bytes, but only FF follows.
    const auto bytes = test::Hex("06 00 FF 09 01 A1 01 26 FF");
    ReportLengths lengths;
    EXPECT_FALSE(ParseReportLengths(bytes.data(), bytes.size(), lengths));
}

} // namespace
} // namespace pd7
