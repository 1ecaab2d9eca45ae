// The remote control's words: the command-line options, the request lines
// a client sends, and finding a mood by id or name.
#include "remote/CommandLine.h"
#include "remote/MoodLookup.h"
#include "remote/RemoteControl.h"
#include "remote/RemoteRequest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace pd7;

namespace {

// Checks the words of the remote control at each place where text turns into an action or back. An
// argument list goes through ParseCommandLine and a socket line through ParseRequest; both end in
// a RemoteRequest, which ExecuteRequest carries out on an IRemoteControl and FormatAnswer turns
// into the reply. The small functions at the top build the requests that the tables expect. The
// tests share no state, so they can run in any order, and each table row names its input when it
// fails.
RemoteRequest Play(std::string mood)
{
    RemoteRequest r;
    r.verb = RemoteVerb::Play;
    r.mood = std::move(mood);
    return r;
}
// Sets the verb alone and leaves the other fields at their defaults, so the functions below start
// from it and fill in the one field their verb uses.
RemoteRequest Verb(RemoteVerb verb)
{
    RemoteRequest r;
    r.verb = verb;
    return r;
}
// Does no range check, so a test can build a request that the command line would refuse, such as
// Volume(130), and hand it straight to ExecuteRequest.
RemoteRequest Volume(int volume)
{
    RemoteRequest r = Verb(RemoteVerb::Volume);
    r.volume = volume;
    return r;
}
RemoteRequest HotKeys(bool on)
{
    RemoteRequest r = Verb(RemoteVerb::HotKeys);
    r.on = on;
    return r;
}
// An empty choice is the request to list the outputs: both a bare "--output" and the line "output"
// are expected to give it.
RemoteRequest Output(std::string choice)
{
    RemoteRequest r = Verb(RemoteVerb::Output);
    r.output = std::move(choice);
    return r;
}

// One argument list, without the program's name, which the test puts in front. A plain start and a
// usage error both have no request, so usageError tells the two apart.
struct CommandLineCase {
    std::vector<const char*> args;
    std::optional<RemoteRequest> request;
    bool usageError;
};

// A word with one dash passes through and is never taken as a command's value or as an extra word:
// "--output -hide" still lists, and "--play 铃铛声 -hide" still plays. A word with two dashes has to
// be a known option, spelled in the same case. An extra word is an error even when it is empty, as
// in "--play 3601" followed by "".
TEST(RemoteCommandLine, OptionsBecomeRequestsAndOtherArgumentsKeepTheirMeaning)
{
    const CommandLineCase cases[] = {
        {{}, std::nullopt, false},
        {{"-hide"}, std::nullopt, false},
        {{"x-hidex", "-platform", "xcb"}, std::nullopt, false},
        {{"--"}, std::nullopt, false},
        {{"--diagnose"}, std::nullopt, false},
        {{"--play", "3601"}, Play("3601"), false},
        {{"-hide", "--play", "出场音效"}, Play("出场音效"), false},
        {{"--play=大气开场"}, Play("大气开场"), false},
        {{"--stop"}, Verb(RemoteVerb::Stop), false},
        {{"--show"}, Verb(RemoteVerb::Show), false},
        {{"--toggle"}, Verb(RemoteVerb::Toggle), false},
        {{"--list"}, Verb(RemoteVerb::List), false},
        {{"--volume", "0"}, Volume(0), false},
        {{"--volume", "100"}, Volume(100), false},
        {{"--volume=30"}, Volume(30), false},
        {{"--hotkeys", "on"}, HotKeys(true), false},
        {{"--hotkeys", "off"}, HotKeys(false), false},
        // Alone it lists; with a value it chooses.
        {{"--output"}, Output(""), false},
        {{"--output", "-hide"}, Output(""), false},
        {{"--output", "card"}, Output("card"), false},
        {{"--output=default"}, Output("default"), false},
        {{"--output", "alsa_output.usb-HOLVENA_PD7-00.analog-stereo"},
         Output("alsa_output.usb-HOLVENA_PD7-00.analog-stereo"), false},
        {{"--output", "two words"}, std::nullopt, true},
        {{"--output", "a", "b"}, std::nullopt, true},
        {{"--output", "a\nb"}, std::nullopt, true},
        {{"--output", "--stop"}, std::nullopt, true},
        // Usage errors.
        {{"--play"}, std::nullopt, true},
        {{"--play", ""}, std::nullopt, true},
        {{"--play", "a\nb"}, std::nullopt, true},
        {{"--volume", "101"}, std::nullopt, true},
        {{"--volume", "-1"}, std::nullopt, true},
        {{"--volume", "30%"}, std::nullopt, true},
        {{"--volume"}, std::nullopt, true},
        {{"--hotkeys", "yes"}, std::nullopt, true},
        {{"--stop=now"}, std::nullopt, true},
        {{"--stop", "--show"}, std::nullopt, true},
        // Unknown options, and words a command has no room for.
        {{"--no-such-option", "x-hidex"}, std::nullopt, true},
        {{"-hide", "--bogus=1"}, std::nullopt, true},
        {{"--PLAY", "3601"}, std::nullopt, true},
        {{"--play", "铃铛声", "extra"}, std::nullopt, true},
        {{"--play=铃铛声", "extra"}, std::nullopt, true},
        {{"--play", "3601", ""}, std::nullopt, true},
        {{"--stop", "now"}, std::nullopt, true},
        {{"--volume", "30", "40"}, std::nullopt, true},
        {{"--hotkeys", "on", "off"}, std::nullopt, true},
        {{"--list", "all"}, std::nullopt, true},
        {{"--play", "铃铛声", "-hide"}, Play("铃铛声"), false},
    };
    for (const CommandLineCase& c : cases) {
        // The parser gets the program's name at index 0, as in main, but no null pointer follows
        // the last argument here, so it must go by the count.
        std::vector<const char*> argv{"holvena-pd7"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLineRequest parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + ' ';
        EXPECT_EQ(parsed.request, c.request) << shown;
        // Only whether there is a message is checked, not its wording, so the texts can change
        // without touching the table.
        EXPECT_EQ(!parsed.usageError.empty(), c.usageError) << shown;
    }
}

// Help and version win over a valid command before them, but not over an unknown option: "--bogus
// --help" is an error with help left false. An error in the use of a known option, such as
// "--volume 101" or "--help=all", gives its message without the usage text.
TEST(RemoteCommandLine, HelpAndVersionWinAndOnlyUnknownOptionsBringTheUsage)
{
    struct Case {
        std::vector<const char*> args;
        bool help, version, usageError, showUsage;
    };
    const Case cases[] = {
        {{"--help"}, true, false, false, false},
        {{"-hide", "--play", "3601", "--help"}, true, false, false, false},
        {{"--add", "a.wav", "--version"}, false, true, false, false},
        {{"--version"}, false, true, false, false},
        {{"--help=all"}, false, false, true, false},
        {{"--bogus"}, false, false, true, true},
        {{"--bogus", "--help"}, false, false, true, true},
        {{"--play", "3601", "extra"}, false, false, true, false},
        {{"--volume", "101"}, false, false, true, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"holvena-pd7"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLineRequest parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + ' ';
        EXPECT_EQ(parsed.help, c.help) << shown;
        EXPECT_EQ(parsed.version, c.version) << shown;
        EXPECT_EQ(!parsed.usageError.empty(), c.usageError) << shown;
        EXPECT_EQ(parsed.showUsage, c.showUsage) << shown;
        // What came before the winning option must be dropped, not just outranked: "--play 3601
        // --help" may leave no request to send, and "--add a.wav --version" no file to add.
        if (c.help || c.version) {
            EXPECT_FALSE(parsed.request) << shown;
            EXPECT_TRUE(parsed.addFiles.empty()) << shown;
        }
    }
}

// The text searched for is a line break, two spaces, the option and one more space. An option
// named only inside another one's description therefore does not count, nor does a longer option
// that begins with the same letters.
TEST(RemoteCommandLine, TheUsageNamesEveryOptionOnALineOfItsOwn)
{
    const std::string usage = UsageText();
    for (const char* option : {"-hide ", "--play ", "--stop ", "--show ", "--toggle ", "--volume ", "--hotkeys ", "--list ",
                               "--output ", "--add ", "--diagnose ", "--help ", "--version "})
        EXPECT_NE(usage.find(std::string("\n  ") + option), std::string::npos) << option;
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // text starts with the program's name and a space.
    EXPECT_EQ(std::string(VersionText()).rfind("holvena-pd7 ", 0), 0u);
}

// Words after "--add" are files until one starts with two dashes, so "-hide.ogg" is a file while
// "--x.wav" is an error. The first "--" ends the options and is dropped, and all that follows is a
// file: "--add a.wav -- --stop -- -hide.ogg" gives four files, the second "--" among them.
TEST(RemoteCommandLine, AddTakesTheFilesUpToTheNextOptionOrAllAfterDoubleDash)
{
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> files;
        bool usageError;
    };
    const Case cases[] = {
        {{"--add", "a.wav"}, {"a.wav"}, false},
        {{"--add", "a.wav", "b c.mp3", "-hide.ogg"}, {"a.wav", "b c.mp3", "-hide.ogg"}, false},
        {{"--add=a.wav", "b.wav"}, {"a.wav", "b.wav"}, false},
        {{"--add"}, {}, true},
        {{"--add", ""}, {}, true},
        {{"--add", "a.wav", "--stop"}, {}, true},
        {{"--list", "--add", "a.wav"}, {}, true},
        {{"--add", "a.wav", "--add", "b.wav"}, {}, true},
        {{"--add", "--x.wav"}, {}, true},
        {{"--add", "--", "--x.wav"}, {"--x.wav"}, false},
        {{"--add", "a.wav", "--", "--stop", "--", "-hide.ogg"}, {"a.wav", "--stop", "--", "-hide.ogg"}, false},
        {{"--add=a.wav", "--", "--b.wav"}, {"a.wav", "--b.wav"}, false},
        {{"--add", "--"}, {}, true},
        {{"--add", "--", ""}, {}, true},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"holvena-pd7"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLineRequest parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + ' ';
        EXPECT_EQ(!parsed.usageError.empty(), c.usageError) << shown;
        // What addFiles holds after a usage error is left open; a caller has to look at usageError
        // first.
        if (!c.usageError) {
            EXPECT_EQ(parsed.addFiles, c.files) << shown;
        }
        // Files travel in addFiles and never as a request. This also covers "--list --add a.wav",
        // where the list request must not outlive the error.
        EXPECT_FALSE(parsed.request) << shown;
    }
}

// The search covers the whole word and not just its start, so an option named "--hide" would fail
// too: it holds the text from its second dash on.
TEST(RemoteCommandLine, NoOptionContainsTheHideText)
{
    for (const char* option : {"--play", "--stop", "--show", "--toggle", "--volume", "--hotkeys", "--list", "--add"})
        EXPECT_EQ(std::string(option).find("-hide"), std::string::npos);
}

// A line as ParseRequest takes it, with the line break already cut off. No request means the line
// must be refused.
struct LineCase {
    std::string line;
    std::optional<RemoteRequest> request;
};

// The format is strict: the verb is in lower case, one space comes before a value, and a verb
// without a value has nothing after it, not even a space. A mood is everything after that space,
// so "play two words" is one name, while an output must be a single word. Leading zeros are
// allowed in a volume, so "007" is 7.
TEST(RemoteRequestLine, TakesWellFormedRequestsAndRefusesTheRestWithAReason)
{
    // The row with a zero byte gives its length, 8, because a string built from the bare literal
    // would end at that byte and leave the valid "play a". Where a literal is split before "2Jb",
    // the split keeps the 2 from being read as one more digit of the hex escape.
    const LineCase cases[] = {
        {"play 3601", Play("3601")},
        {"play 出场音效", Play("出场音效")},
        {"play two words", Play("two words")},
        {"stop", Verb(RemoteVerb::Stop)},
        {"show", Verb(RemoteVerb::Show)},
        {"toggle", Verb(RemoteVerb::Toggle)},
        {"list", Verb(RemoteVerb::List)},
        {"card", Verb(RemoteVerb::Card)},
        {"sounds", Verb(RemoteVerb::Sounds)},
        {"volume 30", Volume(30)},
        {"volume 007", Volume(7)},
        {"hotkeys on", HotKeys(true)},
        {"hotkeys off", HotKeys(false)},
        {"output", Output("")},
        {"output card", Output("card")},
        {"output speakers", Output("speakers")},
        {"output ", std::nullopt},
        {"output two words", std::nullopt},
        {"", std::nullopt},
        {"PLAY 3601", std::nullopt},
        {"play", std::nullopt},
        {"play ", std::nullopt},
        {"stop now", std::nullopt},
        {"stop ", std::nullopt},
        {"card open", std::nullopt},
        {"volume 1000", std::nullopt},
        {"volume +5", std::nullopt},
        {"volume", std::nullopt},
        {"hotkeys maybe", std::nullopt},
        {"play a\tb", std::nullopt},
        {"play a\rb", std::nullopt},
        {std::string("play a\0b", 8), std::nullopt},
        {"play \xe5\xa4", std::nullopt},         // cut UTF-8
        {"play \xc0\xaf", std::nullopt},         // overlong '/'
        {"play \xed\xa0\x80", std::nullopt},     // a surrogate
        {"play \xc2\x80", std::nullopt},         // U+0080, the first C1 control
        {"play a\xc2\x9b" "2Jb", std::nullopt},   // U+009B: a terminal's command introducer
        {"play \xc2\x9f", std::nullopt},         // U+009F, the last one
        {"play a\x7f", std::nullopt},            // DEL
        {"play \xc2\xa0\xc3\xa9", Play("\xc2\xa0\xc3\xa9")}, // U+00A0 and é: past the controls
        {"play " + std::string(kMaxRequestBytes, 'a'), std::nullopt},
    };
    for (const LineCase& c : cases) {
        ParsedRequest parsed = ParseRequest(c.line);
        EXPECT_EQ(parsed.request, c.request) << c.line;
        // Holds in both directions: a refusal has to give a reason, and an accepted line must not
        // carry one.
        EXPECT_EQ(parsed.error.empty(), c.request.has_value()) << c.line;
        if (parsed.request) {
            // Each accepted request is written out and read again. The requests are compared and
            // not the lines, since the text need not come back the same: "volume 007" is kept as
            // the number 7, without its zeros.
            std::string text = FormatRequest(*parsed.request);
            // Stops the test here because the next line cuts the last byte off, which must be the
            // line break and not a part of the value.
            ASSERT_EQ(text.back(), '\n');
            EXPECT_EQ(ParseRequest(text.substr(0, text.size() - 1)).request, parsed.request) << c.line;
        }
    }
}

// Replacement goes byte by byte, not character by character: the three bytes of a surrogate become
// three replacement characters, and a cut sequence of two bytes becomes two. Tab and line break
// stay, since lists are built from them, but a carriage return is replaced.
TEST(RemoteAnswerText, WhatIsNotPrintableBecomesAReplacementCharacter)
{
    const std::string r = "\xef\xbf\xbd"; // U+FFFD
    const struct {
        std::string received;
        std::string shown;
    } cases[] = {
        {"3600\t主持专用\t出场音效\tNum 1\n", "3600\t主持专用\t出场音效\tNum 1\n"},
        {"\x1b]0;title\x07", r + "]0;title" + r},
        {"a\xc2\x9b" "2Jb", "a" + r + r + "2Jb"}, // C1 control: each of its bytes
        {"a\rb\x7f", "a" + r + "b" + r},
        {std::string("a\0b", 3), "a" + r + "b"},
        {"\xe5\xa4", r + r},        // cut UTF-8
        {"\xc0\xaf", r + r},        // overlong
        {"\xed\xa0\x80", r + r + r}, // surrogate
        {"\xc2\xa0é", "\xc2\xa0é"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(c.received), c.shown) << c.received;
        std::string text = PrintableText(c.received);
        // The two controls that PrintableText lets through are taken out before the rest is
        // checked. Removing single bytes cannot break a character, because neither value occurs
        // inside a longer UTF-8 sequence.
        std::erase_if(text, [](char ch) { return ch == '\t' || ch == '\n'; });
        EXPECT_TRUE(IsPrintableUtf8(text)) << c.received;
    }
}

// Digits are read as a number, so "03601" finds 3601, and a number far too large must come out as
// unknown and not wrap round to some mood's id. A name has to match whole: "出场" is only the start
// of one and finds nothing. Without a match the id stays 0.
TEST(RemoteMoodLookup, FindsBuiltInMoodsByIdAndByTheirButtonsName)
{
    struct Case {
        std::string text;
        MoodMatch::Kind kind;
        MoodId id;
    };
    const Case cases[] = {
        {"3600", MoodMatch::Kind::Found, 3600},
        {"3601", MoodMatch::Kind::Found, 3601},
        {"出场音效", MoodMatch::Kind::Found, 3600},
        {"大气开场", MoodMatch::Kind::Found, 3601},
        {"4428", MoodMatch::Kind::Found, 4428},
        {"03601", MoodMatch::Kind::Found, 3601},
        {"3624", MoodMatch::Kind::Unknown, 0}, // past the first page's last row
        {"99999999999", MoodMatch::Kind::Unknown, 0},
        {"出场", MoodMatch::Kind::Unknown, 0},
        {"", MoodMatch::Kind::Unknown, 0},
    };
    for (const Case& c : cases) {
        MoodMatch match = FindMoodByIdOrName(c.text);
        EXPECT_EQ(match.kind, c.kind) << c.text;
        EXPECT_EQ(match.id, c.id) << c.text;
    }
}

TEST(RemoteMoodLookup, ANameTwoMoodsShareIsRefusedWithBothIds)
{
    static constexpr MoodItem rows[] = {{u"掌声", u"a"}, {u"笑声", u"b"}, {u"掌声", u"c"}};
    // A row's id is the page's first id plus the row's index, so the name in rows 0 and 2 belongs
    // to 5000 and 5002, and the one in row 1 to 5001. Passing pages of its own keeps the test
    // independent of the built-in moods.
    const MoodPage pages[] = {{u"页", u"view", 5000, rows}};
    MoodMatch match = FindMoodByIdOrName("掌声", pages);
    EXPECT_EQ(match.kind, MoodMatch::Kind::Ambiguous);
    EXPECT_EQ(match.sharing, (std::vector<MoodId>{5000, 5002}));
    // The message must hold both ids and point to the list, so that the user can choose; the rest
    // of its wording is free.
    std::string line = DescribeMismatch("掌声", match);
    EXPECT_NE(line.find("5000"), std::string::npos) << line;
    EXPECT_NE(line.find("5002"), std::string::npos) << line;
    EXPECT_NE(line.find("--list"), std::string::npos) << line;
    EXPECT_EQ(FindMoodByIdOrName("笑声", pages).id, 5001u);
}

// Writes down each call that would change something, in order, as a line of text. Calls that only
// ask leave no trace, so an empty record means that nothing was changed.
class RecordingControl : public IRemoteControl {
public:
    // The call is recorded even when it fails, and an empty result means that the mood plays. That
    // lets a test tell a mood that was found but cannot play, which has a call and a "failed"
    // answer, from an unknown one, which has no call.
    std::string PlayMood(MoodId id) override
    {
        calls.push_back("play " + std::to_string(id));
        return id == 4503 ? "未找到声音资源" : "";
    }
    void StopMood() override { calls.push_back("stop"); }
    void ShowWindow() override { calls.push_back("show"); }
    void ToggleWindow() override { calls.push_back("toggle"); }
    void SetVolume(int volume) override { calls.push_back("volume " + std::to_string(volume)); }
    void SetHotKeys(bool on) override { calls.push_back(on ? "hotkeys on" : "hotkeys off"); }
    std::string MoodList() override { return "the list\n"; }
    MoodId PlayingMood() override { return 0; }
    bool CardOpen() override { return cardOpen; }
    // Each sound serves a case: 4500 has a name of its own, 4502 shares its name with the built-in
    // 3600, and 4503 is the one PlayMood fails for. The gap at 4501 must be reported as unknown,
    // although it lies between two valid ids.
    std::vector<UserSound> UserSounds() override
    {
        return {{4500, "我的开场", "a.wav"}, {4502, "出场音效", "b.wav"}, {4503, "没有文件", "gone.wav"}};
    }
    void UserSoundsChanged() override { calls.push_back("sounds changed"); }
    std::string OutputList() override { return "default\t默认输出\tin-use\n"; }
    std::string OutputChoice() override { return "card"; }
    // A refused choice returns before it is recorded, unlike a mood that fails to play, so its row
    // in the table expects no call.
    std::string SetOutput(const std::string& choice) override
    {
        if (choice == "gone") return "no output named gone";
        calls.push_back("output " + choice);
        return {};
    }
    // Closed by default, which the card row of the execution table relies on.
    bool cardOpen = false;
    std::vector<std::string> calls;
};

// Covers what the parsers cannot decide or may not have seen. Volume(130) is built directly and
// still has to be refused before SetVolume is called, so execution checks the range itself. An
// answer with content puts "ok" on a line of its own and the content after it.
TEST(RemoteExecution, RequestsBecomeCallsAndUnknownMoodsChangeNothing)
{
    struct Case {
        RemoteRequest request;
        std::string call; // empty: none
        std::string answer;
    };
    const Case cases[] = {
        {Play("大气开场"), "play 3601", "ok\n"},
        {Play("3601"), "play 3601", "ok\n"},
        // The user's own sounds, by id and by name; a name a built-in mood
        // shares names neither.
        {Play("4500"), "play 4500", "ok\n"},
        {Play("我的开场"), "play 4500", "ok\n"},
        {Play("4501"), "", "error no mood \"4501\" (holvena-pd7 --list shows every mood)\n"},
        {Play("出场音效"), "",
         "error the name \"出场音效\" belongs to several moods: 3600 4502; give one id instead (holvena-pd7 --list shows every mood)\n"},
        {Verb(RemoteVerb::Sounds), "sounds changed", "ok\n"},
        // A mood that is found but cannot play fails with the reason the
        // click's message box would give, as one line.
        {Play("没有文件"), "play 4503", "failed 未找到声音资源\n"},
        {Play("4503"), "play 4503", "failed 未找到声音资源\n"},
        {Play("9"), "", "error no mood \"9\" (holvena-pd7 --list shows every mood)\n"},
        {Verb(RemoteVerb::Stop), "stop", "ok\n"},
        {Verb(RemoteVerb::Show), "show", "ok\n"},
        {Verb(RemoteVerb::Toggle), "toggle", "ok\n"},
        {Volume(30), "volume 30", "ok\n"},
        {Volume(130), "", "error volume needs a number from 0 to 100\n"},
        {HotKeys(false), "hotkeys off", "ok\n"},
        {Verb(RemoteVerb::List), "", "ok\nthe list\n"},
        {Verb(RemoteVerb::Card), "", "ok\nclosed\n"},
        {Output(""), "", "ok\ndefault\t默认输出\tin-use\n"},
        {Output("default"), "output default", "ok\n"},
        {Output("gone"), "", "error no output named gone\n"},
    };
    for (const Case& c : cases) {
        // A new control for each row keeps the calls of one row out of the next row's record.
        RecordingControl control;
        EXPECT_EQ(FormatAnswer(ExecuteRequest(c.request, control)), c.answer) << FormatRequest(c.request);
        // Compares the whole record, so a call too many fails the row just as a missing or wrong
        // one does.
        EXPECT_EQ(control.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
            << FormatRequest(c.request);
    }
}

TEST(RemoteExecution, TheCardRequestTellsWhetherTheCardIsOpenAndChangesNothing)
{
    // Both states are asked for, since an answer that never changed would pass with only one of
    // them.
    for (bool open : {false, true}) {
        RecordingControl control;
        control.cardOpen = open;
        EXPECT_EQ(FormatAnswer(ExecuteRequest(Verb(RemoteVerb::Card), control)), open ? "ok\nopen\n" : "ok\nclosed\n");
        EXPECT_TRUE(control.calls.empty());
    }
}

} // namespace
