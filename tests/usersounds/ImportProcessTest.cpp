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
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

using test::TempFolder;

std::vector<std::uint8_t> FileBytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ImportProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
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
    ASSERT_GE(::dup2(leaked, 57), 0);
    ::close(leaked);
    const std::string converter = FakeConverter(
        "args", "[ \"$1\" = '" + At("in put.ogg") + "' ] && [ \"$2\" = '" + At("out.wav") +
                    "' ] || { echo 'error not-audio'; exit 1; }\n"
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
    const std::string converter = FakeConverter("hang", "echo $$ > '" + pidFile + ".new'; mv '" + pidFile + ".new' '" +
                                                            pidFile + "'; exec sleep 600");
    auto process = ImportProcess::Start(converter, "a", "b");
    ASSERT_TRUE(process);
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(pidFile); }, 30000));
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, 0), 0);
    process.reset();
    // Killed and reaped: not even a zombie is left.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(ImportProcessTest, MissingConverterFails)
{
    EXPECT_FALSE(ImportProcess::Start(At("no-converter"), "a", "b"));
    EXPECT_EQ(RunImport(At("no-converter"), At("tone.ogg"), At("out.wav")).error, UserSoundError::ImportFailed);
}

TEST(ConverterPathTest, IsBesideTheProgram)
{
    const std::string path = ConverterPath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "holvena-pd7-import");
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::canonical("/proc/self/exe").parent_path());
}

} // namespace
} // namespace pd7
