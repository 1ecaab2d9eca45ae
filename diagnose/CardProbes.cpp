// The sound card: the ids the program looks for, the nodes that match, the
// udev rule that gives the user access, and whether a running program has
// the card open.
#include "HidDevice/Device/HidBase/HidrawNodes.h"
#include "platform/ProgramFolders.h"
#include "diagnose/Probes.h"
#include "settings/DeviceIdFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {
namespace {

constexpr const char* kRuleName = "70-holvena-pd7.rules";
// A copy in /etc replaces the packaged file of the same name.
constexpr std::array<const char*, 2> kRuleFolders = {"/etc/udev/rules.d", "/usr/lib/udev/rules.d"};
constexpr const char* kAccessAdvice =
    "install the udev rule (README: Access to the card), run sudo udevadm control --reload and plug the card in again";

// Masks each id to 16 bits and pads it to four lower-case hex digits, so 0x12 and 0xABCD give
// "0012:abcd". ProbeRule compares this text with the ids in the rule file, so a change of format
// here changes what matches there.
std::string HexId(int vendor, int product)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor & 0xFFFF, product & 0xFFFF);
    return text;
}

// Builds the mode as ls shows it: the type letter, then nine flags, with 0400 shifted right from
// the owner's read bit to the others' execute bit. A character device with mode 0660 gives
// "crw-rw----".
std::string ModeText(mode_t mode)
{
    std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : "-";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    return text;
}

// The text after KEY{attribute}==" up to the closing quote, on one rule line.
std::optional<std::string> MatchValue(const std::string& line, const std::string& key)
{
    // The "==" is part of the search text, so an assignment with a single "=" or a "!=" test of
    // the same key is not taken for a match.
    const std::string start = key + "==\"";
    auto at = line.find(start);
    if (at == std::string::npos) return std::nullopt;
    at += start.size();
    auto end = line.find('"', at);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(at, end - at);
}

// Adds one entry for each matching node, or a single problem if there is none. A null list means
// the search itself failed, which is reported apart from an empty one.
void ProbeNodes(DiagnosticReport& report, int vendor, int product)
{
    const auto nodes = FindHidrawNodes(vendor, product);
    if (!nodes) {
        report.AddProblem("card node", "unknown (udev is not available)", "check that /sys and /run/udev are there");
        return;
    }
    int found = 0;
    for (const std::string& node : *nodes) {
        ++found;
        std::string value = node;
        struct stat st{};
        // If stat fails, the entry keeps the bare path and the open below still decides the
        // result.
        if (::stat(node.c_str(), &st) == 0)
            value += " (" + ModeText(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + ")";
        // Opened and closed again at once: nothing is sent to the card.
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            ::close(fd);
            report.Add("card node", value + ", this user can open it: yes");
        } else if (errno == EACCES || errno == EPERM) {
            // Only a refusal for lack of rights leads to the udev rule advice; any other error,
            // such as a node that has just gone, leads to plugging in again.
            report.AddProblem("card node", value + ", this user can open it: no (" + std::strerror(errno) + ")", kAccessAdvice);
        } else {
            report.AddProblem("card node", value + ", this user can open it: no (" + std::strerror(errno) + ")",
                              "plug the card in again");
        }
    }
    if (found == 0)
        report.AddProblem("card node", "none with these ids",
                          "plug the card in; if it is in, compare its ids (lsusb) with data.dat");
}

// The first rule file that opens decides the result, so the order of kRuleFolders matters: /etc
// has to come before /usr/lib.
void ProbeRule(DiagnosticReport& report, int vendor, int product)
{
    const std::string wanted = HexId(vendor, product);
    for (const char* folder : kRuleFolders) {
        const std::string path = std::string(folder) + "/" + kRuleName;
        std::ifstream file(path);
        if (!file) continue;
        std::string line;
        std::string named;
        while (std::getline(file, line)) {
            auto first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') continue;
            auto vendorText = MatchValue(line, "ATTRS{idVendor}");
            auto productText = MatchValue(line, "ATTRS{idProduct}");
            // Both ids must stand on the same line; a line with only one of them is passed over.
            if (!vendorText || !productText) continue;
            const std::string ids = *vendorText + ":" + *productText;
            // This is a comparison of text: ids in capitals or without leading zeros do not equal
            // the wanted ones.
            if (ids == wanted) {
                report.Add("udev rule", path + " (names " + ids + ")");
                return;
            }
            named += (named.empty() ? "" : ", ") + ids;
        }
        report.AddProblem("udev rule", path + " (names " + (named.empty() ? std::string("no ids") : named) + ", not " + wanted + ")",
                          "put " + wanted + " in it as in data.dat (README: Access to the card), reload the rules and plug the card in again");
        // Stops even though the ids differ, because a file in /etc hides the packaged one.
        return;
    }
    report.AddProblem("udev rule", "not installed", kAccessAdvice);
}

} // namespace

void ProbeCard(DiagnosticReport& report, const RunningProgram& running)
{
    const std::string programFolder = ProgramFolder();
    const DeviceIds ids = ReadDeviceIds(programFolder);
    const std::string idFile = programFolder + "/" + kDeviceIdFileName;
    struct stat st{};
    // An empty program folder is ruled out first, since idFile would then point into the root
    // directory.
    const bool fromFile = !programFolder.empty() && ::stat(idFile.c_str(), &st) == 0;
    report.Add("card ids", HexId(ids.vendorId, ids.productId) + (fromFile ? " (from " + idFile + ")" : std::string(" (built-in defaults)")));
    ProbeNodes(report, ids.vendorId, ids.productId);
    ProbeRule(report, ids.vendorId, ids.productId);
    // Only a program that runs but stays silent is a problem; cardOpen is read only after an
    // answer.
    switch (running.state) {
    case RunningProgram::State::Answered: report.Add("card open in the running program", running.cardOpen ? "yes" : "no"); break;
    case RunningProgram::State::Silent: report.AddProblem("card open in the running program", "unknown (the program did not answer)", "restart the program"); break;
    case RunningProgram::State::None: report.Add("card open in the running program", "unknown (no program runs)"); break;
    }
}

} // namespace pd7
