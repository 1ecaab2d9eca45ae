#pragma once
// The program's UI in a test program: started the way the program starts it
// (App().InitUi, on the platform the test command chooses, offscreen or the
// test X server), once per test program, and shut down after the last test,
// before static destruction, as the program does before its entry point
// returns. Also where tests leave pictures for a person to look at.
#include "app/CAppContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace pd7::test {

class ShutdownAppUiAtEnd : public testing::Environment {
public:
    void TearDown() override { App().Shutdown(); }
};
// One registration per test program, whichever files include this.
inline const auto* const kShutdownAppUi = testing::AddGlobalTestEnvironment(new ShutdownAppUiAtEnd);

// Starts the UI under the given program name; true when it runs (at once
// when an earlier suite started it).
inline bool StartAppUi(const char* programName)
{
    static std::string name = programName;
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    static const bool started = App().InitUi(argc, argv);
    return started;
}

// Runs the event loop (queued messages, timers, the X server's events) until
// cond holds or timeoutMs pass; true when it held.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A file in the artefacts folder ($PD7_ARTIFACTS, else the build's own).
inline std::string ArtifactPath(const std::string& file)
{
    const char* dir = std::getenv("PD7_ARTIFACTS");
    const std::string folder = dir && *dir ? dir : std::string(PD7_BINARY_DIR) + "/artifacts";
    std::filesystem::create_directories(folder);
    return folder + "/" + file;
}

} // namespace pd7::test
