// Any bytes read as a settings file: the profile engine's parse, reads of
// strings, numbers and struct values, edits, and writing it back.
#include "settings/ProfileDocument.h"
#include "settings/Utf16Text.h"
#include "tests/fuzz/FuzzCheck.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace pd7;

namespace {

// The name inside the first "[...]" of the text, as the program would ask
// for it, so that sections the input invents are read too.
std::string FirstSectionName(const std::string& text)
{
    const auto open = text.find('[');
    if (open == std::string::npos) return "Config";
    const auto close = text.find(']', open);
    if (close == std::string::npos) return text.substr(open + 1, 16);
    return text.substr(open + 1, close - open - 1);
}

void ReadEverything(const ProfileDocument& doc, const std::string& section)
{
    // Every look-up walks the section, so a few dozen keys are enough.
    auto keys = doc.KeyNames(section);
    if (keys.size() > 8) keys.resize(8);
    for (const std::string& key : keys) {
        (void)doc.GetString(section, key);
        (void)doc.GetInt(section, key, -7);
        // The struct decoding, at the hotkey record's size and around it.
        for (std::size_t n : {1u, 8u, 9u}) {
            std::array<std::uint8_t, 9> out{};
            std::array<std::uint8_t, 9> before = out;
            const std::span<std::uint8_t> target(out.data(), n);
            if (doc.GetStruct(section, key, target)) {
                // A value that decodes is exactly what the program would
                // have written for those bytes (any case of hex digits).
                std::string value = *doc.GetString(section, key);
                for (char& c : value)
                    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
                FUZZ_CHECK(value == ProfileDocument::EncodeStruct(target));
            } else {
                FUZZ_CHECK(out == before);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    ProfileDocument doc = ProfileDocument::Parse(bytes);

    // Written back and read again, the text is the same (lines are kept as
    // they were, only the encoding and line ends become the program's).
    const FileBytes once = doc.Serialize();
    ProfileDocument again = ProfileDocument::Parse(once);
    FUZZ_CHECK(again.Serialize() == once);

    const std::string text = Utf16ToUtf8(DecodeProfileText(bytes));
    const std::string invented = FirstSectionName(text);
    for (const std::string& section : {std::string("Config"), std::string("HotKey"), invented}) {
        ReadEverything(doc, section);
        (void)doc.GetInt(section, "Volume", 76);
        (void)doc.HasSection(section);
    }

    // Edits: what is written reads back, and the result is still a file
    // that reads the same after a round trip.
    static const std::uint8_t kRecord[8] = {0x11, 0, 0, 0, 0x41, 0, 2, 0};
    if (doc.WriteStruct("HotKey", "0", kRecord)) {
        std::array<std::uint8_t, 8> back{};
        FUZZ_CHECK(doc.GetStruct("HotKey", "0", back));
        FUZZ_CHECK(std::equal(back.begin(), back.end(), kRecord));
    }
    if (!invented.empty() && doc.WriteInt(invented, "Volume", 42)) FUZZ_CHECK(doc.GetInt(invented, "Volume", 0) == 42);
    doc.DeleteKey("Config", "TopMost");
    doc.DeleteSection(invented);
    const FileBytes edited = doc.Serialize();
    FUZZ_CHECK(ProfileDocument::Parse(edited).Serialize() == edited);
    return 0;
}
