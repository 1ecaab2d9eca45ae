// The settings file on disk: whole-file atomic replacement, what it keeps of
// the old file, what it refuses to touch, and the background writer.
#include "settings/AtomicFile.h"
#include "settings/BackgroundFileWriter.h"
#include "settings/ProfileFile.h"

#include "SettingsTestSupport.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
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

// Upper limit, in milliseconds (20 s), on each wait for the background writer. Flush must return
// true before a test trusts the file or the write counters, since a submitted write may still be
// on its way until then.
constexpr std::uint32_t kFlushMs = 20000;

std::size_t CountTemporaries(const std::string& path)
{
    // Only the file name part of the prefix is kept, because the loop compares it with bare entry
    // names.
    const std::string prefix = fs::path(TemporaryNamePrefix(path)).filename().string();
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        n += entry.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

TEST(ProfileFile, WriteCreatesAUtf16FileAndKeepsTheRest)
{
    TempFolder dir;
    const std::string path = dir.File("a.ini");
    WriteBytes(path, Ascii("; note\n[Keep]\nx=1\n[Config]\nVolume=5\n"));
    ProfileFile file(path);
    EXPECT_TRUE(file.WriteString("Config", "Volume", "6"));
    // The input was ASCII with bare line feeds. The whole file is re-encoded, so the untouched
    // lines keep their text but not their bytes.
    EXPECT_EQ(ReadBytes(path), Wide("; note\r\n[Keep]\r\nx=1\r\n[Config]\r\nVolume=6\r\n"));
    // Section and key are given in lower case on purpose: lookup must ignore case.
    EXPECT_EQ(file.GetInt("config", "volume", 0), 6);
    EXPECT_EQ(CountTemporaries(path), 0u);
}

TEST(ProfileFile, ReadsSeeChangesMadeByOthers)
{
    TempFolder dir;
    const std::string path = dir.File("a.ini");
    ProfileFile file(path);
    EXPECT_EQ(file.GetInt("Config", "Volume", 76), 76);
    WriteBytes(path, Wide("[Config]\r\nVolume=12\r\n"));
    EXPECT_EQ(file.GetInt("Config", "Volume", 76), 12);
    // A write starts from the file as it is now, not from an old copy.
    WriteBytes(path, Wide("[Config]\r\nVolume=13\r\nAdded=1\r\n"));
    EXPECT_TRUE(file.WriteString("Config", "TopMost", "0"));
    EXPECT_EQ(ReadBytes(path), Wide("[Config]\r\nVolume=13\r\nAdded=1\r\nTopMost=0\r\n"));
}

TEST(ProfileFile, ReplacementKeepsPermissionsAndSymbolicLinks)
{
    TempFolder dir;
    fs::create_directory(dir.File("real"));
    const std::string target = dir.File("real/pd7config.ini");
    const std::string link = dir.File("pd7config.ini");
    WriteBytes(target, Wide("[Config]\r\nVolume=1\r\n"));
    // 0640 is neither the 0600 typical of a fresh temporary nor the 0644 of a common umask, so
    // finding it afterwards shows that the mode was carried over.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("real/pd7config.ini", link);

    ProfileFile file(link);
    EXPECT_TRUE(file.WriteString("Config", "Volume", "2"));
    // Renaming a new file onto the link's own path would have turned the link into a regular file
    // and left the target with the old volume.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), Wide("[Config]\r\nVolume=2\r\n"));
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(CountTemporaries(link), 0u);
}

TEST(ProfileFile, ADanglingLinkGetsItsTargetCreated)
{
    TempFolder dir;
    const std::string link = dir.File("pd7config.ini");
    fs::create_symlink(dir.File("elsewhere.ini"), link);
    ProfileFile file(link);
    // A link to nothing counts as Missing, not Unreadable. The difference matters because an
    // Unreadable file refuses writes, while a Missing one gets created.
    EXPECT_EQ(file.Refresh(), ProfileFileState::Missing);
    EXPECT_TRUE(file.WriteString("Config", "Volume", "3"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(dir.File("elsewhere.ini")), Wide("[Config]\r\nVolume=3\r\n"));
}

TEST(ProfileFile, AFileThatCannotBeReadIsNeverReplaced)
{
    TempFolder dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }},
        {"a file too large to be ours", [](const std::string& p) {
             WriteBytes(p, Ascii("[Config]\r\n"));
             // One byte over the limit, and the content begins as a valid section, so size alone
             // is the ground for refusal.
             fs::resize_file(p, kMaxSettingsFileBytes + 1);
         }},
    };
    for (const Case& c : cases) {
        // The pointer difference is the index of the case, giving x-0, x-1 and x-2, so no case
        // meets another's file.
        const std::string path = dir.File(std::string("x-") + std::to_string(&c - cases));
        c.make(path);
        // The type is read without opening the path; opening a FIFO for reading would block until
        // a writer came.
        const auto before = fs::symlink_status(path).type();
        ProfileFile file(path, ProfileFile::WriteMode::Background);
        EXPECT_EQ(file.Refresh(), ProfileFileState::Unreadable) << c.what;
        // Even in background mode the refusal has to come back from the call itself. Nothing may
        // be queued, which the zero write count below confirms.
        EXPECT_FALSE(file.WriteString("Config", "Volume", "9")) << c.what;
        EXPECT_TRUE(file.Flush(kFlushMs));
        EXPECT_EQ(fs::symlink_status(path).type(), before) << c.what;
        EXPECT_EQ(file.WritesMade(), 0u) << c.what;
    }
}

