#pragma once
// Telling the user that the card is plugged in but this user may not open
// it: the commonest trouble with a USB device on Linux (the udev rule not
// installed, not reloaded, or naming other ids), which would otherwise look
// exactly like no card at all.
#include <string>

namespace pd7 {

class SHostWnd;

// The text, naming the ids in the four-digit lower-case hex form of the
// packaged udev rule.
std::string CardAccessDeniedText(int vendorId, int productId);

// In the tip bubble at the window when it is shown, in a message box
// ("提示") when it is hidden.
void TellCardAccessDenied(SHostWnd& window, int vendorId, int productId);

} // namespace pd7
