// Crash dumps: the handler's building blocks on their own, and real crashes
// of pd7-crashme whose dumps are opened with gdb.
#include "app/CrashDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Checks the crash dump code at two levels: the folder, name and clock helpers are called
// directly, while whole crashes run in a separate process, since a crash would take the test down
// with it. RunCrashMe starts that process through Child, notes the time before and after, and
// returns how it ended. The tests then look for .dmp files, compare the stamp in the name with the
// noted times, and in some cases have gdb read the dump back. Dumps and helper files go into a
// temporary folder that is fresh for each test.
extern char** environ;

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with macros, Clang through __has_feature. The latter needs a nested
// #if, because a compiler without it could not parse the call even behind a defined() test on the
// same line.
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

// The program and the dump writer share a folder because the writer is looked up beside the
// crashing program. Tests that need another arrangement copy them elsewhere.
const fs::path kCrashMe = fs::path(PD7_BINARY_DIR) / "tests/crash/pd7-crashme";
const fs::path kWriter = fs::path(PD7_BINARY_DIR) / "tests/crash/holvena-pd7-dumpwriter";
// An upper limit for a child to end and for the tip's record to appear; both waits return as soon
// as the event has happened.
constexpr auto kCrashTimeout = std::chrono::seconds(30);

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // that string holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "pd7-crash-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        // remove_all deletes symlinks themselves and does not follow them.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// --- Running a child ---------------------------------------------------------

struct ChildEnd {
    bool finished = false;  // false: still running at the deadline (then killed)
    // When set, signalNumber is valid and exitCode stays at -1; after a normal exit it is the
    // other way round, with signalNumber 0.
    bool signalled = false;
    int signalNumber = 0;
    int exitCode = -1;
    std::string errorText;
};

// Owns one process and the read end of its standard output. A child not yet reaped is killed by
// the destructor, so a test that returns early leaves no process behind. Copying is disabled
// because two owners would kill and close the same things.
class Child {
public:
    // args[0] is the program; extraEnv entries are added to this process's
    // environment (an empty value removes the variable).
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv,
          const fs::path& workDir, const fs::path& stderrFile)
        : m_stderrFile(stderrFile)
    {
        // Going through a map lets an extra entry replace an inherited one. Appending it to the
        // list instead would leave two entries of the same name.
        std::map<std::string, std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            // Splits at the first '=', since a value may contain more of them: "A=b=c" gives the
            // name A and the value "b=c".
            const auto eq = entry.find('=');
            if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [name, value] : extraEnv) {
            if (value.empty()) env.erase(name);
            else env[name] = value;
        }
        std::vector<std::string> envText;
        for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
        // These hold pointers into args and envText. envText must therefore be complete before the
        // first pointer is taken, as a later push_back could move its strings, and both must stay
        // alive until posix_spawn returns.
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        int out[2];
        // With O_CLOEXEC the child loses both original descriptors at exec. The copy that dup2
        // puts on standard output does not inherit the flag and remains.
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Standard error goes to a file, not a pipe: nobody reads it while the child runs, and a
        // full pipe would block the child.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // File actions run in the order they were added, so a relative stderrFile is opened before
        // the folder changes. Starting in workDir also makes relative paths used by the child land
        // where the test can look for them.
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        // posix_spawn does no PATH search, so args[0] has to be a path.
        const int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        // After this the parent gives up its own write end too. While it held one, the read in
        // WaitForLine would not see the end of the stream once the child had died.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_stdout = out[0];
        // A constructor that throws gets no destructor call, so the read end is closed by hand
        // here.
        if (rc != 0) {
            ::close(m_stdout);
            throw std::runtime_error("cannot start " + args[0]);
        }
    }
    ~Child()
    {
        // Zero means Wait has already reaped the child; its number may belong to another process
        // by now and must not be signalled. Otherwise the waitpid after the kill keeps a zombie
        // from staying behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_stdout);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Zero after a successful Wait. Passing that to kill would signal the test's own process
    // group, so use it before.
    pid_t Pid() const { return m_pid; }

    // True once the child wrote the line, within the time-out.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string seen;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_stdout, POLLIN, 0};
            // Polls in slices of 50 ms so that the deadline is looked at again even if the child
            // stays silent.
            if (::poll(&p, 1, 50) == 1) {
                char buffer[256];
                const ssize_t n = ::read(m_stdout, buffer, sizeof buffer);
                // Zero is the end of the stream: the child has closed its output or died, and the
                // line can no longer come.
                if (n <= 0) return false;
                seen.append(buffer, static_cast<std::size_t>(n));
                // Searches everything read so far, so a line split over two reads, "rea" and then
                // "dy\n", is still found.
                if (seen.find(line + "\n") != std::string::npos) return true;
            }
        }
        return false;
    }

    // Polls with WNOHANG because waitpid has no time-out of its own. It succeeds at most once per
    // child, since success reaps it.
    ChildEnd Wait(std::chrono::milliseconds timeout)
    {
        ChildEnd end;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) break;
            // Returns with finished false and m_pid still set, which leaves the killing to the
            // destructor.
            if (std::chrono::steady_clock::now() >= deadline) return end;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The number is free for reuse from here on, so it is forgotten before anything else
        // happens.
        m_pid = 0;
        end.finished = true;
        end.signalled = WIFSIGNALED(status);
        end.signalNumber = end.signalled ? WTERMSIG(status) : 0;
        end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read after the child has ended, so that whatever it wrote itself is in the file.
        std::ifstream err(m_stderrFile);
        std::stringstream text;
        text << err.rdbuf();
        end.errorText = text.str();
        return end;
    }