TEST(ProfileFile, AFileWithoutReadPermissionIsNeverReplaced)
{
    TempFolder dir;
    const std::string path = dir.File("a.ini");
    const FileBytes old = Wide("[Config]\r\nVolume=1\r\n");
    WriteBytes(path, old);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // Root reads every file: as root, the check runs as an unprivileged user
    // in a child, in a folder that user may write to.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped first, since after setuid the process would no longer have the
        // right to change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        // The child leaves through _exit on every path, so the TempFolder destructor does not run
        // in it and delete the folder the parent still checks. The exit codes 3, 4 and 5 tell
        // which step failed.
        ProfileFile file(path);
        if (file.Refresh() != ProfileFileState::Unreadable) ::_exit(4);
        if (file.WriteString("Config", "Volume", "2")) ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(CountTemporaries(path), 0u);
}

TEST(ProfileFile, AFullDiskLeavesTheOldFile)
{
    TempFolder dir;
    const std::string path = dir.File("a.ini");
    const FileBytes old = Wide("[Config]\r\nVolume=1\r\n");
    WriteBytes(path, old);
    // A file-size limit makes the write fail part-way, as a full disk does.
    // It is set in a child process so that this process keeps its limits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process. Ignored, it lets the write call fail with an error
        // that WriteString can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old file takes 42 bytes (a 2-byte mark and 20 characters of 2 bytes) and fits under
        // 64. The new one needs over 2000 bytes for the value alone, so its write breaks off.
        rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ProfileFile file(path);
        const bool written = file.WriteString("Config", "Big", std::string(1000, 'x'));
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report its failure";
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(CountTemporaries(path), 0u);
}

TEST(ProfileFile, UnwritableFolderFailsWithoutHarm)
{
    TempFolder dir;
    ProfileFile file(dir.File("no-such-folder/a.ini"));
    EXPECT_EQ(file.Refresh(), ProfileFileState::Missing);
    EXPECT_FALSE(file.WriteString("Config", "Volume", "1"));
}

TEST(ProfileFile, TemporariesOfDeadProcessesAreRemoved)
{
    TempFolder dir;
    const std::string path = dir.File("a.ini");
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    // Reaping frees the process id, so the first temporary names a process that no longer exists.
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // A killed writer that nobody has reaped yet: a zombie writes nothing.
    const pid_t zombie = ::fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0) ::_exit(0);
    siginfo_t info{};
    // WNOWAIT waits for the exit but leaves the child unreaped. Its id still exists, so a plain
    // check for the id would take it for a live writer.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);
    const std::string prefix = TemporaryNamePrefix(path);
    WriteBytes(prefix + std::to_string(dead) + "-0", Ascii("half"));
    WriteBytes(prefix + std::to_string(zombie) + "-0", Ascii("half"));
    // The parent is a process that is surely running and is not this one, so its temporary must
    // stay.
    WriteBytes(prefix + std::to_string(::getppid()) + "-0", Ascii("a live process's"));
    WriteBytes(dir.File("unrelated.tmp-1-0"), Ascii("not ours"));
    RemoveStaleTemporaries(path);
    // Reaped only after the clean-up, which had to meet it as a zombie.
    ASSERT_EQ(::waitpid(zombie, nullptr, 0), zombie);
    EXPECT_FALSE(fs::exists(prefix + std::to_string(dead) + "-0"));
    EXPECT_FALSE(fs::exists(prefix + std::to_string(zombie) + "-0")) << "a zombie's temporary stayed";
    EXPECT_TRUE(fs::exists(prefix + std::to_string(::getppid()) + "-0"));
    EXPECT_TRUE(fs::exists(dir.File("unrelated.tmp-1-0")));
}

