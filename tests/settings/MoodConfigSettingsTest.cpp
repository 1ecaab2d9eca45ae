// The settings half of the configuration object against real files: the
// first-run file, files from the Windows program, the rules of when and what
// is written, and the device-id file.
#include "settings/AtomicFile.h"
#include "settings/DeviceIdFile.h"
#include "settings/MoodConfigSettings.h"

#include "SettingsTestSupport.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pd7 {
namespace {

namespace fs = std::filesystem;
using test::Ascii;
using test::ReadBytes;
using test::TempFolder;
using test::Wide;
using test::WriteBytes;

// Runs the settings object against real files in temporary folders, comparing the bytes on disk as
// well as the values read back. A typical test prepares pd7config.ini, loads it through Loaded,
// changes a setting, flushes the pending writes and then reads the file. The flush has to come
// before a look at the file, since a setter's change need not be on disk when the call returns.
// Later tests cover folders and files that cannot be used, where the settings work from memory and
// the disk stays as it was. The last test reads the device ids from data.dat.
constexpr std::uint32_t kFlushMs = 20000;

// An entry is eight bytes in upper-case hex followed by their sum modulo 256: first the mood
// number, then the hotkey, both 32-bit with the low byte first. Mood 3600 is 0x0E10, so entry 0
// starts 100E0000, its hotkey 0x61 gives 61000000, and 10+0E+61 makes the closing 7F.
const char* const kFirstRunText = "[HotKey]\r\n"
                                  "count=8\r\n"
                                  "0=100E0000610000007F\r\n"
                                  "1=110E00006200000081\r\n"
                                  "2=120E00006300000083\r\n"
                                  "3=130E00006400000085\r\n"
                                  "4=140E00006500000087\r\n"
                                  "5=150E00006600000089\r\n"
                                  "6=160E0000670000008B\r\n"
                                  "7=170E0000680000008D\r\n"
                                  "[Config]\r\n"
                                  "Volume=76\r\n"
                                  "TopMost=0\r\n"
                                  "EnableHotKey=1\r\n";

HotKeyTable FirstRunTable()
{
    HotKeyTable table;
    // The same eight pairs that kFirstRunText spells out in hex, moods 3600 to 3607 with 0x61 to
    // 0x68; the two must be changed together.
    for (std::uint32_t i = 0; i < 8; ++i) table[3600 + i] = static_cast<std::int32_t>(0x61 + i);
    return table;
}

// Loads the settings from dir and lets every write land.
struct Loaded {
    // Must stay declared before source: members are initialised in order of declaration, and the
    // initialiser of source already calls LoadConfig on this object.
    CMoodConfigSettings settings;
    SettingsSource source;
    explicit Loaded(const std::string& dir) : source(settings.LoadConfig(dir)) { Flush(); }
    // A separate void method because ASSERT_TRUE returns from the function it stands in, which a
    // constructor does not allow. A failure therefore leaves Flush only, and the test goes on.
    // True means that the writes have ended, not that they succeeded: the test with a missing
    // folder passes here too.
    void Flush() { ASSERT_TRUE(settings.FlushWrites(kFlushMs)); }
};

TEST(MoodConfigSettings, ConstructedValuesBeforeLoading)
{
    CMoodConfigSettings settings;
    // 50 holds only until a load: a first run, or a file without the key, gives 76.
    EXPECT_EQ(settings.Volume(), 50);
    EXPECT_FALSE(settings.HotKeysEnabled());
    EXPECT_TRUE(settings.HotKeys().empty());
    EXPECT_EQ(settings.TopMost(), 0);
    EXPECT_TRUE(settings.IniPath().empty());
}

TEST(MoodConfigSettings, FirstRunWritesTheWholeFileByteForByte)
{
    TempFolder dir;
    Loaded first(dir.Path());
    EXPECT_EQ(first.source, SettingsSource::FirstRun);
    EXPECT_EQ(first.settings.IniPath(), dir.File("pd7config.ini"));
    const FileBytes bytes = ReadBytes(dir.File("pd7config.ini"));
    // Has to stop the test on failure, as the next two lines index the first two bytes.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes, Wide(kFirstRunText));
    EXPECT_EQ(first.settings.HotKeys(), FirstRunTable());
    EXPECT_EQ(first.settings.Volume(), 76);
    EXPECT_TRUE(first.settings.HotKeysEnabled());

    // The next start reads the same back and writes nothing.
    const auto mtime = fs::last_write_time(dir.File("pd7config.ini"));
    // The first object is still alive here, but its writes were flushed, so a new time stamp could
    // only come from this second load.
    Loaded second(dir.Path());
    EXPECT_EQ(second.source, SettingsSource::File);
    EXPECT_EQ(second.settings.HotKeys(), FirstRunTable());
    EXPECT_EQ(second.settings.Volume(), 76);
    EXPECT_TRUE(second.settings.HotKeysEnabled());
    EXPECT_EQ(fs::last_write_time(dir.File("pd7config.ini")), mtime);
}

TEST(MoodConfigSettings, ReadsAWindowsFileAndASaveKeepsWhatItDoesNotKnow)
{
    TempFolder dir;
    fs::copy_file(PD7_SOURCE_DIR "/tests/settings/fixtures/windows-written.ini", dir.File("pd7config.ini"));
    Loaded loaded(dir.Path());
    EXPECT_EQ(loaded.source, SettingsSource::File);
    // Hotkeys above 0xFFFF carry modifiers in the upper half: 0x00020074 is key 0x74 with modifier
    // value 2.
    EXPECT_EQ(loaded.settings.HotKeys(), (HotKeyTable{{3600, 0x61}, {3800, 0x00020074}, {4428, 0x00050041}}));
    EXPECT_EQ(loaded.settings.Volume(), 40);
    EXPECT_EQ(loaded.settings.TopMost(), 1);
    EXPECT_FALSE(loaded.settings.HotKeysEnabled());

    // A setter is enough to get the whole table saved; no SaveConfig call is needed.
    loaded.settings.SetHotKey(3601, 0x00040062);
    loaded.Flush();
    // Entries are written in order of mood number, so the new 3601 takes index 1 and pushes 3800
    // to index 2. The sum wraps there: D8+0E+74+02 is 0x15C, stored as 5C. [HotKey] moves behind
    // [Skin], while the unknown section and its comment line stay as they were.
    EXPECT_EQ(ReadBytes(dir.File("pd7config.ini")), Wide("[Config]\r\n"
                                                         "Volume=40\r\n"
                                                         "TopMost=1\r\n"
                                                         "EnableHotKey=0\r\n"
                                                         "[Skin]\r\n"
                                                         "Name=blue\r\n"
                                                         "; kept by hand: the user's note\r\n"
                                                         "[HotKey]\r\n"
                                                         "count=4\r\n"
                                                         "0=100E0000610000007F\r\n"
                                                         "1=110E00006200040085\r\n"
                                                         "2=D80E0000740002005C\r\n"
                                                         "3=4C11000041000500A3\r\n"));
}

TEST(MoodConfigSettings, RemovingAHotKeyRenumbersTheEntries)
{
    TempFolder dir;
    Loaded loaded(dir.Path());
    // Zero means "no hotkey", so setting it takes the mood out of the table instead of storing an
    // entry with value 0.
    loaded.settings.SetHotKey(3602, 0);
    loaded.Flush();
    // The save deletes "HotKey" and writes it again: it moves to the end.
    const std::string text = kFirstRunText;
    std::string expected = text.substr(text.find("[Config]"));
    // An index is only a position and is not tied to a mood. With 3602 gone, mood 3603 (130E0000)
    // moves from index 3 to index 2, and count drops to 7 so that no gap is left.
    expected += "[HotKey]\r\ncount=7\r\n"
                           "0=100E0000610000007F\r\n"
                           "1=110E00006200000081\r\n"
                           "2=130E00006400000085\r\n"
                           "3=140E00006500000087\r\n"
                           "4=150E00006600000089\r\n"
                           "5=160E0000670000008B\r\n"
                           "6=170E0000680000008D\r\n";
    EXPECT_EQ(ReadBytes(dir.File("pd7config.ini")), Wide(expected));
    // A mood without a hotkey reads as 0, the same value that removes one.
    EXPECT_EQ(loaded.settings.GetHotKey(3602), 0);
    EXPECT_EQ(loaded.settings.GetHotKey(3603), 0x64);
}

TEST(MoodConfigSettings, RemovingAHotKeyThatIsNotThereWritesNothing)
{
    TempFolder dir;
    {
        // The inner block ends this object before the file is given its old time stamp, so it
        // cannot disturb the comparison below.
        Loaded first(dir.Path());
    }
    const std::string path = dir.File("pd7config.ini");
    // An old time stamp, so that any rewrite would show.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(path, old);
    const FileBytes before = ReadBytes(path);

    Loaded loaded(dir.Path());
    // Mood 4000 has no entry, so the removal changes nothing in the table and must not lead to a
    // save.
    loaded.settings.SetHotKey(4000, 0);
    loaded.Flush();
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(fs::last_write_time(path), old);
    EXPECT_EQ(loaded.settings.HotKeys(), FirstRunTable());
}

TEST(MoodConfigSettings, IsHotKeyUsedLooksAtOtherMoodsOnly)
{
    CMoodConfigSettings empty;
    EXPECT_FALSE(empty.IsHotKeyUsed(0, 3600));

    TempFolder dir;
    Loaded loaded(dir.Path());
    CMoodConfigSettings& s = loaded.settings;
    // 0 stands for "no hotkey" and never counts as used, even with a filled table.
    EXPECT_FALSE(s.IsHotKeyUsed(0, 3600));
    EXPECT_FALSE(s.IsHotKeyUsed(0x61, 3600)); // its own value
    // 0x61 belongs to mood 3600, so it is taken from the point of view of 3601. The whole 32-bit
    // value is compared, modifiers included.
    EXPECT_TRUE(s.IsHotKeyUsed(0x61, 3601));
    EXPECT_FALSE(s.IsHotKeyUsed(0x00020061, 3601)); // same key, other modifiers
    EXPECT_EQ(s.GetHotKey(3607), 0x68);
    EXPECT_EQ(s.GetHotKey(3608), 0);
}

TEST(MoodConfigSettings, ReadsTheHotKeyEntriesThatAreThere)
{
    struct Case {
        const char* what;
        // Only the lines below the [HotKey] header; the loop adds the header and a [Config]
        // section.
        std::string hotKeySection;
        HotKeyTable expected;
    };
    // Indexes are taken in numeric order, not file order: in the duplicate case 1 stands before 0
    // in the file, yet its 0x63 replaces the 0x61 of index 0. In the skipping case entry 0 ends in
    // 7E where the sum is 7F, entry 1 has 15 digits instead of 18, and entry 2 has a correct sum
    // (12+0E=20) but hotkey 0. A bad entry does not end the reading, so entry 3 still counts. The
    // huge count must be bounded by the entries present, or the load would step through two
    // billion indexes.
    const Case cases[] = {
        {"count 3 with only 0 and 2", "count=3\r\n0=100E0000610000007F\r\n2=120E00006300000083\r\n",
         {{3600, 0x61}, {3602, 0x63}}},
        {"the same mood twice: the higher index wins", "count=2\r\n1=100E00006300000081\r\n0=100E0000610000007F\r\n",
         {{3600, 0x63}}},
        {"entries past count are not read", "count=1\r\n0=100E0000610000007F\r\n1=110E00006200000081\r\n",
         {{3600, 0x61}}},
        {"a bad checksum, a bad length and a value 0 are skipped",
         "count=4\r\n0=100E0000610000007E\r\n1=100E00006100000\r\n2=120E00000000000020\r\n3=130E00006400000085\r\n",
         {{3603, 0x64}}},
        {"a count of two billion reads the entries that exist",
         "count=2000000000\r\n0=100E0000610000007F\r\n7=170E0000680000008D\r\n", {{3600, 0x61}, {3607, 0x68}}},
        {"a negative count reads nothing", "count=-1\r\n0=100E0000610000007F\r\n", {}},
        {"entry names are plain decimal", "count=8\r\n07=170E0000680000008D\r\n+1=110E00006200000081\r\n", {}},
        {"no count reads nothing", "0=100E0000610000007F\r\n", {}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteBytes(dir.File("pd7config.ini"), Wide("[HotKey]\r\n" + c.hotKeySection + "[Config]\r\nVolume=150\r\n"));
        Loaded loaded(dir.Path());
        EXPECT_EQ(loaded.settings.HotKeys(), c.expected) << c.what;
        // No range check on read: the player limits the volume.
        EXPECT_EQ(loaded.settings.Volume(), 150) << c.what;
        // "EnableHotKey" missing reads as switched off.
        EXPECT_FALSE(loaded.settings.HotKeysEnabled()) << c.what;
    }
}

TEST(MoodConfigSettings, DuplicateMoodsAreSavedOnce)
{
    TempFolder dir;
    WriteBytes(dir.File("pd7config.ini"),
               Wide("[HotKey]\r\ncount=2\r\n0=100E0000610000007F\r\n1=100E00006300000081\r\n"));
    Loaded loaded(dir.Path());
    // Loading an existing file does not write it back, so the duplicate would stay in the file
    // without this explicit save.
    ASSERT_TRUE(loaded.settings.SaveConfig());
    loaded.Flush();
    // The value that won on reading, 0x63 from index 1, is the one saved, now at index 0. The
    // missing [Config] keys are filled in from memory, and the hotkey switch stays at 0 because
    // its absence was read as off. [HotKey] stands first because it is rewritten before the new
    // section is added.
    EXPECT_EQ(ReadBytes(dir.File("pd7config.ini")),
              Wide("[HotKey]\r\ncount=1\r\n0=100E00006300000081\r\n[Config]\r\nVolume=76\r\nTopMost=0\r\nEnableHotKey=0\r\n"));
}

TEST(MoodConfigSettings, VolumeAndSwitchWriteTheirOneKeyAlone)
{
    TempFolder dir;
    const std::string path = dir.File("pd7config.ini");
    // Hand edits elsewhere in the file must survive these writes untouched,
    // including a hotkey entry the program would drop on a full save.
    const std::string start = "[HotKey]\r\ncount=9\r\n0=100E0000610000007F\r\n5=junk\r\n"
                              "[Config]\r\nVolume=76\r\nTopMost=3\r\nEnableHotKey=1\r\n";
    WriteBytes(path, Wide(start));
    Loaded loaded(dir.Path());
    EXPECT_EQ(loaded.settings.TopMost(), 3);
    // Twenty-one changes in quick succession; whatever reaches the disk in between, the file must
    // end with the last one, 100.
    for (int v = 0; v <= 100; v += 5) loaded.settings.WriteVolume(v);
    loaded.settings.WriteEnableHotKey(false);
    loaded.Flush();
    std::string expected = start;
    // 9 and 14 are the lengths of the searched texts. The second search runs on the already
    // changed string, so the extra digit of "100" does no harm.
    expected.replace(expected.find("Volume=76"), 9, "Volume=100");
    expected.replace(expected.find("EnableHotKey=1"), 14, "EnableHotKey=0");
    EXPECT_EQ(ReadBytes(path), Wide(expected));
    EXPECT_EQ(loaded.settings.Volume(), 100);
    EXPECT_FALSE(loaded.settings.HotKeysEnabled());

    // TopMost is written back as it was read.
    loaded.settings.SetHotKey(3700, 0x70);
    loaded.Flush();
    // The save triggered by the hotkey rewrites the file, so only this key is looked up. The
    // default -1 tells a lost key from a stored value.
    EXPECT_EQ(ProfileDocument::Parse(ReadBytes(path)).GetInt("Config", "TopMost", -1), 3);
}

TEST(MoodConfigSettings, TheOutputChoiceIsOneKeyOfItsOwnThatASaveKeeps)
{
    TempFolder dir;
    const std::string path = dir.File("pd7config.ini");
    // A file of the Windows program's has no such key: it reads as
    // following the card.
    const std::string start = "[HotKey]\r\ncount=1\r\n0=100E0000610000007F\r\n"
                              "[Config]\r\nVolume=76\r\nTopMost=0\r\nEnableHotKey=1\r\n[Other]\r\nx=1\r\n";
    WriteBytes(path, Wide(start));
    {
        Loaded loaded(dir.Path());
        // An empty string is what a missing key reads as.
        EXPECT_EQ(loaded.settings.OutputChoice(), "");
        EXPECT_EQ(ReadBytes(path), Wide(start)) << "reading wrote something";
        for (const char* choice : {"default", "card", "alsa_output.usb-HOLVENA_PD7-00.analog-stereo"})
            loaded.settings.WriteOutputChoice(choice);
        loaded.Flush();
        std::string expected = start;
        // A new key goes after the last key of its section, so it lands just before [Other] and
        // not at the end of the file. Only the last of the three choices may remain.
        expected.insert(expected.find("[Other]"), "Output=alsa_output.usb-HOLVENA_PD7-00.analog-stereo\r\n");
        EXPECT_EQ(ReadBytes(path), Wide(expected));
        // A full save (a hotkey changed) keeps it where it is.
        loaded.settings.SetHotKey(3700, 0x70);
        loaded.Flush();
        EXPECT_EQ(ProfileDocument::Parse(ReadBytes(path)).GetString("Config", "Output", "?"),
                  "alsa_output.usb-HOLVENA_PD7-00.analog-stereo");
    }
    // A fresh object, so the choice must come from the file and not from memory.
    Loaded again(dir.Path());
    EXPECT_EQ(again.settings.OutputChoice(), "alsa_output.usb-HOLVENA_PD7-00.analog-stereo");
}

TEST(MoodConfigSettings, WithoutDataFolderNothingIsWritten)
{
    TempFolder dir;
    // With an empty folder name a careless path would become a relative one and put the file in
    // the working directory. Counting the entries there before and after would show it.
    const auto cwdFilesBefore = std::distance(fs::directory_iterator("."), fs::directory_iterator());
    CMoodConfigSettings settings;
    EXPECT_EQ(settings.LoadConfig(""), SettingsSource::MemoryOnly);
    EXPECT_EQ(settings.HotKeys(), FirstRunTable());
    settings.SetHotKey(3610, 0x41);
    settings.WriteVolume(10);
    EXPECT_FALSE(settings.SaveConfig());
    // Nothing is waiting to be written, which counts as a successful flush.
    EXPECT_TRUE(settings.FlushWrites(kFlushMs));
    EXPECT_EQ(settings.GetHotKey(3610), 0x41);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), cwdFilesBefore);
}

