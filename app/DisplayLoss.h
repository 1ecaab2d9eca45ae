#pragma once
// The end of the X connection as an ordinary end of the program.
//
// When the X server goes away (an X session ends, or the Wayland compositor
// that ran XWayland does), Qt reports the broken connection and calls
// exit(1) from inside its event dispatch: the window, the loop and
// everything on the stack below it can no longer be taken down in order.
// What must outlive the program is kept (the settings written out, the
// instance lock let go), and it ends with status 0 without running the
// destructors of objects that stand half-used under the dispatch.
#include <functional>

namespace pd7 {

// Installs the handler once; keep runs on the main thread when the program
// ends because the X connection broke, before it ends with status 0. Call it
// after the application object exists, so that the handler runs before any
// static of the program is destroyed.
void EndOrdinarilyWhenTheDisplayGoes(std::function<void()> keep);

} // namespace pd7
