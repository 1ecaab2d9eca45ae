#pragma once
// What a remote-control client asks the running program to do, and the
// one-line text form in which it travels over the control socket:
//
//   play <mood id or name>\n    stop\n    show\n    toggle\n
//   volume <0-100>\n            hotkeys on|off\n    list\n
//   output\n  (the sound outputs, one per line)   output <name|default|card>\n
//   card\n  (read-only: whether the program has the sound card open)
//   sounds\n  (the list of the user's sounds changed: read it again)
//
// The parser takes whatever a client sent; it never trusts a length, a
// number or an encoding it has not checked.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pd7 {

enum class RemoteVerb { Play, Stop, Show, Toggle, Volume, HotKeys, List, Card, Sounds, Output };

struct RemoteRequest {
    RemoteVerb verb = RemoteVerb::Stop;
    std::string mood; // Play: a mood id or a mood name, as given
    int volume = 0;   // Volume: 0..100
    bool on = false;  // HotKeys
    std::string output; // Output: the choice to keep; empty: list the outputs

    bool operator==(const RemoteRequest&) const = default;
};

// One request line, newline included, is at most this long.
constexpr std::size_t kMaxRequestBytes = 512;

// What a program that serves as many clients as it takes answers a further
// one, instead of "ok" or "error <reason>".
constexpr std::string_view kBusyAnswer = "busy\n";

struct ParsedRequest {
    std::optional<RemoteRequest> request;
    std::string error; // why the line was refused, when it was
};

// Parses one request line, without its newline.
ParsedRequest ParseRequest(std::string_view line);

// The line for a request, newline included.
std::string FormatRequest(const RemoteRequest& request);

// Parses the volume as the command line and the socket take it: decimal
// digits only, 0..100.
std::optional<int> ParseVolume(std::string_view text);

// True when text is well-formed UTF-8 without control characters (C0, DEL
// and C1).
bool IsPrintableUtf8(std::string_view text);

// text as it may be shown on a terminal: what IsPrintableUtf8 refuses
// becomes U+FFFD, a byte at a time; tabs and line ends stay.
std::string PrintableText(std::string_view text);

} // namespace pd7
