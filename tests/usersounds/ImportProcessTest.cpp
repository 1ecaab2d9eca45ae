// The converter as the program runs it: the real holvena-pd7-import on real
// files, and a few shell scripts in its place for the answers a broken or
// killed converter gives.
#include "usersounds/ImportProcess.h"

#include "tests/support/Wait.h"
#include "tests/usersounds/RunProgram.h"
#include "tests/usersounds/TempFolder.h"
#include "usersounds/SoundImport.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pd7 {
namespace {

using test::TempFolder;

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> FileBytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// gtest builds a new fixture object for each test, so each one has its own folder with a fresh
// tone.ogg and text.wav, and scripts or clips of one test cannot meet those of another.
class ImportProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        // A stereo Ogg tone of 1.5 s at 22050 Hz, the source of the 1500 ms expected below. A
        // failed assertion here keeps the test body from running.
        ASSERT_EQ(test::RunProgram({PD7_SOX, "-q", "-n", "-r", "22050", "-c", "2", At("tone.ogg"), "synth", "1.5",
                                    "sine", "500", "vol", "0.5"}),
                  0);
        std::ofstream(At("text.wav")) << "no sound here\n";
    }

    std::string At(const std::string& name) const { return folder / name; }

    // A converter that runs body under /bin/sh.
    std::string FakeConverter(const std::string& name, const std::string& body)
    {
        const std::string path = At(name);
        // The unnamed stream is closed at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }

    TempFolder folder;
};

TEST_F(ImportProcessTest, RealConverterWritesWhatTheImportMakes)
{
    const std::string destination = At("clip.wav");
    std::ofstream{destination}; // the store's placeholder
    const ImportOutcome outcome = RunImport(PD7_IMPORT_CONVERTER, At("tone.ogg"), destination);
    ASSERT_EQ(UserSoundErrorToken(outcome.error), "none");
    // The same source converted inside this process is the reference: the separate converter must
    // report the same length and leave the same bytes in the file.
    const ImportedSound direct = ImportSoundFile(At("tone.ogg"));
    EXPECT_EQ(outcome.lengthMs, direct.lengthMs);
    EXPECT_NEAR(outcome.lengthMs, 1500, 2);
    EXPECT_EQ(FileBytesOf(destination), direct.wave);
}

TEST_F(ImportProcessTest, RealConverterRefusalsLeaveTheDestinationAlone)
{
    struct Case {
        std::string source;
        std::string destination;
        UserSoundError error;
    };
    const Case cases[] = {
        {At("text.wav"), At("a.wav"), UserSoundError::NotAudio},
        {At("nothing-here.wav"), At("b.wav"), UserSoundError::Unreadable},
        {folder.Path(), At("c.wav"), UserSoundError::NotAFile},
        {At("tone.ogg"), At("no-such-folder/d.wav"), UserSoundError::WriteFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserSoundErrorToken(RunImport(PD7_IMPORT_CONVERTER, c.source, c.destination).error),
                  UserSoundErrorToken(c.error))
            << c.source;
        // No placeholder is made for these destinations, so a file found here could only have come
        // from the refused conversion.
        EXPECT_FALSE(std::filesystem::exists(c.destination)) << c.destination;
    }
}

