#pragma once
// Parsing of the attribute values that layouts, skins and style classes use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

// Leading optional sign, then digits; reading stops at the first other
// character; no digits gives 0 (the program's "read as base-10" rule).
int ParseIntPrefix(std::string_view text);

// Integer in decimal or "0x" hexadecimal, with a "dp" suffix allowed
// (1 dp is one pixel at 100 % scale). Nothing parsable gives nullopt.
std::optional<int> ParseInt(std::string_view text);

// Comma-separated integers ("5,5,5,5").
std::vector<int> ParseIntList(std::string_view text);

// An ARGB colour. Layout text is "#rrggbb" or "#rrggbbaa" with alpha last.
struct Color {
    std::uint32_t argb = 0;
    std::uint8_t Alpha() const { return static_cast<std::uint8_t>(argb >> 24); }
    std::uint8_t Red() const { return static_cast<std::uint8_t>(argb >> 16); }
    std::uint8_t Green() const { return static_cast<std::uint8_t>(argb >> 8); }
    std::uint8_t Blue() const { return static_cast<std::uint8_t>(argb); }
    bool operator==(const Color&) const = default;
};
std::optional<Color> ParseColor(std::string_view text);

// "size:12,italic:1,underline:1,bold:1,face:Name"; omitted fields keep the
// base font's value.
struct FontSpec {
    std::string face;
    int size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontSpec&) const = default;
};
FontSpec ParseFont(std::string_view text, const FontSpec& base);

std::string_view Trim(std::string_view s);
std::vector<std::string_view> Split(std::string_view s, char sep, bool dropEmpty);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLower(std::string_view s);

} // namespace pd7
