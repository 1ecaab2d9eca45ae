#pragma once
// The desktop's file chooser for opening files: the portal's (the
// desktop's own dialog) where there is one, Qt's otherwise.
#include "toolkit/host/SMessageLoop.h"

#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

// Runs modally over owner (0 for none) and returns the chosen files, none
// when the user cancelled. filter in Qt's form: "声音文件 (*.wav *.mp3)";
// the chooser starts in folder.
std::vector<std::string> OpenFilesDialog(HWND owner, std::string_view caption, std::string_view filter,
                                         const std::string& folder);

} // namespace pd7