TEST(BackgroundFileWriter, KeepsOrderAndLandsTheLatestContent)
{
    TempFolder dir;
    const std::string path = dir.File("a.bin");
    constexpr int kSubmissions = 300;
    std::uint64_t writes = 0;
    {
        BackgroundFileWriter writer(path);
        for (int i = 1; i <= kSubmissions; ++i) {
            writer.Submit(Ascii("content " + std::to_string(i)));
            if (i == kSubmissions / 2) {
                // Flushing at submission 150 forces one write to land midway, which is why at
                // least two are expected below.
                ASSERT_TRUE(writer.Flush(kFlushMs));
                EXPECT_FALSE(writer.HasPending());
                EXPECT_EQ(ReadBytes(path), Ascii("content " + std::to_string(i)));
            }
        }
        ASSERT_TRUE(writer.Flush(kFlushMs));
        EXPECT_TRUE(writer.LastWriteSucceeded());
        EXPECT_EQ(ReadBytes(path), Ascii("content " + std::to_string(kSubmissions)));
        writes = writer.WritesMade();
        EXPECT_GE(writes, 2u);
        // Submissions may be merged when newer content overtakes older, so fewer than 300 writes
        // is fine, but more would mean repeated ones.
        EXPECT_LE(writes, static_cast<std::uint64_t>(kSubmissions));
    }
    EXPECT_EQ(CountTemporaries(path), 0u);
}

TEST(BackgroundFileWriter, DestructionFinishesPendingWrites)
{
    TempFolder dir;
    const std::string path = dir.File("a.bin");
    {
        BackgroundFileWriter writer(path);
        // No Flush follows: the destructor alone has to bring the last content, v19, to disk.
        for (int i = 0; i < 20; ++i) writer.Submit(Ascii("v" + std::to_string(i)));
    }
    EXPECT_EQ(ReadBytes(path), Ascii("v19"));
}

TEST(BackgroundFileWriter, ReportsAFailedWrite)
{
    TempFolder dir;
    BackgroundFileWriter writer(dir.File("missing-folder/a.bin"));
    writer.Submit(Ascii("x"));
    // Flush returning true means that nothing is left to do, not that the write worked;
    // LastWriteSucceeded carries that result.
    ASSERT_TRUE(writer.Flush(kFlushMs));
    EXPECT_FALSE(writer.LastWriteSucceeded());
}

TEST(ProfileFile, BackgroundWritesBuildOnPendingContent)
{
    // Edits made while earlier ones are still on their way must not be lost:
    // each builds on the latest content, not on the file on disk.
    TempFolder dir;
    const std::string path = dir.File("a.ini");
    ProfileFile file(path, ProfileFile::WriteMode::Background);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(file.WriteString("Keys", "k" + std::to_string(i), std::to_string(i)));
        // Volume is overwritten in each round while every k key is written once, so both replacing
        // and adding build on pending content.
        ASSERT_TRUE(file.WriteString("Config", "Volume", std::to_string(i)));
    }
    ASSERT_TRUE(file.Flush(kFlushMs));
    // Parsed afresh from the bytes on disk, so content held in memory by the ProfileFile cannot
    // hide a lost edit.
    const ProfileDocument onDisk = ProfileDocument::Parse(ReadBytes(path));
    // The default of -1 tells a missing key from k0, whose real value is 0.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(onDisk.GetInt("Keys", "k" + std::to_string(i), -1), i);
    EXPECT_EQ(onDisk.GetInt("Config", "Volume", -1), 49);
}

} // namespace
} // namespace pd7
