#pragma once
// An INI text held in memory with the semantics of the Windows private-profile
// functions, so that files written by the Windows program read the same here
// and files written here read the same there:
// - section and key names compare without regard to case, after trimming;
// - a line inside a section is a key only when it has '=': a line without
//   one is neither read nor listed nor written (it stays as it is), and a
//   line "=value" is the key with the empty name;
// - the default of a string read loses its trailing blanks;
// - spaces around keys and values are trimmed; a value in matching quotes
//   reads without them (string and int reads, not struct reads);
// - the first of several equal sections or keys is the one that counts;
// - a key written into a missing section creates the section at the end;
//   a deleted and rewritten section therefore moves to the end;
// - lines the program does not touch (unknown sections and keys, comments,
//   blank lines, junk) are kept as they were.
// It is written back as UTF-16LE with the byte-order mark and CR LF line ends.
#include "settings/Utf16Text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

class ProfileDocument {
public:
    static ProfileDocument Parse(std::span<const std::uint8_t> fileBytes);
    FileBytes Serialize() const;

    // nullopt when the section or key is missing.
    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Leading digits (with sign, and the 0x/0o/0b prefixes Windows accepts);
    // a value that does not start with digits reads as 0; a missing or empty
    // value gives the default.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // The struct encoding: the bytes as hex digits, then two hex digits of
    // their sum modulo 256. False (out untouched) when the key is missing, the
    // value is not exactly 2 * out.size() + 2 hex digits, or the sum differs.
    bool GetStruct(std::string_view section, std::string_view key, std::span<std::uint8_t> out) const;
    // The names of the keys of the first matching section, in file order.
    std::vector<std::string> KeyNames(std::string_view section) const;
    bool HasSection(std::string_view section) const;

    // Each returns true when the text changed.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    bool WriteStruct(std::string_view section, std::string_view key, std::span<const std::uint8_t> data);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

    static std::string EncodeStruct(std::span<const std::uint8_t> data);

private:
    // One line of the file. A line with '=' inside a section is a key for
    // the Windows functions (a comment with '=' is a key nobody asks for).
    struct Line {
        std::u16string text;  // as in the file, without its line end
        std::u16string key;   // trimmed; the whole line when it has no '='
        std::u16string value; // trimmed
        bool hasValue = false; // the line has '=', so it is a key
    };
    struct Section {
        bool hasHeader = false; // false only for the text before the first header
        std::u16string header;  // the header line as in the file
        std::u16string name;    // trimmed
        std::vector<Line> lines;
    };

    static Line MakeLine(std::u16string text);
    Section* FindSection(std::u16string_view name);
    const Section* FindSection(std::u16string_view name) const;
    static const Line* FindKey(const Section& section, std::u16string_view key);

    std::vector<Section> m_sections; // m_sections[0] holds the text before the first header
};

} // namespace pd7
