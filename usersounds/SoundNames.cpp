/*
 * Carries names between UTF-8 bytes and code points, so that trimming and the length limit work on
 * whole characters instead of bytes. Text is decoded, changed or checked as code points, then
 * encoded again. A name taken from a path is repaired until it is usable, while a typed one is
 * refused with an empty string. The two must agree: the list reader in UserSoundStore.cpp accepts
 * a stored name only if CheckedSoundName returns it unchanged.
 */
#include "usersounds/SoundNames.h"

#include "usersounds/UserSoundStore.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pd7 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at the start of text (no overlong
// forms, no surrogates, nothing above U+10FFFF); nullopt when there is none.
std::optional<char32_t> DecodeOne(std::string_view text, std::size_t& length)
{
    // Needs a non-empty text. Without the cast, bytes from 0x80 up could be negative and pass for
    // ASCII.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t count;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        count = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < count) return std::nullopt;
    for (std::size_t i = 1; i < count; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes
    // must reach.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    length = count;
    return cp;
}

// Code points of text; ill-formed bytes become U+FFFD each.
std::u32string Decode(std::string_view text, bool* wellFormed = nullptr)
{
    std::u32string out;
    if (wellFormed) *wellFormed = true;
    while (!text.empty()) {
        // Stays 1 when DecodeOne fails, so the loop moves on by one byte and tries again there: E5
        // A3 41 gives U+FFFD twice, then "A".
        std::size_t length = 1;
        const auto cp = DecodeOne(text, length);
        if (!cp && wellFormed) *wellFormed = false;
        out.push_back(cp.value_or(kReplacement));
        text.remove_prefix(length);
    }
    return out;
}

std::string Encode(std::u32string_view text)
{
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Tab and line feed matter most here, as they separate the fields and lines of the list file.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029; }

// The blanks a name loses at both ends: ASCII and the wide ones Chinese
// input methods type.
bool IsBlank(char32_t cp)
{
    return cp == ' ' || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F ||
           cp == 0x205F || cp == 0xFEFF;
}

std::u32string Trimmed(std::u32string text)
{
    std::size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string_view FileStem(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // The folders go first, so a dot in one of them is not taken for an extension: "/a.b/horn"
    // gives "horn".
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // ".wav" alone is a name, not an extension.
    const auto dot = path.rfind('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return path;
}

} // namespace

std::string ValidUtf8(std::string_view text) { return Encode(Decode(text)); }

std::string SoundNameFromPath(const std::string& path)
{
    std::u32string name = Decode(FileStem(path));
    // Done before trimming, so that control characters at the ends fall away as blanks.
    for (char32_t& cp : name)
        if (IsControl(cp)) cp = ' ';
    name = Trimmed(std::move(name));
    // The cut can leave a blank at the new end, which CheckedSoundName would trim, making the
    // stored line unreadable.
    if (name.size() > kMaxUserSoundName) name = Trimmed(name.substr(0, kMaxUserSoundName));
    return name.empty() ? std::string("声音") : Encode(name);
}

std::string CheckedSoundName(std::string_view typed)
{
    bool wellFormed = true;
    const std::u32string name = Trimmed(Decode(typed, &wellFormed));
    // The flag is needed because a U+FFFD in the result may also have been typed as such, which is
    // allowed.
    if (!wellFormed || name.empty() || name.size() > kMaxUserSoundName) return {};
    for (const char32_t cp : name)
        if (IsControl(cp)) return {};
    return Encode(name);
}

} // namespace pd7
