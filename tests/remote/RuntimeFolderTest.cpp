// Where the single-instance lock and the control socket live, against real
// folders that another user made or can write: only a folder this user owns
// and nobody else can write is taken, and two locks in it still exclude each
// other. Another user's folders are made here as root and given away.
#include "platform/InstanceLock.h"
#include "platform/ProgramFolders.h"
#include "remote/ControlSocketPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7::test {
namespace {

namespace fs = std::filesystem;

// Checks which folder the lock and the socket go to: the one XDG_RUNTIME_DIR names, else one with
// the user's id in its name under TMPDIR, else one in the cache. Each case points the environment
// at a fresh root, builds the folders it is about, and then compares what RuntimeFolder,
// ControlSocketPath and InstanceLock make of them. The environment belongs to the whole process,
// so every change to it is undone when its scope ends. The owner given to foreign folders only has
// to differ from the user running the tests, which is root.
constexpr uid_t kOtherUser = 65534;

// Sets an environment variable for the test's life (unset when value is
// empty) and puts the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        // The old value is copied before the variable is set, because the pointer from getenv need
        // not stay valid after setenv.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        // No saved value means the variable was not set before, so it is removed again and not
        // left behind as an empty one.
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }
    // A copy would put the old value back a second time, possibly while the original is still in
    // use.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The mode is set a second time because mkdir applies the umask: with 022, a folder asked for as
// 0770 would come out as 0750, and the case about group writing would test nothing. A failed step
// ends only this function, so a caller that needs the folder has to check for the failure.
void MakeFolder(const fs::path& path, mode_t mode, uid_t owner = ::geteuid())
{
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; // past the umask
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

bool IsEmptyFolder(const fs::path& path) { return fs::is_empty(path); }

class RuntimeFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping returns from here, so m_base stays empty and TearDown has nothing to remove.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
        m_base = fs::path(std::getenv("TMPDIR")) / "runtime-folder-test";
        // An earlier run that was cut short can have left folders behind, and MakeFolder fails on
        // one that exists.
        fs::remove_all(m_base);
        fs::create_directories(m_base);
    }
    void TearDown() override
    {
        if (!m_base.empty()) fs::remove_all(m_base);
    }

    fs::path m_base;
};

