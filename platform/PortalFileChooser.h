#pragma once
// The desktop's own file chooser, asked through the desktop portal
// (org.freedesktop.portal.FileChooser): GNOME's and KDE's dialogs in the
// user's language, and one that works from inside a sandbox.
#include <optional>
#include <string>
#include <vector>

namespace pd7 {

struct FileFilter {
    std::string name;                  // as the chooser lists it: "声音文件"
    std::vector<std::string> patterns; // shell globs: "*.wav"
};

// Qt's filter form, "声音文件 (*.wav *.mp3);;所有文件 (*)", as filters.
std::vector<FileFilter> ParseFileFilters(const std::string& qtFilter);

struct OpenFilesRequest {
    std::string parentWindow; // "x11:<window id in hex>", or empty
    std::string title;
    std::vector<FileFilter> filters; // the first one is chosen at the start
    std::string folder;              // where the chooser starts; may be empty
};

// The files the user chose (none when they cancelled), or nothing at all
// when no portal with a file chooser answered: the caller then shows a
// chooser of its own. Runs a local event loop until the desktop answers.
std::optional<std::vector<std::string>> OpenFilesThroughPortal(const OpenFilesRequest& request);

} // namespace pd7
