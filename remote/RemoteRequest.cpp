/*
 * Converts between RemoteRequest and its one-line text form, and checks or cleans text for
 * display. ParseRequest tests length and encoding before it looks at the verb, then checks the
 * argument by that verb's rule; FormatRequest goes the other way without checking anything. Both
 * use the same verb table, and both text functions rest on PrintableLength, so what one refuses is
 * what the other replaces, apart from tabs and line ends.
 */
#include "remote/RemoteRequest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace pd7 {
namespace {

// The order must match the RemoteVerb enumerators: ParseRequest searches by name, but
// FormatRequest uses the verb's number as the index. A verb inserted in only one of the two, or at
// another place, would send the wrong word.
constexpr std::array<std::pair<std::string_view, RemoteVerb>, 10> kVerbs{{
    {"play", RemoteVerb::Play},
    {"stop", RemoteVerb::Stop},
    {"show", RemoteVerb::Show},
    {"toggle", RemoteVerb::Toggle},
    {"volume", RemoteVerb::Volume},
    {"hotkeys", RemoteVerb::HotKeys},
    {"list", RemoteVerb::List},
    {"card", RemoteVerb::Card},
    {"sounds", RemoteVerb::Sounds},
    {"output", RemoteVerb::Output},
}};

// Bytes a well-formed UTF-8 sequence starting with lead takes, or 0.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, which is why PrintableLength needs no
    // overlong test for two bytes. 0x80 to 0xBF are continuation bytes, and leads above 0xF4 lie
    // past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Bytes the printable character at text[i] takes in well-formed UTF-8, or 0
// for a control character (C0, DEL, C1: a terminal takes some of them for
// commands) or bytes that are not well-formed UTF-8.
std::size_t PrintableLength(std::string_view text, std::size_t i)
{
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = SequenceLength(lead);
    // A sequence cut off by the end of the text is refused here, before the loop below reads its
    // continuation bytes.
    if (n == 0 || i + n > text.size()) return 0;
    if (n == 1) return lead < 0x20 || lead == 0x7F ? 0 : 1;
    // The mask keeps the lead's payload bits, and each continuation byte adds six more. For C3 A9,
    // n is 2, the mask is 0x1F and code starts at 3; then 3 << 6 | 0x29 gives 0xE9.
    std::uint32_t code = lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3F);
    }
    // C1 controls, overlong forms, surrogates and code points past U+10FFFF.
    if ((code >= 0x80 && code <= 0x9F) || (n == 3 && code < 0x800) ||
        (n == 4 && (code < 0x10000 || code > 0x10FFFF)) || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

ParsedRequest Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

} // namespace

bool IsPrintableUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = PrintableLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string PrintableText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\t' || text[i] == '\n') {
            shown += text[i++];
            continue;
        }
        std::size_t n = PrintableLength(text, i);
        if (n == 0) {
            shown += "\xEF\xBF\xBD"; // U+FFFD, one for each byte that is not text
            // Moving on by a single byte lets a valid character right after a broken one still be
            // recognised.
            ++i;
            continue;
        }
        shown.append(text.substr(i, n));
        i += n;
    }
    return shown;
}

std::optional<int> ParseVolume(std::string_view text)
{
    // The limit of three digits also keeps value from overflowing. Leading zeros pass, so "007"
    // gives 7, while "0100" is refused for its length.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 100) return std::nullopt;
    return value;
}

ParsedRequest ParseRequest(std::string_view line)
{
    // The line comes without its newline, so the longest accepted one has 511 bytes and makes 512
    // with it.
    if (line.size() >= kMaxRequestBytes) return Refuse("request too long");
    if (!IsPrintableUtf8(line)) return Refuse("request is not printable UTF-8 text");
    std::string_view verbText = line.substr(0, line.find(' '));
    std::string_view argument = verbText.size() < line.size() ? line.substr(verbText.size() + 1) : std::string_view();
    // Tells "stop" from "stop ": argument is empty in both, but the second has a space and is
    // refused. Only the first space splits, so a mood name may contain spaces.
    bool hasArgument = verbText.size() < line.size();

    const auto* known = std::find_if(kVerbs.begin(), kVerbs.end(), [&](const auto& v) { return v.first == verbText; });
    if (known == kVerbs.end()) return Refuse("unknown request");
    RemoteRequest request;
    request.verb = known->second;
    switch (request.verb) {
    case RemoteVerb::Play:
        if (argument.empty()) return Refuse("play needs a mood id or name");
        request.mood = std::string(argument);
        break;
    case RemoteVerb::Volume: {
        auto volume = ParseVolume(argument);
        if (!volume) return Refuse("volume needs a number from 0 to 100");
        request.volume = *volume;
        break;
    }
    case RemoteVerb::HotKeys:
        if (argument != "on" && argument != "off") return Refuse("hotkeys needs on or off");
        request.on = argument == "on";
        break;
    case RemoteVerb::Output:
        // Plain "output" asks for the list, so an empty argument after a space is refused rather
        // than taken for that.
        if (hasArgument && (argument.empty() || argument.find(' ') != std::string_view::npos))
            return Refuse("output needs an output's name, default or card");
        request.output = std::string(argument);
        break;
    default:
        if (hasArgument) return Refuse("request takes no argument");
        break;
    }
    return {std::move(request), {}};
}

std::string FormatRequest(const RemoteRequest& request)
{
    // The verb must be one of the enumerators, since the index is not checked.
    std::string line(kVerbs[static_cast<std::size_t>(request.verb)].first);
    switch (request.verb) {
    case RemoteVerb::Play: line += ' ' + request.mood; break;
    case RemoteVerb::Volume: line += ' ' + std::to_string(request.volume); break;
    case RemoteVerb::HotKeys: line += request.on ? " on" : " off"; break;
    case RemoteVerb::Output:
        if (!request.output.empty()) line += ' ' + request.output;
        break;
    default: break;
    }
    return line + '\n';
}

} // namespace pd7