TEST_F(RuntimeFolderTest, OnlyAFolderOfThisUsersThatNobodyElseCanWriteHoldsTheLockAndTheSocket)
{
    // In the order of preference: a later folder is expected only when the earlier ones cannot be
    // used.
    enum class Where { Runtime, Temporary, Cache };
    struct Case {
        const char* what;
        std::function<void(const fs::path& runtime, const fs::path& temporary)> make;
        // Tells a variable that is not set from one that names a missing folder; both must lead to
        // the temporary folder.
        bool runtimeSet;
        Where expected;
    };
    // What decides is the owner and the write bits for group and others, 022. Mode 0755 has
    // neither bit and is taken although others can read it; 0770 has the group's bit, 020, and is
    // refused.
    const Case cases[] = {
        {"a private runtime folder", [](auto& r, auto&) { MakeFolder(r, 0700); }, true, Where::Runtime},
        {"a runtime folder others may read", [](auto& r, auto&) { MakeFolder(r, 0755); }, true, Where::Runtime},
        {"a runtime folder anybody can write (1777)", [](auto& r, auto&) { MakeFolder(r, 01777); }, true,
         Where::Temporary},
        {"a runtime folder its group can write", [](auto& r, auto&) { MakeFolder(r, 0770); }, true,
         Where::Temporary},
        {"another user's runtime folder (su, sudo)", [](auto& r, auto&) { MakeFolder(r, 0700, kOtherUser); }, true,
         Where::Temporary},
        {"a runtime folder that is a link to a private one",
         [](auto& r, auto&) {
             // The folder behind the link would pass by itself, so it is the link that gets this
             // one refused.
             MakeFolder(r.string() + "-real", 0700);
             fs::create_directory_symlink(r.string() + "-real", r);
         },
         true, Where::Temporary},
        {"a runtime folder that is missing", [](auto&, auto&) {}, true, Where::Temporary},
        {"no runtime folder", [](auto&, auto&) {}, false, Where::Temporary},
        {"no runtime folder, the temporary one already ours", [](auto&, auto& t) { MakeFolder(t, 0700); }, false,
         Where::Temporary},
        {"another user made the temporary folder's name first (0777)",
         [](auto&, auto& t) { MakeFolder(t, 0777, kOtherUser); }, false, Where::Cache},
        {"another user made the temporary folder's name first (0700)",
         [](auto&, auto& t) { MakeFolder(t, 0700, kOtherUser); }, false, Where::Cache},
        {"another user put a link to a folder of ours in its place",
         [](auto&, auto& t) {
             MakeFolder(t.string() + "-ours", 0700);
             fs::create_directory_symlink(t.string() + "-ours", t);
             // Gives away the link and not the folder it points to, which stays ours and private.
             ASSERT_EQ(::lchown(t.c_str(), kOtherUser, kOtherUser), 0);
         },
         false, Where::Cache},
        {"a 1777 runtime folder and the temporary name taken",
         [](auto& r, auto& t) {
             MakeFolder(r, 01777);
             MakeFolder(t, 0777, kOtherUser);
         },
         true, Where::Cache},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = m_base / std::to_string(index++);
        MakeFolder(root, 01777); // as /tmp is
        const fs::path runtime = root / "runtime";
        const fs::path temporary = root / ("holvena-pd7-" + std::to_string(::getuid()));
        const fs::path cache = root / "cache" / "HolvenaPd7";
        ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", c.runtimeSet ? std::optional(runtime.string()) : std::nullopt);
        ScopedVariable tmp("TMPDIR", root.string());
        ScopedVariable cacheHome("XDG_CACHE_HOME", (root / "cache").string());
        c.make(runtime, temporary);
        // A failed assertion in make only leaves that function, so without this the checks would
        // go on with folders that are half built.
        if (testing::Test::HasFatalFailure()) return;
        const fs::path expected = c.expected == Where::Runtime ? runtime : c.expected == Where::Temporary ? temporary : cache;

        // Asking makes nothing, and names the folder a start will use.
        const bool existed = fs::exists(fs::symlink_status(expected));
        EXPECT_EQ(RuntimeFolder(false), expected.string());
        EXPECT_EQ(ControlSocketPath(), (expected / "holvena-pd7-control.sock").string());
        // Looks at the name itself without following a link, and compares with the state before
        // the two questions, since some cases have made the folder already.
        EXPECT_EQ(fs::exists(fs::symlink_status(expected)), existed);

        InstanceLock first, second;
        EXPECT_EQ(first.Acquire("test"), InstanceLock::Result::Held);
        // Both locks are in one process, so the lock has to exclude within a process too; a record
        // lock that belongs to the process would let the second one in.
        EXPECT_EQ(second.Acquire("test"), InstanceLock::Result::HeldByAnother);
        EXPECT_TRUE(IsPrivateFolder(expected.string()));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(expected / "test.lock")));
        EXPECT_EQ(RuntimeFolder(true), expected.string());
        struct stat st{};
        // Looks at the entry itself, so a link in the folder's place would show up here with its
        // own owner and mode.
        ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 022, 0u);
        // Nothing went into a folder that is not private.
        if (c.expected != Where::Runtime && fs::is_directory(fs::symlink_status(runtime))) {
            // Only a real folder is looked into: the condition leaves out a missing one, and a
            // link.
            EXPECT_TRUE(IsEmptyFolder(runtime));
        }
        // Asked only when the cache is expected, because otherwise the temporary folder is the one
        // that holds the lock file.
        if (c.expected == Where::Cache && fs::is_directory(fs::symlink_status(temporary))) {
            EXPECT_TRUE(IsEmptyFolder(temporary));
        }
        first.Release();
        // A lock that was refused can be tried again with the same object once the holder lets go.
        EXPECT_EQ(second.Acquire("test"), InstanceLock::Result::Held);
    }
}

// The choice of folder depends on the environment, which can differ between two starts of the same
// user. Acquire must therefore find a lock in another folder it could have used, not only in the
// one it prefers now.
TEST_F(RuntimeFolderTest, AnInstanceThatTookItsLockInAnotherPrivateFolderIsFound)
{
    // Started without a runtime folder, the first instance locks in the
    // temporary one; a second start that has a runtime folder finds it.
    const fs::path runtime = m_base / "runtime";
    MakeFolder(runtime, 0700);
    ScopedVariable tmp("TMPDIR", m_base.string());
    InstanceLock first, second;
    {
        // Covers only the first lock's start; the lock itself lives on outside this block, in the
        // temporary folder.
        ScopedVariable unset("XDG_RUNTIME_DIR", std::nullopt);
        ASSERT_EQ(first.Acquire("test"), InstanceLock::Result::Held);
    }
    ScopedVariable set("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(second.Acquire("test"), InstanceLock::Result::HeldByAnother);
    first.Release();
    EXPECT_EQ(second.Acquire("test"), InstanceLock::Result::Held);
}

} // namespace
} // namespace pd7::test