TEST(MoodConfigSettings, AFolderThatCannotBeWrittenRunsOnDefaults)
{
    TempFolder dir;
    const std::string missing = dir.File("not-there");
    Loaded loaded(missing);
    // A missing folder looks the same as a missing file, so the defaults are set up although they
    // cannot be stored.
    EXPECT_EQ(loaded.source, SettingsSource::FirstRun);
    EXPECT_EQ(loaded.settings.HotKeys(), FirstRunTable());
    EXPECT_EQ(loaded.settings.Volume(), 76);
    loaded.settings.SetHotKey(3600, 0x41);
    loaded.settings.WriteVolume(3);
    loaded.Flush();
    // The failed write does not take back the change in memory.
    EXPECT_EQ(loaded.settings.GetHotKey(3600), 0x41);
    EXPECT_FALSE(fs::exists(missing));
}

// What a load that finds an unreadable file must give: the settings of an
// empty file, never the first run's (which would grab keypad 1-8 system-wide).
// Returns a description of the first difference, or nothing.
std::string DiffersFromAnEmptyFile(const CMoodConfigSettings& settings, SettingsSource source)
{
    // Differences are returned as text instead of asserted, because one caller runs in a forked
    // child and has to send the result to its parent.
    if (source != SettingsSource::UnreadableFile) return "not seen as unreadable";
    if (!settings.HotKeys().empty()) return "hotkeys present";
    if (settings.HotKeysEnabled()) return "hotkeys switched on";
    // 76 is also the first run's volume, so this check cannot tell the two states apart; the empty
    // table and the switch do that.
    if (settings.Volume() != 76) return "volume " + std::to_string(settings.Volume());
    if (settings.TopMost() != 0) return "top-most set";
    return {};
}

