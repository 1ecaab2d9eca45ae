// The program's entry point.
#include "app/CAppContext.h"
#include "app/CrashDump.h"

#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    using namespace pd7;
    CAppContext& app = App();
    InstallCrashHandler(app.m_dataFolder.c_str());

    if (!app.m_singleInstance.Create()) {
        CSingleInstance::ActivateExisting(CAppContext::kHostClassName, CAppContext::kMainTitle);
        return 0;
    }

    // The option is a plain, case-sensitive substring of the arguments.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
    bool startHidden = commandLine.find("-hide") != std::string::npos;

    if (!app.Init(argc, argv)) {
        app.m_singleInstance.Release();
        app.Shutdown();
        return -1;
    }
    app.RunMainWindow(startHidden);
    app.m_singleInstance.Release();
    app.Shutdown();
    return 0;
}