TEST_F(ImportProcessTest, ReadsOnlyWellFormedAnswers)
{
    struct Case {
        const char* body;
        UserSoundError error;
        std::uint32_t lengthMs;
    };
    // An answer counts only when text and exit status agree: "ok", a number and a newline with
    // status 0, or "error" and a known token with a failing status. "ok 1234" with status 1,
    // "error truncated" with status 0, a missing newline, trailing letters, a number beyond 32
    // bits or death by a signal all become ImportFailed with length 0.
    const Case cases[] = {
        {"echo 'ok 1234'", UserSoundError::None, 1234},
        {"echo 'error truncated'; exit 1", UserSoundError::Truncated, 0},
        {"echo 'error too-long'; exit 1", UserSoundError::TooLong, 0},
        {"echo 'ok 1234'; exit 1", UserSoundError::ImportFailed, 0},
        {"echo 'error truncated'", UserSoundError::ImportFailed, 0},
        {"echo 'error none'; exit 1", UserSoundError::ImportFailed, 0},
        {"echo 'error whatever'; exit 1", UserSoundError::ImportFailed, 0},
        {"echo 'ok 12x'", UserSoundError::ImportFailed, 0},
        {"echo 'ok '", UserSoundError::ImportFailed, 0},
        {"printf 'ok 1234'", UserSoundError::ImportFailed, 0},
        {"echo 'ok 99999999999999'", UserSoundError::ImportFailed, 0},
        {"echo hello", UserSoundError::ImportFailed, 0},
        {"exit 0", UserSoundError::ImportFailed, 0},
        {"echo 'ok 1234'; kill -9 $$", UserSoundError::ImportFailed, 0},
        {"head -c 100000 /dev/zero; echo 'ok 1'", UserSoundError::ImportFailed, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case a script of its own, fake0, fake1 and so on, so no script is
        // rewritten after it has run.
        const std::string converter = FakeConverter("fake" + std::to_string(n++), c.body);
        const ImportOutcome outcome = RunImport(converter, At("tone.ogg"), At("out.wav"));
        EXPECT_EQ(UserSoundErrorToken(outcome.error), UserSoundErrorToken(c.error)) << c.body;
        EXPECT_EQ(outcome.lengthMs, c.lengthMs) << c.body;
    }
}

TEST_F(ImportProcessTest, ConverterGetsItsArgumentsAndNoOtherDescriptors)
{
    // A descriptor the program left open without close-on-exec.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // dup2 leaves close-on-exec off on the copy, so descriptor 57 would pass through an exec
    // unless the starting code closes it. The fixed number lets the script look for it by name.
    ASSERT_GE(::dup2(leaked, 57), 0);
    ::close(leaked);
    // Each failed check answers with a different token, so the failure message tells which one it
    // was: not-audio for the arguments, empty for descriptor 57 being open, unreadable for a line
    // waiting on standard input. The third argument must be the pid of the starting process. The
    // space in "in put.ogg" shows that a path arrives as one argument; the file itself need not
    // exist, as the script only compares text.
    const std::string converter = FakeConverter(
        "args", "[ \"$1\" = '" + At("in put.ogg") + "' ] && [ \"$2\" = '" + At("out.wav") + "' ] && [ \"$3\" = '" +
                    std::to_string(::getpid()) + "' ] && [ $# = 3 ] || { echo 'error not-audio'; exit 1; }\n"
                    "[ -e /proc/$$/fd/57 ] && { echo 'error empty'; exit 1; }\n"
                    "read line && { echo 'error unreadable'; exit 1; }\n"
                    "echo 'ok 7'");
    const ImportOutcome outcome = RunImport(converter, At("in put.ogg"), At("out.wav"));
    ::close(57);
    EXPECT_EQ(UserSoundErrorToken(outcome.error), "none");
    EXPECT_EQ(outcome.lengthMs, 7u);
}

TEST_F(ImportProcessTest, ReadyFdSignalsTheEnd)
{
    const std::string converter = FakeConverter("slow", "read x < /dev/null; echo 'ok 5'");
    auto process = ImportProcess::Start(converter, "a", "b");
    ASSERT_TRUE(process);
    pollfd ready{process->ReadyFd(), POLLIN, 0};
    // poll returns 0 if a minute passes without an event. A hang-up is reported even though only
    // POLLIN is asked for, so either one counts as ready.
    ASSERT_EQ(::poll(&ready, 1, 60000), 1);
    const ImportOutcome outcome = process->Finish();
    EXPECT_EQ(outcome.error, UserSoundError::None);
    EXPECT_EQ(outcome.lengthMs, 5u);
    // A second look gives the same answer.
    EXPECT_EQ(process->Finish().lengthMs, 5u);
}

TEST_F(ImportProcessTest, DroppingARunningConverterEndsIt)
{
    const std::string pidFile = At("pid");
    // The pid is written under another name and then moved, so the test cannot find the file while
    // it is still empty. exec keeps the pid, so the number written is also that of the sleep.
    const std::string converter = FakeConverter("hang", "echo $$ > '" + pidFile + ".new'; mv '" + pidFile + ".new' '" +
                                                            pidFile + "'; exec sleep 600");
    auto process = ImportProcess::Start(converter, "a", "b");
    ASSERT_TRUE(process);
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(pidFile); }, 30000));
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    // A failed read leaves 0, which kill would take as this process's whole group.
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. Without this check the
    // ESRCH below could come from a script that had already ended by itself.
    ASSERT_EQ(::kill(pid, 0), 0);
    process.reset();
    // Killed and reaped: not even a zombie is left.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// The pid of a child of parent that runs program, 0 when there is none.
pid_t ChildRunning(pid_t parent, const std::string& program)
{
    // The exe link in /proc names the resolved file, so the wanted path must be resolved too
    // before the two are compared.
    const auto wanted = std::filesystem::canonical(program);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and this read. The line then stays empty, has no
        // ")" and is skipped.
        std::getline(stat, line);
        // "pid (comm) state ppid ...": comm may hold anything but ")".
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // From "412 (my prog) S 77 ..." this leaves " S 77 ...", which gives state S and parent
        // 77.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent) continue;
        std::error_code noExe;
        // Between fork and exec a child still shows its parent's program here, so a match means
        // the converter itself has been started. An unreadable link gives an empty path, which
        // does not match.
        if (std::filesystem::read_symlink(entry.path() / "exe", noExe) == wanted) return std::stoi(name);
    }
    return 0;
}

