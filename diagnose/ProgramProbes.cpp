// The program itself, its data folder and its settings file.
#include "platform/ProgramFolders.h"
#include "diagnose/Probes.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder itself, or (when it is not there yet) the nearest folder above
// it in which the program would create it. blocker: a path on the way that
// is there but is no folder, so that nothing below it can be made.
std::string ExistingFolderAtOrAbove(std::string path, std::string& blocker)
{
    struct stat st{};
    while (!path.empty() && !IsFolder(path)) {
        if (::stat(path.c_str(), &st) == 0 || errno == ENOTDIR) blocker = path;
        auto slash = path.rfind('/');
        if (slash == std::string::npos) return {};
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return path;
}

void ProbeWritable(DiagnosticReport& report, const std::string& folder)
{
    const char* name = "data folder writable";
    const bool exists = IsFolder(folder);
    struct stat st{};
    if (!exists && ::stat(folder.c_str(), &st) == 0) {
        report.AddProblem(name, "no (the path is not a folder)", "remove what is there or set XDG_DATA_HOME to another folder");
        return;
    }
    std::string blocker;
    const std::string target = exists ? folder : ExistingFolderAtOrAbove(folder, blocker);
    if (!blocker.empty()) {
        report.AddProblem(name, "no (" + blocker + " is not a folder)",
                          "settings are not saved; remove it or set XDG_DATA_HOME to another folder");
        return;
    }
    if (target.empty()) {
        report.AddProblem(name, "no (no folder above it exists)", "set XDG_DATA_HOME to a folder of yours");
        return;
    }
    // access() also says EROFS on a read-only file system, for root as well.
    if (::access(target.c_str(), W_OK | X_OK) != 0) {
        const std::string why = std::strerror(errno);
        report.AddProblem(name, std::string("no (") + (exists ? "" : target + ": ") + why + ")",
                          "settings are not saved; make the folder writable or set XDG_DATA_HOME to one that is");
        return;
    }
    if (!exists) {
        report.Add(name, "yes (not there yet; the first start creates it)");
        return;
    }
    report.Add(name, "yes");
}

} // namespace

void ProbeProgram(DiagnosticReport& report)
{
    report.Add("version", PD7_VERSION);
    report.Add("build type", PD7_BUILD_TYPE);
    const std::string folder = ProgramFolder();
    report.Add("program folder", folder.empty() ? std::string("unknown") : folder);
}

void ProbeDataFolder(DiagnosticReport& report, CMoodConfigSettings& settings)
{
    const std::string folder = DataFolderPath();
    if (folder.empty()) {
        report.AddProblem("data folder", "none (no home folder)", "set HOME or XDG_DATA_HOME; settings are not kept");
        settings.InspectConfig({});
    } else {
        report.Add("data folder", folder);
        ProbeWritable(report, folder);
    }
    SettingsSource source = folder.empty() ? SettingsSource::MemoryOnly : settings.InspectConfig(folder);
    // A file that cannot even be looked up (a path through a file) is not
    // there, whatever reading it said.
    struct stat st{};
    if (source == SettingsSource::UnreadableFile && ::stat(settings.IniPath().c_str(), &st) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        source = SettingsSource::FirstRun;
    switch (source) {
    case SettingsSource::File:
        report.Add("settings file", "present");
        report.Add("settings readable", "yes");
        break;
    case SettingsSource::FirstRun:
    case SettingsSource::MemoryOnly:
        report.Add("settings file", "missing (the defaults are used; the first start writes them)");
        report.Add("settings readable", "no file");
        break;
    case SettingsSource::UnreadableFile:
        report.Add("settings file", "present");
        report.AddProblem("settings readable", "no (cannot be read)",
                          "the defaults are used and the file is left alone; fix its owner or permissions");
        break;
    }
    report.Add("hotkeys configured", std::to_string(settings.HotKeys().size()));
}

} // namespace pd7
