#pragma once
// The message box, built from the message box template layout: caption,
// text, and one, two or three buttons with translated texts.
#include "toolkit/host/SMessageLoop.h"

#include <string_view>

namespace pd7 {

enum MessageBoxType : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONINFORMATION = 0x40,
};

// Runs modally over owner (0 for none); returns the chosen button's id
// (IDOK, IDCANCEL, ...), or -1 when no box could be made.
int SMessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned type);

} // namespace pd7