// The program, or "holvena-pd7 --add", killed in the middle of a long
// conversion: the converter ends with it and writes nothing, so no clip
// lands in the folder after the next start has cleaned it.
TEST_F(ImportProcessTest, KillingTheStarterEndsTheConverterBeforeItWrites)
{
    // Ten minutes at 8 kHz: seconds of resampling to 48 kHz.
    ASSERT_EQ(test::RunProgram({PD7_SOX, "-q", "-n", "-r", "8000", "-c", "1", "-b", "16", At("long.wav"), "trim", "0",
                                "590"}),
              0);
    const std::string clip = At("clip.wav");
    std::ofstream{clip}; // the store's placeholder
    // The orphaned converter is handed to this process, which can see it
    // end and reap it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // A failed ASSERT returns from the test early; the destructor resets the setting on that way
    // out too, so later tests in this process do not inherit it.
    struct NoLongerSubreaper {
        ~NoLongerSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } noLongerSubreaper;
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    // The child waits in RunImport while the parent looks for the converter. It must leave through
    // _exit, or the copy would go on running the rest of the test.
    if (starter == 0) {
        RunImport(PD7_IMPORT_CONVERTER, At("long.wav"), clip);
        ::_exit(0);
    }
    pid_t converter = 0;
    // The search has to succeed while the starter lives, because the converter's parent pid
    // changes once it dies. The result is asserted only after the kill and the wait, so a failed
    // search leaves no starter behind.
    const bool running = test::WaitUntil(
        [&] { return (converter = ChildRunning(starter, PD7_IMPORT_CONVERTER)) > 0; }, 30000);
    ::kill(starter, SIGKILL);
    ASSERT_EQ(::waitpid(starter, nullptr, 0), starter);
    ASSERT_TRUE(running) << "the converter did not start";
    // Until the converter has been handed over, waitpid returns -1, and while it still runs, 0.
    // Neither equals its pid, so the wait goes on until it has ended and been reaped.
    const bool gone = test::WaitUntil([&] { return ::waitpid(converter, nullptr, WNOHANG) == converter; }, 10000);
    if (!gone) {
        ::kill(converter, SIGKILL);
        ::waitpid(converter, nullptr, 0);
    }
    EXPECT_TRUE(gone) << "the converter still ran 10 s after its starter was killed";
    EXPECT_EQ(std::filesystem::file_size(clip), 0u) << "the converter wrote its clip after its starter was gone";
}

// Started by a process that is gone by the time it looks (its parent is
// then another), the converter writes nothing.
TEST_F(ImportProcessTest, ConverterWritesNothingOnceItsStarterIsGone)
{
    // A child that has ended and been reaped supplies a pid that was real but no longer belongs to
    // it. Without the waitpid it would remain as a zombie.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    struct Case {
        std::string parent;
        bool writes;
    };
    // RunProgram forks the converter straight from this process, with no shell between, so
    // getpid() is its true parent and the one value that lets it write. "12x" stands for an
    // argument that is not a number.
    const Case cases[] = {
        {std::to_string(::getpid()), true},
        {std::to_string(dead), false},
        {"1", false},
        {"0", false},
        {"12x", false},
    };
    for (const auto& c : cases) {
        // The parent value is part of the name, so the file written in the first case cannot be
        // mistaken for output of a later one.
        const std::string destination = At("out-" + c.parent + ".wav");
        const int status = test::RunProgram({PD7_IMPORT_CONVERTER, At("tone.ogg"), destination, c.parent});
        EXPECT_EQ(status == 0, c.writes) << c.parent;
        EXPECT_EQ(std::filesystem::exists(destination), c.writes) << c.parent;
    }
}

TEST_F(ImportProcessTest, MissingConverterFails)
{
    // Start reports the missing program by an empty result, which RunImport turns into
    // ImportFailed.
    EXPECT_FALSE(ImportProcess::Start(At("no-converter"), "a", "b"));
    EXPECT_EQ(RunImport(At("no-converter"), At("tone.ogg"), At("out.wav")).error, UserSoundError::ImportFailed);
}

TEST(ConverterPathTest, IsBesideTheProgram)
{
    // The running program is the test binary here, so the path is expected in that binary's
    // folder. Only the path is compared, not whether a converter exists there.
    const std::string path = ConverterPath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "holvena-pd7-import");
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::canonical("/proc/self/exe").parent_path());
}

} // namespace
} // namespace pd7
