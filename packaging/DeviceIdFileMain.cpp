// pd7-deviceids-file: writes the "data.dat" that is installed beside the
// program, with the settings engine the program reads it with, so that the
// file is in the program's own format (UTF-16LE with the byte-order mark,
// CR LF line ends, section "Config", keys "vid" and "pid" in decimal).
//
//   pd7-deviceids-file <output path> [<vendor id> <product id>]
//
// Without ids the card's defaults (settings/DeviceIds.h) are written.
#include "settings/AtomicFile.h"
#include "settings/DeviceIds.h"
#include "settings/ProfileDocument.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool ParseId(const char* text, int& value)
{
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || parsed < 0 || parsed > 0xFFFF) return false;
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace pd7;
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s <output path> [<vendor id> <product id>]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    int vid = kDefaultVendorId;
    int pid = kDefaultProductId;
    if (argc == 4 && (!ParseId(argv[2], vid) || !ParseId(argv[3], pid))) {
        std::fprintf(stderr, "%s: ids must be numbers from 0 to 0xFFFF\n", argv[0]);
        return 2;
    }

    ProfileDocument document;
    document.WriteInt("Config", "vid", vid);
    document.WriteInt("Config", "pid", pid);
    const FileBytes bytes = document.Serialize();
    if (!ReplaceFileAtomically(path, bytes)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
        return 1;
    }

    // Read it back the way the program does.
    const FileReadResult back = ReadWholeFile(path);
    if (back.status != FileReadStatus::Ok) {
        std::fprintf(stderr, "%s: cannot read back %s\n", argv[0], path.c_str());
        return 1;
    }
    const ProfileDocument reread = ProfileDocument::Parse(back.bytes);
    if (reread.GetInt("Config", "vid", -1) != vid || reread.GetInt("Config", "pid", -1) != pid) {
        std::fprintf(stderr, "%s: %s does not read back as vid %d, pid %d\n", argv[0], path.c_str(), vid, pid);
        return 1;
    }
    return 0;
}
