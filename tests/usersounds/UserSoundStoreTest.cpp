// The store in a private data folder: adding in two steps, the limits, the
// ids, renaming and removing, what survives a new start, the clean-up of
// clips on no list, broken lists, and two processes changing one list.
#include "usersounds/UserSoundStore.h"

#include "settings/AtomicFile.h"
#include "tests/usersounds/TempFolder.h"
#include "usersounds/ClipWave.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pd7 {
namespace {

using test::TempFolder;

// Reads the bytes as they are on disk, so a test can compare line ends exactly, a carriage return
// included. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so it is flushed and closed at the end of this statement and a store
// that reads the path next sees the whole text. Whatever the file held before is cut off.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What the converter leaves at a clip path: a short canonical clip.
void WriteClip(const std::string& path, std::size_t frames = 480)
{
    std::vector<std::int16_t> samples(frames);
    // A ramp, so that the clip is not plain silence. With the default 480 frames the last sample
    // is 479 * 37 = 17723; a clip longer than 886 frames would pass 32767 in the cast.
    for (std::size_t i = 0; i < frames; ++i) samples[i] = static_cast<std::int16_t>(i * 37);
    const auto bytes = ClipWaveFile(samples);
    // ASSERT_TRUE needs a function that returns void and leaves just this one. The calling test is
    // marked as failed but runs on, with whatever is at the path.
    ASSERT_TRUE(ReplaceFileAtomically(path, bytes));
}

class UserSoundStoreTest : public ::testing::Test {
protected:
    // TempFolder leaves its path empty when mkdtemp fails, and data / "sounds" would then be
    // "/sounds" at the root of the disk. A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(data.Path().empty()); }

    // NewClipPath, the converter's output and Commit, as an add runs.
    UserSoundStore::Added Add(UserSoundStore& store, const std::string& original)
    {
        const std::string clip = store.NewClipPath();
        // This has to be EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_FALSE(clip.empty());
        WriteClip(clip);
        return store.Commit(clip, original);
    }

    // Lists everything in the sounds folder and not just clips, so a placeholder or temporary file
    // left behind shows up in the count. A folder that does not exist gives an empty list, because
    // the error code takes the place of an exception.
    std::vector<std::string> ClipFiles() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(data / "sounds", error))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's list. Stores made
    // on this path within one test share the files in it, which is how the tests play a restart or
    // a second program.
    TempFolder data;
};

