/*
 * Parses an INI text into sections of lines, answers typed reads from it, edits it in memory and
 * turns it back into bytes. Parse splits the text, and MakeLine takes a trimmed key and value from
 * each line but keeps its original text, which is what Serialize writes. Reads and edits convert
 * UTF-8 names to UTF-16 and go through FindSection and, for a single key, FindKey, which both
 * return the first match. WriteInt and WriteStruct only format their value; WriteString does the
 * checking and inserting.
 */
#include "settings/ProfileDocument.h"

#include <algorithm>
#include <utility>

namespace pd7 {

namespace {

// The characters the Windows profile functions trim (0x1A is the old
// end-of-file mark that some editors leave behind).
bool IsProfileSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x1A;
}

// GetPrivateProfileString drops only the spaces at the end of a default.
std::string_view TrimTrailingBlanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && IsProfileSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsProfileSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only: "config" equals "CONFIG", but "é" and "É" remain different names.
char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

bool HasLineBreak(std::u16string_view s)
{
    return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// What GetPrivateProfileString does to a value in matching quotes.
std::u16string_view StripQuotes(std::u16string_view v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// GetPrivateProfileInt reads the value into a 30-character buffer and
// converts it as RtlUnicodeStringToInteger does with base 0.
constexpr std::size_t kIntBufferChars = 29;

// Stops at the first character that is no digit of the base instead of failing: "76%" gives 76,
// "0x1F" gives 31, "-0b101" gives -5, "010" gives 10 and "abc" gives 0.
int ParseProfileInt(std::u16string_view s)
{
    s = s.substr(0, std::min(s.size(), kIntBufferChars));
    std::size_t i = 0;
    while (i < s.size() && s[i] <= u' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < s.size() && s[i] == u'0') {
        switch (s[i + 1]) {
        case u'x': case u'X': base = 16; i += 2; break;
        case u'o': case u'O': base = 8; i += 2; break;
        case u'b': case u'B': base = 2; i += 2; break;
        default: break;
        }
    }
    std::uint32_t value = 0; // wraps as the Windows conversion does
    for (; i < s.size(); ++i) {
        const int d = HexDigit(s[i]);
        // HexDigit accepts hex digits whatever the base, so the second test is what ends a decimal
        // number at 'A' (10 >= 10) and a binary one at '2'.
        if (d < 0 || static_cast<unsigned>(d) >= base) break;
        value = value * base + static_cast<std::uint32_t>(d);
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

} // namespace

ProfileDocument::Line ProfileDocument::MakeLine(std::u16string text)
{
    Line line;
    const std::u16string_view t = Trim(text);
    // The first '=' splits the line: "a = b=c" gives the key "a" and the value "b=c".
    const auto eq = t.find(u'=');
    if (eq == std::u16string_view::npos) {
        line.key = std::u16string(t);
    } else {
        line.key = std::u16string(Trim(t.substr(0, eq)));
        line.value = std::u16string(Trim(t.substr(eq + 1)));
        line.hasValue = true;
    }
    // Moved last because t is a view into text: key and value must be copied out before this.
    line.text = std::move(text);
    return line;
}

ProfileDocument ProfileDocument::Parse(std::span<const std::uint8_t> fileBytes)
{
    const std::u16string text = DecodeProfileText(fileBytes);
    ProfileDocument doc;
    // The section without a header comes first, so back() below has somewhere to put lines that
    // precede any header.
    doc.m_sections.emplace_back();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        std::u16string lineText = text.substr(pos, end - pos);
        pos = end;
        // CR LF is one line end, and so is a lone CR or LF; LF CR counts as two, with an empty
        // line between them.
        if (pos < text.size() && text[pos] == u'\r') ++pos;
        if (pos < text.size() && text[pos] == u'\n') ++pos;

        const std::u16string_view trimmed = Trim(lineText);
        // The last ']' ends the name: "[a]b] x" names the section "a]b", and the rest survives
        // only in header. A line with '[' but no ']' is kept as an ordinary line.
        const auto close = trimmed.rfind(u']');
        if (!trimmed.empty() && trimmed.front() == u'[' && close != std::u16string_view::npos && close > 0) {
            Section section;
            section.hasHeader = true;
            section.name = std::u16string(Trim(trimmed.substr(1, close - 1)));
            section.header = std::move(lineText);
            doc.m_sections.push_back(std::move(section));
        } else {
            doc.m_sections.back().lines.push_back(MakeLine(std::move(lineText)));
        }
    }
    return doc;
}

FileBytes ProfileDocument::Serialize() const
{
    std::u16string text;
    for (const Section& section : m_sections) {
        if (section.hasHeader) {
            text += section.header;
            text += u"\r\n";
        }
        for (const Line& line : section.lines) {
            // Line ends are not stored, so lone CR or LF ends come out as CR LF, and a last line
            // without an end gains one.
            text += line.text;
            text += u"\r\n";
        }
    }
    return EncodeUtf16LeWithBom(text);
}

ProfileDocument::Section* ProfileDocument::FindSection(std::u16string_view name)
{
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const ProfileDocument::Section* ProfileDocument::FindSection(std::u16string_view name) const
{
    name = Trim(name);
    // Text before the first header is skipped here, so keys up there can be neither read nor
    // changed by name.
    for (const Section& section : m_sections)
        if (section.hasHeader && EqualNoCase(section.name, name)) return &section;
    return nullptr;
}

const ProfileDocument::Line* ProfileDocument::FindKey(const Section& section, std::u16string_view key)
{
    key = Trim(key);
    for (const Line& line : section.lines)
        if (line.hasValue && EqualNoCase(line.key, key)) return &line;
    return nullptr;
}

std::optional<std::string> ProfileDocument::GetString(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(Utf8ToUtf16(section));
    if (!s) return std::nullopt;
    const Line* line = FindKey(*s, Utf8ToUtf16(key));
    if (!line) return std::nullopt;
    return Utf16ToUtf8(StripQuotes(line->value));
}

std::string ProfileDocument::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    auto value = GetString(section, key);
    return value ? *value : std::string(TrimTrailingBlanks(defaultValue));
}

int ProfileDocument::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    const Section* s = FindSection(Utf8ToUtf16(section));
    if (!s) return defaultValue;
    const Line* line = FindKey(*s, Utf8ToUtf16(key));
    if (!line) return defaultValue;
    const std::u16string_view value = StripQuotes(line->value);
    // Tested after the quotes are stripped, so a value of "" also gives the default, whereas
    // GetString returns an empty string for it.
    if (value.empty()) return defaultValue;
    return ParseProfileInt(value);
}

bool ProfileDocument::GetStruct(std::string_view section, std::string_view key, std::span<std::uint8_t> out) const
{
    const Section* s = FindSection(Utf8ToUtf16(section));
    if (!s) return false;
    const Line* line = FindKey(*s, Utf8ToUtf16(key));
    if (!line) return false;
    const std::u16string& v = line->value;
    // Two digits for each byte and two for the checksum: an 8-byte record needs exactly 18
    // characters. This check also keeps the indexing below inside the string.
    if (v.size() != out.size() * 2 + 2) return false;
    std::vector<std::uint8_t> bytes(out.size() + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigit(v[2 * i]);
        const int lo = HexDigit(v[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < out.size(); ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    if (sum != bytes.back()) return false;
    // Copied only once the checksum has matched, which is what leaves out untouched on failure.
    std::copy_n(bytes.begin(), out.size(), out.begin());
    return true;
}

// A key that occurs twice is listed twice, although a lookup by name reaches only the first.
std::vector<std::string> ProfileDocument::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    // The empty name stays out: in the Windows list of names, ended by an
    // empty one, it would end the list.
    if (const Section* s = FindSection(Utf8ToUtf16(section)))
        for (const Line& line : s->lines)
            if (line.hasValue && !line.key.empty()) names.push_back(Utf16ToUtf8(line.key));
    return names;
}

bool ProfileDocument::HasSection(std::string_view section) const
{
    return FindSection(Utf8ToUtf16(section)) != nullptr;
}

// False covers both a refused name or value and a value that is already stored; the result does
// not tell them apart.
bool ProfileDocument::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // Trimming comes before the checks, so a line break at either end of a name or value is
    // dropped, while one in the middle is refused.
    const std::u16string sectionName(Trim(Utf8ToUtf16(section)));
    const std::u16string keyName(Trim(Utf8ToUtf16(key)));
    const std::u16string newValue(Trim(Utf8ToUtf16(value)));
    // Names and values that would change the file's structure are refused.
    if (sectionName.empty() || keyName.empty() || HasLineBreak(sectionName) || HasLineBreak(keyName) ||
        HasLineBreak(newValue) || sectionName.find(u']') != std::u16string::npos ||
        keyName.find(u'=') != std::u16string::npos || keyName.front() == u'[')
        return false;

    Section* s = FindSection(sectionName);
    if (!s) {
        Section added;
        added.hasHeader = true;
        added.header = u"[" + sectionName + u"]";
        added.name = sectionName;
        m_sections.push_back(std::move(added));
        s = &m_sections.back();
    }
    if (const Line* found = FindKey(*s, keyName)) {
        Line& line = const_cast<Line&>(*found);
        // Compared with quotes still in place: writing abc over "abc" is a change, though
        // GetString reads both alike.
        if (line.value == newValue) return false;
        // Built from line.key, so the file's own spelling of the name stays, but spaces around '='
        // go: "Volume = 50" becomes "Volume=76".
        line = MakeLine(line.key + u"=" + newValue);
        return true;
    }
    // A new key goes after the section's last non-blank line, so that a blank
    // line that separates it from the next section stays where it was.
    auto insertAt = s->lines.end();
    // Blank lines have an empty key and no '='. A comment keeps its text in key and a line "=x"
    // has hasValue set, so both stop the walk.
    while (insertAt != s->lines.begin() && std::prev(insertAt)->key.empty() && !std::prev(insertAt)->hasValue)
        --insertAt;
    s->lines.insert(insertAt, MakeLine(keyName + u"=" + newValue));
    return true;
}

bool ProfileDocument::WriteInt(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

// The bytes 10 0E give "100E1E", since 0x10 + 0x0E = 0x1E; for F0 20 the sum 0x110 wraps to 10,
// giving "F02010".
std::string ProfileDocument::EncodeStruct(std::span<const std::uint8_t> data)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    std::uint8_t sum = 0;
    auto put = [&](std::uint8_t b) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0xF]);
    };
    for (std::uint8_t b : data) {
        put(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    put(sum);
    return text;
}

bool ProfileDocument::WriteStruct(std::string_view section, std::string_view key, std::span<const std::uint8_t> data)
{
    return WriteString(section, key, EncodeStruct(data));
}

bool ProfileDocument::DeleteKey(std::string_view section, std::string_view key)
{
    Section* s = FindSection(Utf8ToUtf16(section));
    if (!s) return false;
    const Line* line = FindKey(*s, Utf8ToUtf16(key));
    if (!line) return false;
    // FindKey returned a pointer into s->lines, so its distance from data() is the index to erase.
    s->lines.erase(s->lines.begin() + (line - s->lines.data()));
    return true;
}

// Removes the first match with its lines, comments included; a second section of the same name
// then becomes the one that lookups find.
bool ProfileDocument::DeleteSection(std::string_view section)
{
    const Section* s = FindSection(Utf8ToUtf16(section));
    if (!s) return false;
    m_sections.erase(m_sections.begin() + (s - m_sections.data()));
    return true;
}

} // namespace pd7