private:
    pid_t m_pid = 0;
    int m_stdout = -1;
    fs::path m_stderrFile;
};

struct CrashRun {
    ChildEnd end;
    // Whole seconds, both ends included. If the child does not become ready, `after` stays 0.
    std::time_t before = 0, after = 0;  // wall-clock bounds of the crash
};

CrashRun RunCrashMe(const fs::path& program, const std::string& how, const std::string& folder,
                    const fs::path& scratch, const std::map<std::string, std::string>& env = {})
{
    const std::vector<std::string> args{program.string(), how, folder};
    CrashRun run;
    // Taken before the start, and `after` once the child has been reaped, so the second of the
    // crash lies between the two.
    run.before = std::time(nullptr);
    Child child(args, env, scratch, scratch / ("stderr-" + how + ".txt"));
    // This child does not crash by itself. Waiting for its "ready" keeps the signal from arriving
    // while it is still starting up.
    if (how == "wait-for-signal") {
        // Leaves run.end at its defaults, so the caller's check of `finished` reports the failure.
        if (!child.WaitForLine("ready", std::chrono::seconds(10))) return run;
        ::kill(child.Pid(), SIGSEGV);
    }
    run.end = child.Wait(kCrashTimeout);
    run.after = std::time(nullptr);
    return run;
}

// A folder that does not exist gives an empty list, because the error_code overload turns the
// failure into an end iterator. Tests that expect no dump rely on this.
std::vector<fs::path> DumpsIn(const fs::path& folder)
{
    std::vector<fs::path> dumps;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
    return dumps;
}

// Uses the time zone of the test process. The child inherits the same TZ, so the two stamps can be
// compared.
std::string LocalStamp(std::time_t t)
{
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// The name is "<program>_<14 digits>.dmp" with the digits the local time of
// the crash.
void ExpectDumpName(const fs::path& dump, const std::string& program, const CrashRun& run)
{
    // The length is checked first because the substr calls below depend on it. A failing ASSERT
    // here leaves this helper but not the test that called it.
    const std::string name = dump.filename().string();
    const std::string prefix = program + "_", suffix = ".dmp";
    ASSERT_EQ(name.size(), prefix.size() + 14 + suffix.size()) << name;
    ASSERT_EQ(name.substr(0, prefix.size()), prefix) << name;
    ASSERT_EQ(name.substr(name.size() - suffix.size()), suffix) << name;
    const std::string digits = name.substr(prefix.size(), 14);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    bool inRange = false;
    // Tries each second of the run as a stamp. A run from 10:00:59 to 10:01:01 accepts three
    // names, with 59, 00 and 01 as their last two digits.
    for (std::time_t t = run.before; t <= run.after; ++t) inRange = inRange || digits == LocalStamp(t);
    EXPECT_TRUE(inRange) << name << " is not between " << LocalStamp(run.before) << " and " << LocalStamp(run.after);
}

void ExpectPrivateRegularFile(const fs::path& dump)
{
    struct stat st {};
    // lstat looks at the entry itself. With stat, a link to a regular file would pass the next
    // check.
    ASSERT_EQ(::lstat(dump.c_str(), &st), 0) << dump;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << dump;
    // The mask keeps the set-id and sticky bits along with the permissions, so nothing beyond
    // owner read and write gets through.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << dump;
    EXPECT_GT(st.st_size, 4096) << dump;
}

std::string RunGdb(const fs::path& program, const fs::path& dump, const std::vector<std::string>& commands)
{
    // -nx skips the user's gdb start-up files, and -iex runs its command before the program is
    // loaded, so gdb does not go to a debuginfod server for symbols.
    std::string line = "gdb -nx -batch -iex 'set debuginfod enabled off'";
    // Commands and paths are wrapped in single quotes for the shell and therefore must not contain
    // one.
    for (const auto& c : commands) line += " -ex '" + c + "'";
    line += " '" + program.string() + "' '" + dump.string() + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(line.c_str(), "r");
    // Callers search the output for expected text, so an empty string makes their checks fail.
    if (pipe == nullptr) return output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    return output;
}

// The names as gdb prints them after "Program terminated with signal".
std::string SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGBUS: return "SIGBUS";
    default: return std::to_string(signalNumber);
    }
}