TEST_F(UserSoundStoreTest, AddsUnderTheFileNameAndTheFirstId)
{
    UserSoundStore store(data.Path());
    store.Load();
    EXPECT_TRUE(store.Sounds().empty());
    const std::string clip = store.NewClipPath();
    ASSERT_EQ(std::filesystem::path(clip).parent_path(), data / "sounds");
    EXPECT_TRUE(std::filesystem::exists(clip)) << "the name is reserved at once";
    // The first name is taken by its placeholder although nothing has been committed yet, so a
    // second call has to come up with another one.
    EXPECT_NE(store.NewClipPath(), clip);
    WriteClip(clip);
    const auto added = store.Commit(clip, "/music/My Intro.mp3");
    ASSERT_EQ(added.error, UserSoundError::None);
    EXPECT_EQ(added.sound.id, kUserSoundIdFirst);
    EXPECT_EQ(added.sound.name, "My Intro");
    EXPECT_EQ(store.ClipPath(added.sound), clip);
    ASSERT_EQ(store.Sounds().size(), 1u);
    EXPECT_EQ(store.Find(4500)->name, "My Intro");
    EXPECT_EQ(store.Find(4501), nullptr);
    // Pins the list format byte for byte: a header line, then id, clip file name and sound name
    // with tabs between them. The clip is written as a bare name without its folder.
    EXPECT_EQ(ReadText(store.ListPath()),
              "holvena-pd7 user sounds 1\n4500\t" + std::filesystem::path(clip).filename().string() + "\tMy Intro\n");
    std::ifstream in(clip, std::ios::binary);
    EXPECT_EQ(store.ReadClip(4500), std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    // A 44-byte wave header and the 480 samples of WriteClip at two bytes each, 960 bytes.
    EXPECT_EQ(store.ReadClip(4500).size(), 44u + 960u);
    EXPECT_TRUE(store.ReadClip(4501).empty());
}

TEST_F(UserSoundStoreTest, TheSameFileTwiceIsTwoSounds)
{
    UserSoundStore store(data.Path());
    // The test creates no such file: Commit takes the sound's name from this path, while the audio
    // comes from the clip.
    const auto first = Add(store, "/music/jingle.wav");
    const auto second = Add(store, "/music/jingle.wav");
    ASSERT_EQ(first.error, UserSoundError::None);
    ASSERT_EQ(second.error, UserSoundError::None);
    EXPECT_NE(first.sound.id, second.sound.id);
    EXPECT_NE(first.sound.file, second.sound.file);
    EXPECT_EQ(second.sound.name, "jingle");
}

TEST_F(UserSoundStoreTest, CommitRefusesAClipTheConverterDidNotWrite)
{
    UserSoundStore store(data.Path());
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {{"the empty placeholder", ""}, {"no wave", "RIFF....WAVEjunk"}};
    for (const auto& c : cases) {
        const std::string clip = store.NewClipPath();
        // Overwrites the placeholder, so the path is one the store gave out and the refusal can
        // come from the content alone.
        WriteText(clip, c.bytes);
        EXPECT_EQ(store.Commit(clip, "x.wav").error, UserSoundError::ImportFailed) << c.what;
        EXPECT_FALSE(std::filesystem::exists(clip)) << c.what;
    }
    // A clip that is committed already is not taken twice, nor removed.
    const std::string clip = store.NewClipPath();
    WriteClip(clip);
    ASSERT_EQ(store.Commit(clip, "x.wav").error, UserSoundError::None);
    // The clip belongs to an entry by now. Deleting it, as is done with the refused clips above,
    // would leave that entry without its sound.
    EXPECT_EQ(store.Commit(clip, "x.wav").error, UserSoundError::ImportFailed);
    EXPECT_TRUE(std::filesystem::exists(clip));
    // A path that is not one of the store's is left alone.
    const std::string foreign = data / "foreign.wav";
    // The content is a valid clip, so it must be the path that makes Commit refuse it.
    WriteClip(foreign);
    EXPECT_EQ(store.Commit(foreign, "x.wav").error, UserSoundError::ImportFailed);
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_EQ(store.Sounds().size(), 1u);
}

TEST_F(UserSoundStoreTest, AtMost99AndTheRefusedClipIsRemoved)
{
    UserSoundStore store(data.Path());
    for (std::size_t i = 0; i < kMaxUserSounds; ++i)
        ASSERT_EQ(Add(store, "s" + std::to_string(i) + ".wav").error, UserSoundError::None) << i;
    EXPECT_TRUE(store.Full());
    // With no gaps the 99 sounds have the ids 4500 to 4598, and the one added last stands at the
    // end.
    EXPECT_EQ(store.Sounds().back().id, kUserSoundIdFirst + 98);
    // A full store still hands out a clip path. The limit is applied in Commit, which then has to
    // delete the converted clip itself.
    const std::string clip = store.NewClipPath();
    WriteClip(clip);
    EXPECT_EQ(store.Commit(clip, "one more.wav").error, UserSoundError::TooMany);
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_EQ(store.Sounds().size(), kMaxUserSounds);
    // Exactly one file per sound: neither the refused clip nor a temporary file is left.
    EXPECT_EQ(ClipFiles().size(), kMaxUserSounds);
}

TEST_F(UserSoundStoreTest, ReusesTheLowestFreeId)
{
    UserSoundStore store(data.Path());
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Add(store, "s.wav").error, UserSoundError::None);
    ASSERT_EQ(store.Remove(4501), UserSoundError::None);
    ASSERT_EQ(store.Remove(4502), UserSoundError::None);
    // The ids 4500 to 4503 were given out and 4501 and 4502 are free again. They are filled from
    // the lowest up, and the third add has to step over 4503, which is still in use, to 4504.
    EXPECT_EQ(Add(store, "a.wav").sound.id, 4501u);
    EXPECT_EQ(Add(store, "b.wav").sound.id, 4502u);
    EXPECT_EQ(Add(store, "c.wav").sound.id, 4504u);
}

