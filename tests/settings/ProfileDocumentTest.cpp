// The INI engine against the behaviour of the Windows private-profile
// functions that settings files written on Windows depend on.
#include "settings/ProfileDocument.h"

#include "SettingsTestSupport.h"

#include <array>
#include <string>
#include <vector>

namespace pd7 {
namespace {

using test::Ascii;
using test::Wide;

ProfileDocument ParseText(std::string_view text) { return ProfileDocument::Parse(Ascii(text)); }

TEST(ProfileDocument, IntReadsLeadingDigitsLikeWindows)
{
    struct Case {
        const char* value; // nullptr: the key is missing
        int expected;
    };
    const Case cases[] = {
        {"76", 76},   {"  76  ", 76}, {"12abc", 12}, {"abc", 0},      {"", 7},       {nullptr, 7},
        {"-5", -5},   {"+3", 3},      {"0x1F", 31},  {"\"42\"", 42},  {"150", 150},  {"4294967295", -1},
        {" 9 9", 9},  {"0", 0},       {"'8'", 8},    {"00012", 12},
    };
    for (const Case& c : cases) {
        std::string text = "[Config]\r\n";
        if (c.value) text += std::string("Volume=") + c.value + "\r\n";
        EXPECT_EQ(ParseText(text).GetInt("Config", "Volume", 7), c.expected) << (c.value ? c.value : "(missing)");
    }
}

TEST(ProfileDocument, NamesCompareWithoutCaseAndSpacesAreTrimmed)
{
    const ProfileDocument doc = ParseText("  [hotkey]  \r\n  Count = 3 \r\n\tkey\t=\t a b \t\r\n[ Spaced ]\r\nx=1\r\n");
    EXPECT_EQ(doc.GetInt("HOTKEY", "count", 0), 3);
    EXPECT_EQ(doc.GetString("HotKey", " KEY ", "-"), "a b");
    EXPECT_EQ(doc.GetString("spaced", "X", "-"), "1");
    EXPECT_EQ(doc.GetString("HotKey", "missing", "dflt"), "dflt");
    EXPECT_EQ(doc.GetString("Nowhere", "count", "dflt"), "dflt");
}

TEST(ProfileDocument, StringReadsLikeWindows)
{
    // One section as a hand-edited file can have it: a line without '=', an
    // empty value, a value without a key, a blank line.
    const ProfileDocument doc = ParseText("[s]\r\nname1=val1\r\nname2=\r\nname3\r\n = no key \r\n\r\nname4=val4\r\n[t]\r\nx=1\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* defaultValue;
        const char* expected;
    };
    const Case cases[] = {
        {"s", "name1", "dflt", "val1"},
        {"s", "name2", "dflt", ""},             // an empty value is a value
        {"s", "name3", "dflt", "dflt"},         // a line without '=' is no key
        {"s", "", "dflt", "no key"},            // "=value" is the key with the empty name
        {"s", "  ", "dflt", "no key"},          // so is a name of blanks
        {"t", "", "dflt", "dflt"},              // a section without one
        {"s", "missing", "default  ", "default"}, // trailing blanks of a default go
        {"s", "missing", "one two  ", "one two"},
        {"s", "missing", "  lead", "  lead"},   // leading ones stay
        {"s", "missing", "tab\t", "tab\t"},    // only spaces are blanks
        {"s", "missing", "   ", ""},
        {"nowhere", "name1", "default ", "default"},
        {"s", "name1", "default ", "val1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.GetString(c.section, c.key, c.defaultValue), c.expected)
            << "[" << c.section << "] \"" << c.key << "\" default \"" << c.defaultValue << "\"";
    }
    EXPECT_EQ(doc.KeyNames("s"), (std::vector<std::string>{"name1", "name2", "name4"}));
}

TEST(ProfileDocument, LinesWithoutEqualsStayWhenKeysAreWritten)
{
    ProfileDocument doc = ParseText("[s]\r\nname3\r\n=empty\r\nname1=val1\r\n");
    EXPECT_TRUE(doc.WriteString("s", "name3", "now"));  // a key of its own, the line stays
    EXPECT_TRUE(doc.WriteString("s", "name1", "changed"));
    EXPECT_FALSE(doc.DeleteKey("s", "nothing"));
    EXPECT_EQ(doc.GetString("s", "name3", "-"), "now");
    EXPECT_EQ(doc.KeyNames("s"), (std::vector<std::string>{"name1", "name3"}));
    EXPECT_EQ(doc.Serialize(), Wide("[s]\r\nname3\r\n=empty\r\nname1=changed\r\nname3=now\r\n"));
    EXPECT_TRUE(doc.DeleteKey("s", "name3"));
    EXPECT_EQ(doc.Serialize(), Wide("[s]\r\nname3\r\n=empty\r\nname1=changed\r\n"));
}

TEST(ProfileDocument, FirstOfDuplicateSectionsAndKeysCounts)
{
    const ProfileDocument doc = ParseText("[A]\r\nk=first\r\nk=second\r\n[B]\r\nz=1\r\n[a]\r\nk=third\r\nonly=later\r\n");
    EXPECT_EQ(doc.GetString("A", "k", "-"), "first");
    EXPECT_EQ(doc.GetString("A", "only", "-"), "-");
}

TEST(ProfileDocument, QuotesAreStrippedForStringsButNotStructs)
{
    const ProfileDocument doc = ParseText("[S]\r\nq=\"quoted\"\r\nhalf=\"open\r\nsingle='x'\r\nmixed=\"x'\r\n");
    EXPECT_EQ(doc.GetString("S", "q", "-"), "quoted");
    EXPECT_EQ(doc.GetString("S", "half", "-"), "\"open");
    EXPECT_EQ(doc.GetString("S", "single", "-"), "x");
    EXPECT_EQ(doc.GetString("S", "mixed", "-"), "\"x'");
}

TEST(ProfileDocument, StructEncodingIsUpperHexWithByteSum)
{
    ProfileDocument doc;
    const std::array<std::uint8_t, 8> record{0x10, 0x0E, 0, 0, 0x61, 0, 0, 0};
    EXPECT_EQ(ProfileDocument::EncodeStruct(record), "100E0000610000007F");
    // The Windows test vector: "abacus" with its terminating zero.
    const std::array<std::uint8_t, 7> abacus{'a', 'b', 'a', 'c', 'u', 's', 0};
    EXPECT_EQ(ProfileDocument::EncodeStruct(abacus), "616261637573006F");

    ASSERT_TRUE(doc.WriteStruct("s", "key", record));
    std::array<std::uint8_t, 8> back{};
    ASSERT_TRUE(doc.GetStruct("s", "key", back));
    EXPECT_EQ(back, record);
}

TEST(ProfileDocument, StructOfWrongLengthOrSumIsRejected)
{
    struct Case {
        const char* value;
        bool accepted;
    };
    const Case cases[] = {
        {"616261637573006F", true},
        {"616261637573006f", true},   // lower-case digits are still hex
        {"636163747573006F", false},  // bytes changed, sum not
        {"6361637475730083", true},   // "cactus" with its own sum
        {"636163747573008Q", false},  // not a hex digit
        {"16361637475730083", false}, // one digit too many
        {"6162616375730", false},     // too short
        {"616261637573006F00", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const ProfileDocument doc = ParseText(std::string("[s]\r\nkey=") + c.value + "\r\n");
        std::array<std::uint8_t, 7> out{};
        out.fill(0xCC);
        EXPECT_EQ(doc.GetStruct("s", "key", out), c.accepted) << c.value;
        if (!c.accepted) {
            EXPECT_EQ(out[0], 0xCC) << "a rejected value must leave the buffer alone: " << c.value;
        }
    }
    std::array<std::uint8_t, 7> out{};
    EXPECT_FALSE(ParseText("[s]\r\n").GetStruct("s", "key", out));
}

TEST(ProfileDocument, WritesPlaceSectionsAndKeysAsWindowsDoes)
{
    ProfileDocument doc = ParseText("[App1]\r\nkey1=string1\r\n\r\n[App2]\r\nkey4=string4\r\n");
    EXPECT_TRUE(doc.WriteString("App3", "key5", "string5")); // new section goes last
    EXPECT_TRUE(doc.WriteString("app1", "key2", " string2 ")); // new key after the last one
    EXPECT_TRUE(doc.WriteString("APP2", "KEY4", "changed"));   // existing key keeps its name
    EXPECT_FALSE(doc.WriteString("App2", "key4", "changed"));  // no change, no write
    EXPECT_EQ(doc.Serialize(), Wide("[App1]\r\nkey1=string1\r\nkey2=string2\r\n\r\n[App2]\r\nkey4=changed\r\n"
                                    "[App3]\r\nkey5=string5\r\n"));

    EXPECT_TRUE(doc.DeleteSection("app1"));
    EXPECT_FALSE(doc.DeleteSection("App1"));
    EXPECT_TRUE(doc.WriteString("App1", "key1", "again")); // a rewritten section moves to the end
    EXPECT_TRUE(doc.DeleteKey("App3", "key5"));
    EXPECT_EQ(doc.Serialize(), Wide("[App2]\r\nkey4=changed\r\n[App3]\r\n[App1]\r\nkey1=again\r\n"));
}

TEST(ProfileDocument, WritesThatWouldBreakTheFileAreRefused)
{
    ProfileDocument doc;
    EXPECT_FALSE(doc.WriteString("S", "k", "two\r\nlines"));
    EXPECT_FALSE(doc.WriteString("S", "a=b", "v"));
    EXPECT_FALSE(doc.WriteString("S]", "k", "v"));
    EXPECT_FALSE(doc.WriteString("", "k", "v"));
    EXPECT_FALSE(doc.WriteString("S", " ", "v"));
    EXPECT_EQ(doc.Serialize(), Wide(""));
}

TEST(ProfileDocument, UnknownLinesSurviveARewrite)
{
    const std::string original = "; written by hand\r\n"
                                 "orphan line before any section\r\n"
                                 "[Skin]\r\n"
                                 "  Name = blue  \r\n"
                                 "; a comment = with equals\r\n"
                                 "junk without equals\r\n"
                                 "\r\n"
                                 "[Config]\r\n"
                                 "Volume=10\r\n"
                                 "Other=keep\r\n";
    ProfileDocument doc = ParseText(original);
    EXPECT_TRUE(doc.WriteString("Config", "Volume", "20"));
    std::string expected = original;
    expected.replace(expected.find("Volume=10"), 9, "Volume=20");
    EXPECT_EQ(doc.Serialize(), Wide(expected));
}

TEST(ProfileDocument, ReadsTheFormsAFileCanTake)
{
    struct Case {
        const char* what;
        FileBytes bytes;
    };
    const std::string text = "[Config]\r\nVolume=33\r\n";
    FileBytes utf16be{0xFE, 0xFF};
    for (char c : text) {
        utf16be.push_back(0);
        utf16be.push_back(static_cast<std::uint8_t>(c));
    }
    FileBytes utf8bom{0xEF, 0xBB, 0xBF};
    utf8bom.insert(utf8bom.end(), text.begin(), text.end());
    FileBytes oddCount = Wide(text + "X");
    oddCount.push_back(0x41); // a stray byte after the last character
    const Case cases[] = {
        {"UTF-16LE with BOM", Wide(text)},
        {"ASCII without BOM", Ascii(text)},
        {"UTF-8 with BOM", utf8bom},
        {"UTF-16BE with BOM", utf16be},
        {"LF only", Ascii("[Config]\nVolume=33\n")},
        {"CR only", Ascii("[Config]\rVolume=33\r")},
        {"no line end at the end", Wide("[Config]\r\nVolume=33")},
        {"blank lines and comments", Wide("\r\n; c\r\n\r\n[Config]\r\n\r\n;Volume=1\r\nVolume=33\r\n\r\n")},
        {"odd byte count", oddCount},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileDocument::Parse(c.bytes).GetInt("Config", "Volume", -1), 33) << c.what;
    }
}

TEST(ProfileDocument, BrokenInputKeepsWhatCanBeKept)
{
    // Binary garbage, an unpaired surrogate and a huge line around a good
    // section: the good section reads, and a rewrite keeps the rest.
    FileBytes bytes = Wide("[Config]\r\nVolume=33\r\n");
    const FileBytes garbage{0x00, 0xD8, 0x41, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x0D, 0x00, 0x0A, 0x00};
    bytes.insert(bytes.end(), garbage.begin(), garbage.end());
    const FileBytes huge = Wide("[Big]\r\nline=" + std::string(1 << 20, 'x') + "\r\n");
    bytes.insert(bytes.end(), huge.begin() + 2, huge.end());

    ProfileDocument doc = ProfileDocument::Parse(bytes);
    EXPECT_EQ(doc.GetInt("Config", "Volume", -1), 33);
    EXPECT_EQ(doc.GetString("Big", "line", "").size(), std::size_t{1} << 20);
    EXPECT_TRUE(doc.WriteString("Config", "Volume", "34"));
    const FileBytes written = doc.Serialize();
    // Only the changed digit differs: garbage and the huge line are kept.
    ASSERT_EQ(written.size(), bytes.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) differing += written[i] != bytes[i];
    EXPECT_EQ(differing, 1u);
}

TEST(ProfileDocument, NonAsciiTextRoundTrips)
{
    ProfileDocument doc;
    EXPECT_TRUE(doc.WriteString("界面", "名字", "主持专用 😀"));
    const ProfileDocument back = ProfileDocument::Parse(doc.Serialize());
    EXPECT_EQ(back.GetString("界面", "名字", "-"), "主持专用 😀");
}

} // namespace
} // namespace pd7