// Skipping in SetUp also keeps the test body from running, so the tests built on this fixture need
// no sanitizer check of their own.
class CrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kSanitizerBuild) GTEST_SKIP() << "the sanitizer keeps its own fatal-signal handling in this build";
        ASSERT_TRUE(fs::exists(kCrashMe)) << kCrashMe;
        ASSERT_TRUE(fs::exists(kWriter)) << kWriter;
    }
    TempDir m_dir;
};

// --- Building blocks -----------------------------------------------------------

TEST(CrashDumpFolder, ExpandsKnownVariablesAndKeepsUnknownOnes)
{
    // Writable arrays, because an environment block is an array of char*, which string literals do
    // not convert to.
    char root[] = "ROOT=/home/u";
    char empty[] = "EMPTY=";
    // ROOTS begins with ROOT, and %ROO% below is a shortened ROOT. Both catch a lookup that
    // compares less than the whole name.
    char prefix[] = "ROOTS=/wrong";
    char* env[] = {root, empty, prefix, nullptr};
    struct Case {
        const char* folder;
        const char* expected;
    };
    // An unknown name gives up only its opening percent sign; its closing one may open the next
    // variable. In "/x/%NOPE%ROOT%" the text "%NOPE" is kept and "%ROOT%" is then expanded, giving
    // "/x/%NOPE/home/u". A variable that is set but empty does expand, leaving "/x//y".
    const Case cases[] = {
        {"%ROOT%/s/sub", "/home/u/s/sub"},
        {"/a/%ROOT%", "/a//home/u"},
        {"%ROOT%%ROOT%", "/home/u/home/u"},
        {"%NOPE%/x", "%NOPE%/x"},
        {"/x/%NOPE%ROOT%", "/x/%NOPE/home/u"},
        {"/x/%EMPTY%/y", "/x//y"},
        {"/x/100%", "/x/100%"},
        {"/x/%%/y", "/x/%%/y"},
        {"%root%/y", "%root%/y"},  // names are case-sensitive here
        {"%ROO%/y", "%ROO%/y"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char out[256];
        const std::size_t n = pd7::ExpandCrashDumpFolder(c.folder, env, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.folder;
        EXPECT_EQ(n, std::strlen(c.expected)) << c.folder;
    }
}

TEST(CrashDumpFolder, EmptyOrTooLongExpansionFails)
{
    char empty[] = "EMPTY=";
    char* env[] = {empty, nullptr};
    // Eight bytes including the terminator: "/123456" needs 7 + 1 and just fits, "/1234567" needs
    // 8 + 1 and fails. An empty result also returns 0, so a caller cannot tell it from one that
    // was too long.
    char out[8];
    EXPECT_EQ(pd7::ExpandCrashDumpFolder("%EMPTY%", env, out, sizeof out), 0u);
    EXPECT_EQ(pd7::ExpandCrashDumpFolder("", env, out, sizeof out), 0u);
    EXPECT_EQ(pd7::ExpandCrashDumpFolder("/1234567", env, out, sizeof out), 0u);
    EXPECT_EQ(pd7::ExpandCrashDumpFolder("/123456", env, out, sizeof out), 7u);
}

TEST(CrashDumpFolder, ChainIsCreatedComponentByComponent)
{
    TempDir dir;
    const std::string relativeBase = dir.Path().filename().string();
    struct Case {
        std::string path;
        bool accepted;
        fs::path expectedDir;
    };
    // The third case repeats the first and depends on it having created the folders. A path
    // without a separator is refused.
    const Case cases[] = {
        {(dir.Path() / "a/b/c").string(), true, dir.Path() / "a/b/c"},
        {(dir.Path() / "x//y/").string(), true, dir.Path() / "x/y"},
        {(dir.Path() / "a/b/c").string(), true, dir.Path() / "a/b/c"},  // existing: fine
        {"no-separator-here", false, {}},
    };
    for (const Case& c : cases) {
        // The function takes a writable char*, so it gets a copy, which is then compared with the
        // original to show that it was left as it came.
        std::string path = c.path;
        EXPECT_EQ(pd7::CreateCrashDumpFolderChain(path.data()), c.accepted) << c.path;
        EXPECT_EQ(path, c.path) << "the path must come back unchanged";
        if (c.accepted) {
            EXPECT_TRUE(fs::is_directory(c.expectedDir)) << c.expectedDir;
        }
    }
    // The refused name must not have been created in the working folder either.
    EXPECT_FALSE(fs::exists("no-separator-here"));
}

TEST(CrashDumpName, FollowsTheFormat)
{
    char out[128];
    // Month, day, hour, minute and second have one digit each here, so a missing zero pad would
    // shorten the stamp.
    const pd7::CrashCivilTime when{2024, 3, 7, 5, 9, 1};
    pd7::FormatCrashDumpPath(out, sizeof out, "/d", "holvena-pd7", when);
    EXPECT_STREQ(out, "/d/holvena-pd7_20240307050901.dmp");

    // Room for 15 characters and the terminator. "/d/" is 3, "holvena-pd7" 11 and "_" 1, so the
    // cut falls right before the stamp. The result is the length actually stored, not the length
    // needed as with snprintf.
    char small[16];
    const std::size_t n = pd7::FormatCrashDumpPath(small, sizeof small, "/d", "holvena-pd7", when);
    EXPECT_EQ(n, sizeof small - 1);
    EXPECT_STREQ(small, "/d/holvena-pd7_");
}

// The lock-free local time agrees with the C library's across the
// offset changes of zones with and without daylight saving time.
TEST(CrashClock, AgreesWithLocaltime)
{
    // Lord Howe shifts by half an hour instead of a whole one, Kolkata has a half-hour offset
    // without daylight saving, and Santiago and Lord Howe have their summer time around the turn
    // of the year.
    const char* zones[] = {"UTC0", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",
                           "America/Santiago"};
    const char* savedTz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards savedTz serves only
    // to tell unset from set.
    const std::string saved = savedTz != nullptr ? savedTz : "";
    const std::time_t from = 1700000000;  // 2023-11-14
    for (const char* zone : zones) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        // A new clock per zone, prepared once after tzset. That single Prepare has to serve the
        // whole span of 700 days.
        pd7::CrashClock clock;
        clock.Prepare(from);
        int mismatches = 0;
        // Every 20 minutes for 700 days, and each second around every hour
        // mark, where the changes happen.
        for (std::time_t t = from; t < from + 700LL * 86400 && mismatches < 3; t += 1200) {
            for (std::time_t s : {t, t - 1, t + 1}) {
                std::tm expected{};
                ::localtime_r(&s, &expected);
                const pd7::CrashCivilTime got = clock.ToLocal(s);
                const bool same = got.year == expected.tm_year + 1900 && got.month == expected.tm_mon + 1 &&
                                  got.day == expected.tm_mday && got.hour == expected.tm_hour &&
                                  got.minute == expected.tm_min && got.second == expected.tm_sec;
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << zone << " at " << s << ": got " << got.year << "-" << got.month << "-" << got.day
                                  << " " << got.hour << ":" << got.minute << ":" << got.second;
                }
            }
        }
    }
    // An unset TZ is removed again rather than set to empty: empty means UTC, unset means the
    // system's zone. Children started later inherit it, and LocalStamp depends on it.
    if (savedTz != nullptr) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

// --- Real crashes ------------------------------------------------------------------

struct CrashCase {
    // Passed to pd7-crashme as its first argument and also used for the test's name.
    const char* how;
    int signalNumber;
    const char* function;  // must appear in the dump's backtrace
    bool innermost;        // ... as its innermost frame (no library code below it)
    // A lower bound, so additional threads do no harm.
    int minThreads;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.how;
}

// For "abort" the signal is raised inside the C library, so CrashByAbort is further out in the
// backtrace and innermost is false. Crashes on a second thread need at least two threads in the
// dump: the main one and the one that crashed.
const CrashCase kCrashCases[] = {
    {"null-dereference", SIGSEGV, "CrashByNullDereference", true, 1},
    {"abort", SIGABRT, "CrashByAbort", false, 1},
    {"stack-overflow", SIGSEGV, "CrashByStackOverflow", true, 1},
    {"divide-by-zero", SIGFPE, "CrashByDivisionByZero", true, 1},
    {"illegal-instruction", SIGILL, "CrashByIllegalInstruction", true, 1},
    {"bus-error", SIGBUS, "CrashByBusError", true, 1},
    {"wait-for-signal", SIGSEGV, "WaitForSignalFromOutside", false, 1},
    {"second-thread", SIGSEGV, "CrashOnSecondThread", true, 2},
    {"second-thread-overflow", SIGSEGV, "CrashByStackOverflow", true, 2},
    {"among-threads", SIGSEGV, "CrashAmongWaitingThreads", true, 9},
};

// Adds the parameter to CrashTest and so keeps its skip and its temporary folder.
class CrashKinds : public CrashTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashKinds, LeaveADumpGdbOpensAndDieOfTheirSignal)
{
    const CrashCase& c = GetParam();
    const fs::path folder = m_dir.Path() / "dumps";
    fs::create_directory(folder);
    const CrashRun run = RunCrashMe(kCrashMe, c.how, folder.string(), m_dir.Path());