TEST_F(UserSoundStoreTest, RenameFollowsTheNameRules)
{
    UserSoundStore store(data.Path());
    ASSERT_EQ(Add(store, "old.wav").error, UserSoundError::None);
    struct Case {
        std::string typed;
        UserSoundError error;
        std::string name; // stored afterwards
    };
    // The rows build on each other, as all of them rename the same sound. The limit of 32 counts
    // characters and not bytes: the 32 Chinese characters take 96 bytes and pass, while 33 letters
    // in 33 bytes do not. Padding is trimmed, the wide space U+3000 included. A slash is allowed
    // because the name is just text in the list and the clip keeps its own file name.
    const Case cases[] = {
        {"新名字", UserSoundError::None, "新名字"},
        {"  padded\u3000", UserSoundError::None, "padded"},
        {std::string(32, 'x'), UserSoundError::None, std::string(32, 'x')},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二", UserSoundError::None,
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"},
        {std::string(33, 'y'), UserSoundError::BadName, "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"},
        {"", UserSoundError::BadName, ""},
        {"   ", UserSoundError::BadName, ""},
        {"tab\there", UserSoundError::BadName, ""},
        {"line\nbreak", UserSoundError::BadName, ""},
        {"bad \xff utf-8", UserSoundError::BadName, ""},
        {"AC/DC", UserSoundError::None, "AC/DC"},
    };
    for (const auto& c : cases) {
        // A copy, taken before Rename can change the stored name. A refused row is checked against
        // it, so the name column matters for accepted rows alone.
        const std::string before = store.Find(4500)->name;
        EXPECT_EQ(UserSoundErrorToken(store.Rename(4500, c.typed)), UserSoundErrorToken(c.error)) << c.typed;
        EXPECT_EQ(store.Find(4500)->name, c.error == UserSoundError::None ? c.name : before) << c.typed;
    }
    EXPECT_EQ(store.Rename(4999, "name"), UserSoundError::NoSuchSound);
    // A store that starts from the file shows that the last accepted name was saved and not just
    // changed in memory.
    UserSoundStore again(data.Path());
    again.Load();
    EXPECT_EQ(again.Find(4500)->name, "AC/DC");
}

TEST_F(UserSoundStoreTest, RemoveDeletesEntryAndClip)
{
    UserSoundStore store(data.Path());
    const auto kept = Add(store, "keep.wav");
    const auto gone = Add(store, "gone.wav");
    const std::string clip = store.ClipPath(gone.sound);
    ASSERT_TRUE(std::filesystem::exists(clip));
    EXPECT_EQ(store.Remove(gone.sound.id), UserSoundError::None);
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_EQ(store.Find(gone.sound.id), nullptr);
    EXPECT_EQ(store.Remove(gone.sound.id), UserSoundError::NoSuchSound);
    EXPECT_TRUE(std::filesystem::exists(store.ClipPath(kept.sound)));
}

TEST_F(UserSoundStoreTest, ASecondStoreSeesTheSameSounds)
{
    UserSoundStore first(data.Path());
    Add(first, "/a/Alpha.flac");
    Add(first, "/b/Beta.ogg");
    ASSERT_EQ(first.Rename(4501, "Beta 2"), UserSoundError::None);
    UserSoundStore second(data.Path());
    second.Load();
    ASSERT_EQ(second.Sounds().size(), 2u);
    EXPECT_EQ(second.Sounds()[0].name, "Alpha");
    EXPECT_EQ(second.Sounds()[1].name, "Beta 2");
    EXPECT_EQ(second.Sounds()[1].file, first.Sounds()[1].file);
    // Changes read the list afresh: what the other store did is kept.
    ASSERT_EQ(second.Remove(4500), UserSoundError::None);
    // The first store still has Alpha under 4500 in memory. It can give 4500 to Gamma only if
    // Commit reads the list again and finds what the second store removed; the two sounds left are
    // Beta 2 and Gamma.
    EXPECT_EQ(Add(first, "Gamma.wav").sound.id, 4500u);
    EXPECT_EQ(first.Sounds().size(), 2u);
}

