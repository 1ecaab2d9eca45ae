#pragma once
// Turns X events that the toolkit does not see as widget input into
// messages: the activation request of a second program start, and (through
// handlers others install) grabbed key presses.
#include <cstdint>
#include <functional>
#include <vector>

namespace pd7 {

class NativeEventFilter {
public:
    // handler(eventPointer) returns true when it consumed the xcb event.
    using Handler = std::function<bool(void* xcbGenericEvent)>;

    static void Install();
    static void AddHandler(Handler handler);
    static void ClearHandlers();
};

} // namespace pd7