    // Comes first because the other fields of `end` hold mere defaults while the child has not
    // finished.
    ASSERT_TRUE(run.end.finished) << c.how << " did not end";
    // Writing the dump must not turn the crash into an ordinary exit: the parent still has to see
    // the signal.
    EXPECT_TRUE(run.end.signalled) << c.how << " exited with " << run.end.exitCode << "\n" << run.end.errorText;
    EXPECT_EQ(run.end.signalNumber, c.signalNumber) << c.how;

    const auto dumps = DumpsIn(folder);
    ASSERT_EQ(dumps.size(), 1u) << c.how << "\n" << run.end.errorText;
    ExpectDumpName(dumps[0], "pd7-crashme", run);
    ExpectPrivateRegularFile(dumps[0]);

    // The limit of 12 frames matters for the stack overflows, whose full backtrace would be
    // enormous.
    const std::string gdb = RunGdb(kCrashMe, dumps[0], {"bt 12", "info threads"});
    EXPECT_NE(gdb.find("Program terminated with signal " + SignalName(c.signalNumber)), std::string::npos) << gdb;
    // The backtrace of the thread that crashed (gdb's current thread).
    const auto btEnd = gdb.find("  Id ");
    // "  Id " starts the header of the thread list, so the text before it is the backtrace. If the
    // header is missing, bt is the whole output and the thread count below stays 0.
    const std::string bt = gdb.substr(0, btEnd);
    EXPECT_NE(bt.find(c.function), std::string::npos) << c.how << ":\n" << gdb;
    if (c.innermost) {
        // The crashing thread's registers are those of the fault, not of
        // the handler that was running when the dump was taken.
        const auto top = bt.find("\n#0 ");
        ASSERT_NE(top, std::string::npos) << gdb;
        // `top` is the newline before "#0". With it at 100 and the next newline at 150, the line
        // is the 49 characters from 101 to 149.
        const std::string topLine = bt.substr(top + 1, bt.find('\n', top + 1) - top - 1);
        EXPECT_NE(topLine.find(c.function), std::string::npos) << topLine;
    }
    int threads = 0;
    // Thread lines carry "Thread 0x" or "LWP", depending on whether gdb could use its thread
    // library. The two tests are joined by "or", so a line matching both counts once.
    std::istringstream lines(gdb.substr(btEnd == std::string::npos ? gdb.size() : btEnd));
    for (std::string line; std::getline(lines, line);)
        if (line.find("Thread 0x") != std::string::npos || line.find(" LWP ") != std::string::npos) ++threads;
    EXPECT_GE(threads, c.minThreads) << gdb;
}