TEST_F(UserSoundStoreTest, LoadRemovesOrphanClipsButKeepsEntriesWithoutTheirClip)
{
    UserSoundStore store(data.Path());
    const auto missing = Add(store, "missing.wav");
    const auto kept = Add(store, "kept.wav");
    // The entry stays listed without its clip, so the user's name and id are not lost; ReadClip
    // then returns nothing for it.
    std::filesystem::remove(store.ClipPath(missing.sound));
    // The name has the form of a store clip, 16 hex digits and .wav, but no line lists it. The
    // text file below is on no list either and stays, because its name does not have that form.
    const std::string orphan = data / "sounds/0123456789abcdef.wav";
    WriteClip(orphan);
    const std::string notOurs = data / "sounds/notes.txt";
    WriteText(notOurs, "mine");
    // What a converter that was killed in the middle of writing left behind.
    const pid_t dead = ::fork();
    // The child must leave by _exit. A normal return would run the rest of the test a second time
    // and delete the shared folder in its destructor.
    if (dead == 0) ::_exit(0);
    // A child that has ended keeps its process id until it is waited for. After this call the id
    // put into the temporary file's name below belongs to no process of this test.
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string temporary =
        data / ("sounds/.fedcba9876543210.wav.tmp-" + std::to_string(dead) + "-0");
    WriteText(temporary, "half");

    UserSoundStore restarted(data.Path());
    restarted.Load();
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_TRUE(std::filesystem::exists(notOurs));
    EXPECT_TRUE(std::filesystem::exists(restarted.ClipPath(kept.sound)));
    ASSERT_EQ(restarted.Sounds().size(), 2u);
    EXPECT_NE(restarted.Find(missing.sound.id), nullptr);
    EXPECT_TRUE(restarted.ReadClip(missing.sound.id).empty());
}

TEST_F(UserSoundStoreTest, LoadLeavesAClipBeingAddedAlone)
{
    UserSoundStore adding(data.Path());
    const std::string clip = adding.NewClipPath();
    WriteClip(clip);
    UserSoundStore starting(data.Path());
    // To this store the clip looks like an orphan, a valid file that no line names. It has to stay
    // because the other store has handed out its path and has neither committed nor discarded it.
    starting.Load();
    EXPECT_TRUE(std::filesystem::exists(clip));
    ASSERT_EQ(adding.Commit(clip, "late.wav").error, UserSoundError::None);
    // Once nobody adds, an orphan goes.
    const std::string discarded = adding.NewClipPath();
    adding.Discard(discarded);
    EXPECT_FALSE(std::filesystem::exists(discarded));
    const std::string orphan = data / "sounds/00000000000000aa.wav";
    WriteClip(orphan);
    // The same Load now cleans up, since Commit ended the first add and Discard the second. The
    // first clip survives this time because the list names it.
    starting.Load();
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_TRUE(std::filesystem::exists(clip));
    EXPECT_EQ(starting.Sounds().size(), 1u);
}