TEST(MoodConfigSettings, AnUnreadableFileReadsAsEmptyAndIsLeftAlone)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const FileBytes content = Wide(kFirstRunText);
    // Opening a FIFO for reading normally blocks until a writer appears, so a load that simply
    // opened the path could hang. The large file begins with valid settings, so reading just its
    // start would wrongly bring the hotkeys back.
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& p) { ASSERT_TRUE(fs::create_directory(p)); }},
        {"a file too large to be ours", [&](const std::string& p) {
             WriteBytes(p, content);
             // One byte over the limit; the added part is filled with zeros.
             fs::resize_file(p, kMaxSettingsFileBytes + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string path = dir.File("pd7config.ini");
        c.make(path);
        // Looks at the type without opening the file, which matters for the FIFO.
        const auto type = fs::symlink_status(path).type();
        // A size is only meaningful for the regular file; the other cases use 0 and skip the later
        // comparison.
        const auto size = type == fs::file_type::regular ? fs::file_size(path) : 0;
        {
            Loaded loaded(dir.Path());
            EXPECT_EQ(DiffersFromAnEmptyFile(loaded.settings, loaded.source), "");
            // Each of these setters would cause a write with a readable file. Here the changes may
            // live in memory only, and an explicit save must report failure.
            loaded.settings.SetHotKey(3600, 0x41);
            loaded.settings.WriteVolume(3);
            loaded.settings.WriteEnableHotKey(true);
            EXPECT_FALSE(loaded.settings.SaveConfig());
            loaded.Flush();
        }
        // Checked after the inner block, so that anything written while the object is destroyed
        // would show as well.
        EXPECT_EQ(fs::symlink_status(path).type(), type);
        if (type == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(path), size);
        }
        // Exactly one entry: no temporary or backup file may be left beside the original.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    }
}

TEST(MoodConfigSettings, AFileWithoutReadPermissionReadsAsEmptyAndIsLeftAlone)
{
    TempFolder dir;
    const std::string path = dir.File("pd7config.ini");
    const FileBytes old = Wide(kFirstRunText);
    WriteBytes(path, old);
    // Write permission without read permission: a save could still succeed here, so the file stays
    // intact only if the settings refrain from writing.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // Root reads every file: as root, the load runs as an unprivileged user
    // in a child, in a folder that user may write to.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    // An expectation that fails in the child is not seen by the parent's test run, so the child
    // sends its finding through this pipe and its exit code tells setup errors apart.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // The group has to go first, since after setuid the process no longer has the right to
        // change it. The child leaves through _exit, which runs neither destructors nor exit
        // handlers, so the parent's folder and test state are left alone.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string why;
        {
            CMoodConfigSettings settings;
            const SettingsSource source = settings.LoadConfig(dir.Path());
            why = DiffersFromAnEmptyFile(settings, source);
            settings.SetHotKey(3610, 0x41);
            settings.WriteVolume(3);
            // Appended to an earlier difference, so both reach the parent.
            if (!settings.FlushWrites(kFlushMs)) why += " writes never ended";
        }
        // With no difference this writes zero bytes and returns 0, which is not an error.
        if (::write(report[1], why.data(), why.size()) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(report[1]);
    std::string why;
    char buffer[256];
    // Ends when read returns 0, which needs every write end closed; that is why the parent closes
    // its own copy first. Reading before waitpid also keeps a full pipe from blocking the child.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) why.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code on the next line has a meaning only if the child ended normally and not by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(why, "");
    // Gives the read permission back, or the comparison of the content could not open the file.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(MoodConfigSettings, BrokenFilesReadWhatTheyCan)
{
    struct Case {
        const char* what;
        FileBytes bytes;
        HotKeyTable hotKeys;
        int volume;
    };
    FileBytes truncated = Wide(kFirstRunText);
    // The full text is 488 bytes, so 245 remain: the byte-order mark, 121 characters and one stray
    // byte. That covers the header, the count, four whole entries and 12 of the 18 digits of entry
    // 4, which is rejected for its length. Volume is cut off, so 76 is expected.
    truncated.resize(truncated.size() / 2 + 1); // cut inside an entry, odd byte count
    FileBytes garbage = Wide("[Config]\r\nVolume=33\r\n");
    // A fixed formula instead of random numbers, so a failure can be repeated; the remainder stays
    // below 251 and fits a byte.
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 7919 % 251));
    const Case cases[] = {
        {"truncated in the middle", truncated,
         {{3600, 0x61}, {3601, 0x62}, {3602, 0x63}, {3603, 0x64}}, 76},
        {"garbage after a good section", garbage, {}, 33},
        {"empty file", FileBytes{}, {}, 76},
        {"only a byte-order mark", FileBytes{0xFF, 0xFE}, {}, 76},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteBytes(dir.File("pd7config.ini"), c.bytes);
        Loaded loaded(dir.Path());
        // An existing file counts as File even when empty. It must not be taken for a first run,
        // which would fill in the eight default hotkeys.
        EXPECT_EQ(loaded.source, SettingsSource::File) << c.what;
        EXPECT_EQ(loaded.settings.HotKeys(), c.hotKeys) << c.what;
        EXPECT_EQ(loaded.settings.Volume(), c.volume) << c.what;
    }
}

TEST(DeviceIdFile, DefaultsAndOverrides)
{
    struct Case {
        const char* what;
        // No value means that no file is created, which differs from a file without content.
        std::optional<FileBytes> file;
        int vendorId;
        int productId;
    };
    // A default applies only where the key or its section is missing. A key that is present but
    // has no leading digits gives 0, so "abc" reads as 0 and "12x" as 12. Section and key names
    // match without regard to case.
    const Case cases[] = {
        {"no data.dat", std::nullopt, kDefaultVendorId, kDefaultProductId},
        {"only vid", Ascii("[Config]\r\nvid=1155\r\n"), 1155, kDefaultProductId},
        {"both, UTF-16", Wide("[config]\r\nVID=1155\r\nPID=22352\r\n"), 1155, 22352},
        {"not digits", Ascii("[Config]\r\nvid=abc\r\npid=12x\r\n"), 0, 12},
        {"other section only", Ascii("[Other]\r\nvid=1\r\n"), kDefaultVendorId, kDefaultProductId},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        if (c.file) WriteBytes(dir.File("data.dat"), *c.file);
        const DeviceIds ids = ReadDeviceIds(dir.Path());
        EXPECT_EQ(ids.vendorId, c.vendorId) << c.what;
        EXPECT_EQ(ids.productId, c.productId) << c.what;
        EXPECT_EQ(fs::exists(dir.File("data.dat")), c.file.has_value()) << "data.dat is never written";
    }
}

} // namespace
} // namespace pd7
