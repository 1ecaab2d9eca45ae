/*
 * Remembers one folder path in a small file and picks the folder a sound chooser starts in.
 * RememberSoundFolder replaces the file with the path and a newline; SoundChooserFolder reads it
 * back on each call, so nothing is cached, and falls through to the music folder and then home.
 */
#include "ui/SoundFolderMemory.h"

#include "platform/DebugOutput.h"
#include "platform/ProgramFolders.h"
#include "settings/AtomicFile.h"

#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pd7 {
namespace {

std::string MemoryFile()
{
    const std::string folder = StateFolderPath();
    return folder.empty() ? std::string() : folder + "/last-sound-folder";
}

// The error_code overload does not throw, so a path that cannot be examined simply counts as no
// folder.
bool IsFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

} // namespace

std::string SoundChooserFolder()
{
    if (const std::string file = MemoryFile(); !file.empty()) {
        std::ifstream in(file, std::ios::binary);
        std::string last((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Takes off just the one newline RememberSoundFolder appended, as a folder's own name may
        // end in one.
        if (!last.empty() && last.back() == '\n') last.pop_back();
        // A folder since removed or unmounted is passed over.
        if (!last.empty() && last.front() == '/' && IsFolder(last)) return last;
    }
    // The music folder is named even where it was never made.
    const std::string music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString();
    if (IsFolder(music)) return music;
    return QDir::homePath().toStdString();
}

void RememberSoundFolder(const std::string& folder)
{
    const std::string file = MemoryFile();
    if (file.empty() || folder.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    const std::string text = folder + "\n";
    if (!ReplaceFileAtomically(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
        DebugOutput("sound folder: cannot keep %s\n", file.c_str());
}

} // namespace pd7
