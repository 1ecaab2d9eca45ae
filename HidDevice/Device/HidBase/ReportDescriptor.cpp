/*
 * Walks a HID report descriptor item by item and adds up the bits of each report. Global items
 * change the current state, push and pop save and restore it, and each Input, Output or Feature
 * item adds to the report with the current ID. The longest input and output reports then become
 * byte lengths. A pop without a push returns false before lengths is written.
 */
#include "HidDevice/Device/HidBase/ReportDescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace pd7 {

namespace {

struct GlobalState {
    std::uint32_t reportSize = 0;  // bits per field
    std::uint32_t reportCount = 0; // fields
    std::uint32_t reportId = 0;
};

enum Kind { kInput, kOutput, kFeature, kKinds };

int BytesFor(std::uint64_t bits)
{
    // Rounds up to whole bytes: 9 bits take 2.
    return static_cast<int>((bits + 7) / 8);
}

} // namespace

bool ParseReportLengths(const std::uint8_t* descriptor, std::size_t length, ReportLengths& lengths)
{
    GlobalState state;
    std::vector<GlobalState> stack;
    // Bits per report, per kind, per report ID.
    std::map<std::uint32_t, std::uint64_t> bits[kKinds];
    bool numbered = false;

    std::size_t pos = 0;
    while (pos < length) {
        const std::uint8_t prefix = descriptor[pos++];
        if (prefix == 0xFE) { // long item: size byte, tag byte, data
            if (pos + 2 > length) return false;
            pos += 2 + descriptor[pos];
            continue;
        }
        // The low two bits pick the data size, and code 3 means 4 bytes. The bytes 0x75 0x08 give
        // one data byte and tag 0x74, so reportSize becomes 8.
        static constexpr std::size_t kSizes[4] = {0, 1, 2, 4};
        const std::size_t size = kSizes[prefix & 0x03];
        if (pos + size > length) return false;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= std::uint32_t{descriptor[pos + i]} << (8 * i);
        pos += size;

        const std::uint8_t tag = prefix & 0xFC;
        switch (tag) {
        // Widened before multiplying, because the product of two 32-bit values may not fit in 32
        // bits.
        case 0x80: bits[kInput][state.reportId] += std::uint64_t{state.reportSize} * state.reportCount; break;
        case 0x90: bits[kOutput][state.reportId] += std::uint64_t{state.reportSize} * state.reportCount; break;
        case 0xB0: bits[kFeature][state.reportId] += std::uint64_t{state.reportSize} * state.reportCount; break;
        case 0x74: state.reportSize = value; break;
        case 0x94: state.reportCount = value; break;
        case 0x84:
            state.reportId = value;
            numbered = true;
            break;
        case 0xA4: stack.push_back(state); break;
        case 0xB4:
            if (stack.empty()) return false;
            state = stack.back();
            stack.pop_back();
            break;
        default: break;
        }
    }

    auto longest = [](const std::map<std::uint32_t, std::uint64_t>& reports) {
        int bytes = 0;
        for (const auto& [id, count] : reports) bytes = std::max(bytes, BytesFor(count));
        // The sums leave out the ID byte, so it is added here: 504 bits give 63 bytes and a length
        // of 64.
        return bytes == 0 ? 0 : bytes + 1;
    };
    lengths.input = longest(bits[kInput]);
    lengths.output = longest(bits[kOutput]);
    lengths.numbered = numbered;
    return true;
}

} // namespace pd7