// GoogleTest accepts only letters, digits and underscores in parameter names, hence
// "null_dereference" from "null-dereference".
INSTANTIATE_TEST_SUITE_P(Crash, CrashKinds, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             std::string name = info.param.how;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

struct FolderCase {
    const char* name;
    std::string folder;                       // "@root" stands for the test's folder
    std::map<std::string, std::string> env;   // "@root" likewise
    std::string expectedDir;                  // relative to the root; empty: no dump anywhere
};

TEST_F(CrashTest, DumpFolderVariantsAreHonoured)
{
    const std::string root = m_dir.Path().string();
    // Replaces the first "@root" only. A text without it passes through unchanged, so "@null"
    // reaches pd7-crashme as it stands.
    auto fill = [&](std::string text) {
        const auto at = text.find("@root");
        if (at != std::string::npos) text.replace(at, 5, root);
        return text;
    };
    // The empty value for PD7_NOT_SET_ANYWHERE makes Child remove the variable, so the case holds
    // even where the environment happens to define it.
    const FolderCase cases[] = {
        {"variable with missing subfolders", "%PD7_CRASH_ROOT%/s/sub", {{"PD7_CRASH_ROOT", "@root"}}, "s/sub"},
        {"unknown variable kept", "@root/%PD7_NOT_SET_ANYWHERE%/d", {{"PD7_NOT_SET_ANYWHERE", ""}},
         "%PD7_NOT_SET_ANYWHERE%/d"},
        {"no folder: TMPDIR", "@null", {{"TMPDIR", "@root/tmpdir"}}, "tmpdir"},
        {"no separator: no dump", "dumps", {}, ""},
    };
    // Created here for the TMPDIR case. The subfolders in the first two cases are left for the
    // crashing process to make.
    fs::create_directory(m_dir.Path() / "tmpdir");
    for (const FolderCase& c : cases) {
        std::map<std::string, std::string> env;
        for (const auto& [name, value] : c.env) env[name] = fill(value);
        const CrashRun run = RunCrashMe(kCrashMe, "null-dereference", fill(c.folder), m_dir.Path(), env);
        ASSERT_TRUE(run.end.finished) << c.name;
        EXPECT_TRUE(run.end.signalled && run.end.signalNumber == SIGSEGV) << c.name << "\n" << run.end.errorText;

        std::vector<fs::path> all;
        // Searches the whole root, so a dump written to the wrong folder is found and reported
        // too.
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path()))
            if (entry.path().extension() == ".dmp") all.push_back(entry.path());
        if (c.expectedDir.empty()) {
            EXPECT_TRUE(all.empty()) << c.name << ": " << (all.empty() ? "" : all[0].string());
            // The child runs in the root, so a relative "dumps" would have been created there.
            EXPECT_FALSE(fs::exists(m_dir.Path() / "dumps")) << c.name;
        } else {
            ASSERT_EQ(all.size(), 1u) << c.name;
            EXPECT_EQ(all[0].parent_path(), m_dir.Path() / c.expectedDir) << c.name;
            ExpectDumpName(all[0], "pd7-crashme", run);
            ExpectPrivateRegularFile(all[0]);
        }
        // The cases share one root, and the counts above expect it to be free of dumps at the
        // start of the next case.
        for (const auto& dump : all) fs::remove(dump);
    }
}