TEST_F(UserSoundStoreTest, BrokenLinesKeepTheirClipsAndStayInTheFile)
{
    // No store has run yet, so the test has to make the folder itself.
    std::filesystem::create_directories(data / "sounds");
    const std::string good1 = "00000000000000a1.wav", good2 = "00000000000000a2.wav";
    for (const auto& name : {good1, good2}) WriteClip(data / ("sounds/" + name));
    // Each broken line names a clip that is on disk.
    for (int i = 1; i <= 9; ++i) WriteClip(data / ("sounds/00000000000000b" + std::to_string(i) + ".wav"));
    const std::string orphan = data / "sounds/00000000000000c1.wav";
    WriteClip(orphan);
    // Each line breaks one rule, and the clips b1 to b9 are there to show that a line which gives
    // no sound still protects the clip it names. The string with \x01 is split in two because the
    // c of "char" is a hex digit and would be read as part of the escape.
    const std::string broken =
        "4499\t00000000000000b1.wav\tbelow the range\n"
        "5000\t00000000000000b2.wav\tabove the range\n"
        "45x1\t00000000000000b3.wav\tnot a number\n"
        "4500\t00000000000000b4.wav\tsame id\n"
        "4502\t" + good1 + "\tsame file\n"
        "4503\t../usersounds.txt\tslash\n"
        "4504\tclip.wav\tnot a clip name\n"
        "4505\t00000000000000b5.wav\tcontrol\x01" "char\n"
        "4506\t00000000000000b6.wav\t" + std::string(33, 'z') + "\n"
        "4507\t00000000000000b7.wav\t\n"
        "4508\t00000000000000b8.wav\n"
        "4511 00000000000000b9.wav spaces, no tabs\r\n"
        "\n";
    // First comes before the broken lines, so it wins the id 4500 and the clip that two of them
    // also claim. Second ends in a carriage return and line feed, and the return must not become
    // part of its name.
    WriteText(data / "usersounds.txt",
              "holvena-pd7 user sounds 1\n"
              "4500\t" + good1 + "\tFirst\n" + broken +
              "4510\t" + good2 + "\tSecond\r\n");
    UserSoundStore store(data.Path());
    store.Load();
    ASSERT_EQ(store.Sounds().size(), 2u);
    EXPECT_EQ(store.Sounds()[0].name, "First");
    EXPECT_EQ(store.Sounds()[1].id, 4510u);
    EXPECT_EQ(store.Sounds()[1].name, "Second");
    // Only the clip no line names went.
    EXPECT_FALSE(std::filesystem::exists(orphan));
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(std::filesystem::exists(data / ("sounds/00000000000000b" + std::to_string(i) + ".wav"))) << i;
    // Every change writes the lines it cannot use back as they were, and
    // gives out no id that one of them starts with.
    ASSERT_EQ(store.Rename(4510, "Zweite"), UserSoundError::None);
    const auto third = Add(store, "Third.wav");
    const auto fourth = Add(store, "Fourth.wav");
    // 4500 and 4510 are sounds and broken lines start with 4502 to 4508 and 4511, so 4501 and 4509
    // are the lowest ids left. The line "45x1" holds no number and blocks nothing.
    EXPECT_EQ(third.sound.id, 4501u);
    EXPECT_EQ(fourth.sound.id, 4509u);
    ASSERT_EQ(store.Remove(4500), UserSoundError::None);
    // The broken lines keep their place and their bytes, even the carriage return of the last one.
    // Second is written anew with a plain line end, and added sounds go to the end in the order
    // they came, not by id.
    EXPECT_EQ(ReadText(store.ListPath()),
              "holvena-pd7 user sounds 1\n" + broken + "4510\t" + good2 + "\tZweite\n" +
              "4501\t" + third.sound.file + "\tThird\n4509\t" + fourth.sound.file + "\tFourth\n");
    // The removed sound's clip stays for the line "same file" that names it.
    EXPECT_TRUE(std::filesystem::exists(data / ("sounds/" + good1)));
    // With the first 4500 gone, "same id" and "same file" are sounds again.
    UserSoundStore again(data.Path());
    again.Load();
    // The five are "same id", "same file", Zweite, Third and Fourth.
    EXPECT_EQ(again.Sounds().size(), 5u);
    EXPECT_EQ(again.Find(4500)->name, "same id");
    EXPECT_EQ(again.Find(4502)->file, good1);
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(std::filesystem::exists(data / ("sounds/00000000000000b" + std::to_string(i) + ".wav"))) << i;
}

