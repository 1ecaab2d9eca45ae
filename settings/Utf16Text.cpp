/*
 * Converts between file bytes, UTF-16 and UTF-8 without keeping any state. On the way in,
 * DecodeProfileText looks at the leading bytes and either pairs bytes into UTF-16 units itself or
 * hands the rest to Utf8ToUtf16. On the way out, EncodeUtf16LeWithBom writes the units as they
 * are. Malformed text is not reported as an error: each converter puts some character in its place
 * and goes on.
 */
#include "settings/Utf16Text.h"

namespace pd7 {

namespace {

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// cp must not exceed 0x10FFFF. Above 0xFFFF it is split into a surrogate pair: U+1F600 less
// 0x10000 is 0xF600, whose upper bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one UTF-8 sequence at bytes[i]; returns its length, 0 if invalid.
std::size_t DecodeUtf8At(std::span<const std::uint8_t> bytes, std::size_t i, char32_t& cp)
{
    const std::uint8_t b0 = bytes[i];
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) { cp = b0; return 1; }
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return 0;
    if (i + len > bytes.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const std::uint8_t b = bytes[i + k];
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The bit patterns alone let overlong forms through: C0 AF decodes to 0x2F, which is below the
    // minimum 0x80 for two bytes. Surrogates and values past the Unicode range are refused as
    // well.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        std::size_t len = DecodeUtf8At(bytes, i, cp);
        if (len == 0) {
            // Only the one bad byte is consumed, so a valid character right after it still
            // decodes. A lone E9 before a space becomes U+00E9, then the space follows.
            cp = bytes[i];
            len = 1;
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (IsHighSurrogate(cp) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Undoes the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The low half is skipped, or it would come round again as an unpaired one.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string DecodeProfileText(std::span<const std::uint8_t> bytes)
{
    auto utf16 = [&](std::size_t start, bool littleEndian) {
        std::u16string out;
        out.reserve((bytes.size() - start) / 2);
        // Units are not checked for pairing here, so a lone surrogate in the file survives
        // decoding and is replaced only if it later passes through Utf16ToUtf8.
        for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
            const unsigned lo = littleEndian ? bytes[i] : bytes[i + 1];
            const unsigned hi = littleEndian ? bytes[i + 1] : bytes[i];
            out.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        return out;
    };
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16(2, true);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return utf16(2, false);
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
    auto rest = bytes.subspan(start);
    return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
}

FileBytes EncodeUtf16LeWithBom(std::u16string_view text)
{
    FileBytes out;
    out.reserve(2 + text.size() * 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

} // namespace pd7