// An empty folder means the program's own folder, and says so: on standard
// error, and through the tip program beside the program, which is handed the
// folder whether or not the dump can be written there.
TEST_F(CrashTest, EmptyFolderUsesTheProgramFolderWithATip)
{
    struct Case {
        const char* what;
        bool writer; // without the writer no dump can be written
    };
    // Each run has its own program folder and record, so the second cannot pass on files left by
    // the first.
    for (Case c : {Case{"dump written", true}, Case{"no dump", false}}) {
        SCOPED_TRACE(c.what);
        const fs::path bin = m_dir.Path() / (std::string("bin-") + (c.writer ? "writer" : "none"));
        fs::create_directory(bin);
        // Copied so that the program's own folder, where the dump goes, is a temporary one and not
        // the build folder.
        fs::copy_file(kCrashMe, bin / "pd7-crashme");
        if (c.writer) fs::copy_file(kWriter, bin / "holvena-pd7-dumpwriter");
        // A stand-in for the tip program that notes what it was given.
        const fs::path record = m_dir.Path() / (std::string("tip-") + (c.writer ? "writer" : "none") + ".txt");
        {
            // The script writes one argument per line to a ".part" file and renames it when done,
            // so the record is complete as soon as it exists. The stream's block ends before the
            // run: a script still open for writing could be unflushed, and the kernel refuses to
            // execute it.
            std::ofstream tip(bin / "holvena-pd7-crashtip");
            tip << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << record.string() << ".part\" && mv \""
                << record.string() << ".part\" \"" << record.string() << "\"\n";
        }
        // A file made by ofstream has no execute permission.
        fs::permissions(bin / "holvena-pd7-crashtip", fs::perms::owner_all);
        const CrashRun run = RunCrashMe(bin / "pd7-crashme", "abort", "", m_dir.Path());
        ASSERT_TRUE(run.end.finished);
        EXPECT_EQ(run.end.signalNumber, SIGABRT);
        const auto dumps = DumpsIn(bin);
        ASSERT_EQ(dumps.size(), c.writer ? 1u : 0u) << run.end.errorText;
        if (c.writer) ExpectDumpName(dumps[0], "pd7-crashme", run);
        // Expected in both rounds, since the message does not depend on a dump having been
        // written.
        EXPECT_NE(run.end.errorText.find("tip: " + bin.string() + "\n"), std::string::npos) << run.end.errorText;
        // The tip runs on after the crashed process is gone.
        const auto deadline = std::chrono::steady_clock::now() + kCrashTimeout;
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(record);
        std::string given((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // One line and nothing more shows that the tip got exactly one argument, the folder.
        EXPECT_EQ(given, bin.string() + "\n");
    }
}

// Without the writer beside the program there is no dump, no empty file,
// and the process still dies of its signal.
TEST_F(CrashTest, MissingWriterLeavesNoFile)
{
    const fs::path bin = m_dir.Path() / "bin";
    // Deliberately not created: DumpsIn gives an empty list whether or not the crashing process
    // makes it.
    const fs::path out = m_dir.Path() / "out";
    fs::create_directory(bin);
    fs::copy_file(kCrashMe, bin / "pd7-crashme");
    const CrashRun run = RunCrashMe(bin / "pd7-crashme", "null-dereference", out.string(), m_dir.Path());
    ASSERT_TRUE(run.end.finished);
    EXPECT_TRUE(run.end.signalled);
    EXPECT_EQ(run.end.signalNumber, SIGSEGV);
    EXPECT_TRUE(DumpsIn(out).empty());
}

// Two crashes in the same second write the same name; the second replaces
// the first.
TEST_F(CrashTest, TwoCrashesInOneSecondLeaveOneFile)
{
    const fs::path folder = m_dir.Path() / "dumps";
    // Whether both runs fit into one second is a matter of luck, so up to five pairs are tried,
    // each with an empty folder.
    for (int attempt = 0; attempt < 5; ++attempt) {
        fs::remove_all(folder);
        const CrashRun first = RunCrashMe(kCrashMe, "null-dereference", folder.string(), m_dir.Path());
        const CrashRun second = RunCrashMe(kCrashMe, "abort", folder.string(), m_dir.Path());
        // The first start and the second end in the same second prove that both crashes fell into
        // it and so shared a name.
        if (first.before != second.after) continue;  // the second changed: try again
        ASSERT_TRUE(first.end.signalled && second.end.signalled);
        const auto dumps = DumpsIn(folder);
        ASSERT_EQ(dumps.size(), 1u);
        // The second crash (an abort) is the one in the file.
        const std::string gdb = RunGdb(kCrashMe, dumps[0], {"bt 8"});
        EXPECT_NE(gdb.find("Program terminated with signal SIGABRT"), std::string::npos) << gdb;
        EXPECT_NE(gdb.find("CrashByAbort"), std::string::npos) << gdb;
        return;
    }
    // Skipped and not failed: the timing did not work out, which says nothing about the dumps.
    GTEST_SKIP() << "could not fit two crashes into one second on this machine";
}

// The dumps a run of pd7-crashme wrote: those in the folder not named in
// `planted`.
std::vector<fs::path> NewDumps(const fs::path& folder, const std::vector<std::string>& planted)
{
    std::vector<fs::path> found;
    for (const auto& dump : DumpsIn(folder))
        if (std::find(planted.begin(), planted.end(), dump.filename().string()) == planted.end()) found.push_back(dump);
    return found;
}

// A new dump, once whole, leaves the newest three of the program's dumps;
// files that only look a little like dumps, links and folders stay.
TEST_F(CrashTest, OnlyTheNewestThreeDumpsStay)
{
    enum class Kind { File, Folder, Link };
    struct Entry {
        const char* name;
        Kind kind;
        bool stays;
    };
    // The first four have well-formed names and are used by index further down, so they must stay
    // in front and in this order. The new dump and those of 3 and 4 January make three, which is
    // why 1 and 2 January go.
    const Entry entries[] = {
        {"pd7-crashme_20240101080000.dmp", Kind::File, false},
        {"pd7-crashme_20240102080000.dmp", Kind::File, false},
        {"pd7-crashme_20240103080000.dmp", Kind::File, true},
        {"pd7-crashme_20240104080000.dmp", Kind::File, true},
        {"pd7-crashme_2024010108000.dmp", Kind::File, true},   // a digit short
        {"pd7-crashme_202401010800001.dmp", Kind::File, true}, // a digit over
        {"pd7-crashme_2024010108000x.dmp", Kind::File, true},
        {"pd7-crashme_20240101080000.dmp.txt", Kind::File, true},
        {"pd7-crashme_20240101080000.DMP", Kind::File, true},
        {"xpd7-crashme_20240101080000.dmp", Kind::File, true},
        {"holvena-pd7_20240101080000.dmp", Kind::File, true}, // another program's
        {"pd7-crashme-20240101080000.dmp", Kind::File, true},
        {"pd7-crashme_20230101080000.dmp", Kind::Folder, true},
        {"pd7-crashme_20220101080000.dmp", Kind::Link, true},
        {"notes.txt", Kind::File, true},
    };
    const fs::path folder = m_dir.Path() / "dumps";
    fs::create_directory(folder);
    const fs::path target = m_dir.Path() / "target.dmp";
    { std::ofstream(target) << "the target of a link"; }
    std::vector<std::string> planted;
    for (const Entry& e : entries) {
        const fs::path path = folder / e.name;
        if (e.kind == Kind::Folder) fs::create_directory(path);
        else if (e.kind == Kind::Link) fs::create_symlink(target, path);
        else std::ofstream(path) << e.name;
        planted.push_back(e.name);
    }
    // Modification times that say the opposite of the names: the names count.
    for (int i = 0; i < 4; ++i)
        fs::last_write_time(folder / entries[i].name, fs::file_time_type::clock::now() - std::chrono::hours(10 * i));

    const CrashRun run = RunCrashMe(kCrashMe, "null-dereference", folder.string(), m_dir.Path());
    ASSERT_TRUE(run.end.finished && run.end.signalled) << run.end.errorText;
    // symlink_status asks about the entry itself; exists() on the path would follow the link and
    // report on its target.
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(folder / e.name)), e.stays) << e.name;
    // Clearing up must not have reached through the link.
    EXPECT_TRUE(fs::exists(target));
    const auto written = NewDumps(folder, planted);
    ASSERT_EQ(written.size(), 1u);
    ExpectDumpName(written[0], "pd7-crashme", run);
    ExpectPrivateRegularFile(written[0]);

    // The dump just written stays even when three others carry later times
    // (a clock that was wrong): it and the two latest of them are kept.
    fs::remove(written[0]);
    // Sorted by name alone, the new dump would come fourth behind these three and be deleted at
    // once.
    const char* future[] = {"pd7-crashme_20990101000000.dmp", "pd7-crashme_20990102000000.dmp",
                            "pd7-crashme_20990103000000.dmp"};
    for (const char* name : future) {
        std::ofstream(folder / name) << name;
        // Added to the planted names so that NewDumps still returns just the dump of the coming
        // run.
        planted.push_back(name);
    }
    const CrashRun again = RunCrashMe(kCrashMe, "abort", folder.string(), m_dir.Path());
    ASSERT_TRUE(again.end.finished && again.end.signalled) << again.end.errorText;
    const auto second = NewDumps(folder, planted);
    ASSERT_EQ(second.size(), 1u);
    ExpectDumpName(second[0], "pd7-crashme", again);
    // Six candidates are left: two from 2024, three from 2099 and the new one. The new one takes
    // one of the three places and 2 and 3 January 2099 the others, so 1 January 2099 and both from
    // 2024 go.
    EXPECT_FALSE(fs::exists(folder / future[0]));
    EXPECT_TRUE(fs::exists(folder / future[1]));
    EXPECT_TRUE(fs::exists(folder / future[2]));
    EXPECT_FALSE(fs::exists(folder / entries[2].name));
    EXPECT_FALSE(fs::exists(folder / entries[3].name));
}