// While the list is away, cannot be read or was cut short, a start sees no
// sounds but removes no clip: once the list is back, every sound is there.
TEST_F(UserSoundStoreTest, AListThatSaysNothingRemovesNoClip)
{
    struct Case {
        const char* what;
        // Called when the real list has already been moved aside, so the path is free. That is why
        // the case "moved away" has nothing to do.
        std::function<void(const std::string& list)> spoil;
    };
    const std::string header = "holvena-pd7 user sounds 1\n";
    const Case cases[] = {
        {"moved away", [](const std::string&) {}},
        {"a link to a folder that is not mounted",
         [&](const std::string& list) { std::filesystem::create_symlink(data / "not-mounted/usersounds.txt", list); }},
        {"a folder in its place", [](const std::string& list) { std::filesystem::create_directory(list); }},
        {"empty", [](const std::string& list) { WriteText(list, ""); }},
        {"the header cut short", [](const std::string& list) { WriteText(list, "holvena-pd7 user so"); }},
        {"cut short in a line", [&](const std::string& list) { WriteText(list, header + "4500\t0000"); }},
        {"only the header, not its line end", [](const std::string& list) { WriteText(list, "holvena-pd7 user sounds 1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so that no case starts with what another one left.
        TempFolder folder;
        UserSoundStore store(folder.Path());
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) ASSERT_EQ(Add(store, name).error, UserSoundError::None);
        const std::string list = store.ListPath();
        const std::string aside = folder / "usersounds.txt.aside";
        std::filesystem::rename(list, aside);
        c.spoil(list);

        UserSoundStore starting(folder.Path());
        starting.Load();
        EXPECT_TRUE(starting.Sounds().empty());
        // The starting store knows no sounds, so the clips to look for come from the store that
        // added them.
        for (const UserSound& sound : store.Sounds())
            EXPECT_TRUE(std::filesystem::exists(store.ClipPath(sound))) << sound.name;

        // Takes away whatever the case put there: a file, an empty folder, or the link itself and
        // not its target. When nothing is there it returns false and does not throw.
        std::filesystem::remove(list);
        std::filesystem::rename(aside, list);
        UserSoundStore restarted(folder.Path());
        restarted.Load();
        ASSERT_EQ(restarted.Sounds().size(), 3u);
        for (const UserSound& sound : restarted.Sounds()) EXPECT_FALSE(restarted.ReadClip(sound.id).empty()) << sound.name;
    }
}

TEST_F(UserSoundStoreTest, AListOfAnotherKindIsNeitherRewrittenNorCleanedUp)
{
    std::filesystem::create_directories(data / "sounds");
    const std::string clip = data / "sounds/00000000000000c1.wav";
    WriteClip(clip);
    // The entry line is well formed and just the number in the header differs. The store must not
    // show the sound, take its clip for an orphan, or write a list of its own over this one.
    const std::string list = "holvena-pd7 user sounds 2\n4500\t00000000000000c1.wav\tNewer\n";
    WriteText(data / "usersounds.txt", list);
    UserSoundStore store(data.Path());
    store.Load();
    EXPECT_TRUE(store.Sounds().empty());
    EXPECT_TRUE(std::filesystem::exists(clip));
    const std::string added = store.NewClipPath();
    WriteClip(added);
    EXPECT_EQ(store.Commit(added, "a.wav").error, UserSoundError::WriteFailed);
    // The list could not be saved, so the new clip would belong to no entry and Commit deletes it.
    EXPECT_FALSE(std::filesystem::exists(added));
    EXPECT_EQ(ReadText(data / "usersounds.txt"), list);
}

// Fills the file system folder is on until it takes no more bytes; returns
// the filler.
std::string FillUp(const std::string& folder)
{
    // Call this on a small file system of the test's own, since the loops stop only when a write
    // fails. Deleting the returned file makes room again.
    const std::string filler = folder + "/filler";
    std::ofstream out(filler, std::ios::binary);
    const std::vector<char> block(4096, 'x');
    // The flush sends each block to the disk at once; without it the stream's buffer could hide
    // that the disk is full.
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
    // A stream that has failed refuses further writes until it is cleared. Single bytes then use
    // up room that was too small for a whole block.
    out.clear();
    while (out.put('x') && out.flush()) {
    }
    return filler;
}

// Runs check in a child process with folder on a small tmpfs of its own, in
// a private mount namespace so that nothing stays mounted whatever happens.
// Returns what check found wrong (empty: nothing), or nullopt when no such
// mount can be had here.
std::optional<std::string> OnSmallTmpfs(const std::string& folder, const std::function<std::string()>& check)
{
    int fds[2];
    // A failure of the helper itself is returned as text, so the test fails; nullopt would make it
    // skip.
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The new namespace starts with the mounts of the old one, and these may still pass
        // changes on to it. Making them all private first keeps the tmpfs out of the parent's
        // view, and it goes away with the child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("pd7-full", folder.c_str(), "tmpfs", 0, "size=64k,mode=700") != 0)
            ::_exit(77);
        // Expectations that fail in the child are not counted in the parent, so check has to
        // return its findings as text for the pipe.
        const std::string found = check();
        const bool written = ::write(fds[1], found.data(), found.size()) == static_cast<ssize_t>(found.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    // Reading goes on until the child has closed its end, which works because the parent has
    // closed its own write end. It comes before waitpid, as a child with more text than the pipe
    // holds would otherwise wait for a reader while the parent waits for it.
    std::string found;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) found.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
    // 77 is the status the child uses above when it could not get the namespace or the mount.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    // The note makes the result non-empty, so a child that crashed before it could report is not
    // taken for a pass.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return found + " (the child failed)";
    return found;
}

// On a full disk a rename or a removal cannot save the list: it says which
// of them failed, and the list, the names and the clips stay as they were.
TEST_F(UserSoundStoreTest, RenameAndRemoveOnAFullDiskChangeNothingAndSaySo)
{
    const std::string folder = data / "full";
    std::filesystem::create_directory(folder);
    const auto found = OnSmallTmpfs(folder, [&] {
        std::string wrong;
        // Collects one line per failed check and carries on, so a single run reports all of them.
        const auto expect = [&](bool ok, const std::string& what) {
            if (!ok) wrong += what + "\n";
        };
        UserSoundStore store(folder);
        store.Load();
        const auto kept = Add(store, "kept.wav");
        const auto other = Add(store, "other.wav");
        // The expectations inside Add are lost in the child, so the outcome is checked once more
        // here.
        expect(kept.error == UserSoundError::None && other.error == UserSoundError::None, "adding failed");
        // Taken before the disk is filled, to compare with the file after both failed changes.
        const std::string list = ReadText(store.ListPath());
        const std::string filler = FillUp(folder);

        const UserSoundError renamed = store.Rename(kept.sound.id, "新名字");
        expect(renamed == UserSoundError::RenameFailed,
               "rename: " + std::string(UserSoundErrorToken(renamed)));
        // Find is tested first because it returns null for an unknown id, and a crash here would
        // lose the findings collected so far.
        expect(store.Find(kept.sound.id) && store.Find(kept.sound.id)->name == "kept", "the old name went");
        const UserSoundError removed = store.Remove(other.sound.id);
        expect(removed == UserSoundError::RemoveFailed, "remove: " + std::string(UserSoundErrorToken(removed)));
        expect(store.Find(other.sound.id) != nullptr, "the sound went from the store");
        expect(std::filesystem::exists(store.ClipPath(other.sound)), "the clip went");
        expect(ReadText(store.ListPath()) == list, "the list changed");
        UserSoundStore restarted(folder);
        restarted.Load();
        expect(restarted.Sounds().size() == 2 && !restarted.ReadClip(other.sound.id).empty(),
               "a new start does not find both sounds");

        // With room again both go through.
        std::filesystem::remove(filler);
        expect(store.Rename(kept.sound.id, "新名字") == UserSoundError::None, "rename with room");
        expect(store.Remove(other.sound.id) == UserSoundError::None, "remove with room");
        expect(!std::filesystem::exists(store.ClipPath(other.sound)), "the removed clip stayed");
        return wrong;
    });
    // No value means the mount was refused and nothing was tested, while an empty string means
    // that all checks passed.
    if (!found) GTEST_SKIP() << "no private tmpfs mount here (needs root or a mount namespace)";
    EXPECT_EQ(*found, "");
}

// Two processes add at once; the lock makes each change see the other's.
TEST_F(UserSoundStoreTest, TwoProcessesAddingLoseNothing)
{
    // Two times 40 is 80 sounds, below the limit of 99, so no add may be refused for lack of room.
    constexpr int kEach = 40;
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Made after the fork, so each process has a store of its own and they share nothing
            // but the files.
            UserSoundStore store(data.Path());
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                // The steps of Add are written out because a failed expectation would stay in the
                // child; failures are counted and reported through the exit status.
                const std::string clip = store.NewClipPath();
                std::vector<std::int16_t> samples(100, 1);
                if (clip.empty() || !ReplaceFileAtomically(clip, ClipWaveFile(samples))) ++failures;
                else if (store.Commit(clip, "p" + std::to_string(::getpid()) + "-" + std::to_string(i)).error !=
                         UserSoundError::None)
                    ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    UserSoundStore store(data.Path());
    store.Load();
    ASSERT_EQ(store.Sounds().size(), 2u * kEach);
    std::set<std::uint32_t> ids;
    std::set<std::string> names;
    for (const auto& sound : store.Sounds()) {
        ids.insert(sound.id);
        names.insert(sound.name);
        EXPECT_TRUE(std::filesystem::exists(store.ClipPath(sound))) << sound.file;
    }
    EXPECT_EQ(ids.size(), 2u * kEach);
    // 80 different ids of which the highest is 4500 + 80 - 1 = 4579 leave no gap, so no id was
    // skipped or given out twice.
    EXPECT_EQ(*ids.rbegin(), kUserSoundIdFirst + 2 * kEach - 1);
    // The names carry the process id and a counter, so one add overwriting another would show as a
    // missing name.
    EXPECT_EQ(names.size(), 2u * kEach);
    EXPECT_EQ(ClipFiles().size(), 2u * kEach);
}

} // namespace
} // namespace pd7
