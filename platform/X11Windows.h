#pragma once
// Finding a top-level X window by class and title (hidden ones too) and
// asking it to come up.
#include <cstdint>
#include <string>

namespace pd7 {

// The client message a host window takes as "show yourself".
constexpr const char* kActivateAtomName = "_HOLVENA_PD7_ACTIVATE";

// Walks the window tree of the default display; true when a window of that
// WM_CLASS class and WM_NAME title was found and sent the request.
bool RequestActivation(const std::string& windowClass, const std::string& title);

} // namespace pd7