// A link planted where the dump will go is replaced, not followed.
TEST_F(CrashTest, PlantedSymlinkIsNotFollowed)
{
    const fs::path folder = m_dir.Path() / "dumps";
    const fs::path victim = m_dir.Path() / "victim.txt";
    fs::create_directory(folder);
    { std::ofstream(victim) << "keep me"; }
    // The second of the crash is not known beforehand, so links are laid for 22 names, from one
    // second ago to 20 seconds ahead.
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 1; t <= now + 20; ++t)
        fs::create_symlink(victim, folder / ("pd7-crashme_" + LocalStamp(t) + ".dmp"));

    const CrashRun run = RunCrashMe(kCrashMe, "null-dereference", folder.string(), m_dir.Path());
    ASSERT_TRUE(run.end.finished);
    // A later crash would use a name without a link, and the test would prove nothing.
    ASSERT_LE(run.after, now + 20);
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    // Writing through the link would have replaced this text.
    EXPECT_EQ(text, "keep me");
    int regular = 0;
    // is_regular_file follows links, so each remaining link to the victim would count without the
    // is_symlink test.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink()) {
            ++regular;
            ExpectPrivateRegularFile(entry.path());
            ExpectDumpName(entry.path(), "pd7-crashme", run);
        }
    // Exactly one link has given way to a real file.
    EXPECT_EQ(regular, 1);
}

} // namespace
