/*
 * Turns attribute text into numbers, lists, colours and fonts. ParseInt is strict and reports
 * failure through an empty optional, while ParseIntPrefix reads what it can and falls back to 0.
 * The list, colour and font parsers build on these and on Trim and Split, whose views point into
 * the caller's text and must not outlive it. No state is kept between calls.
 */
#include "toolkit/core/Attr.h"

#include <charconv>
#include <limits>

namespace pd7 {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Split(std::string_view s, char sep, bool dropEmpty)
{
    // "a,,b" gives three pieces, or two with dropEmpty. Empty text gives one empty piece or none,
    // and a trailing separator counts as one more empty piece.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = s.find(sep, start);
        std::string_view piece = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!dropEmpty || !piece.empty()) parts.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Folds only A to Z, independent of locale; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string ToLower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Reads a leading number and ignores what follows: "12px" gives 12, "abc" gives 0.
int ParseIntPrefix(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at every digit keeps the next multiplication within long long however long the
        // text is, and lets the negated value fit an int.
        if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

std::optional<int> ParseInt(std::string_view text)
{
    text = Trim(text);
    // "12dp" reads as 12, but "12 dp" fails because the space before the unit remains. A bare "dp"
    // is not stripped and fails as a number.
    if (text.size() > 2 && EqualsNoCase(text.substr(text.size() - 2), "dp")) text.remove_suffix(2);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The sign is already gone, so "-0x10" gives -16. A bare "0x" stays decimal and fails at the
    // x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // One sign only: from_chars would take a second one ("--5", "0x-5").
    if (!text.empty() && text.front() == '-') return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up, so "12px" is refused here. A lone sign leaves nothing to
    // read and fails too.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The magnitude is checked before the sign is applied, so the lowest accepted value is
    // -2147483647.
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(negative ? -value : value);
}

std::vector<int> ParseIntList(std::string_view text)
{
    std::vector<int> values;
    // An unreadable piece becomes 0 instead of being dropped, so the others keep their positions:
    // "4,,8" gives 4, 0, 8, and empty text gives a single 0.
    for (std::string_view piece : Split(text, ',', false)) values.push_back(ParseInt(piece).value_or(0));
    return values;
}

std::optional<Color> ParseColor(std::string_view text)
{
    text = Trim(text);
    if (text.empty() || text.front() != '#') return std::nullopt;
    text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Alpha comes last in the layout form; Color keeps it first.
    if (text.size() == 6) return Color{0xFF000000u | value};
    // "#11223380" is read as 0x11223380; the shifts give 0x00112233 and 0x80000000, which join to
    // 0x80112233.
    return Color{(value >> 8) | (value << 24)};
}

FontSpec ParseFont(std::string_view text, const FontSpec& base)
{
    // Starting from a copy of base, fields that are absent, lack a colon or have an unknown key
    // change nothing, and an unreadable size keeps the base size.
    FontSpec font = base;
    for (std::string_view field : Split(text, ',', true)) {
        auto colon = field.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = Trim(field.substr(0, colon));
        std::string_view value = Trim(field.substr(colon + 1));
        if (EqualsNoCase(key, "face")) font.face = std::string(value);
        else if (EqualsNoCase(key, "size")) font.size = ParseInt(value).value_or(font.size);
        else if (EqualsNoCase(key, "bold")) font.bold = ParseIntPrefix(value) != 0;
        else if (EqualsNoCase(key, "italic")) font.italic = ParseIntPrefix(value) != 0;
        else if (EqualsNoCase(key, "underline")) font.underline = ParseIntPrefix(value) != 0;
    }
    return font;
}

} // namespace pd7
