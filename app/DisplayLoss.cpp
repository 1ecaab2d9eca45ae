#include "app/DisplayLoss.h"

#include "platform/DebugOutput.h"
#include "toolkit/SApplication.h"

#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace pd7 {
namespace {

std::function<void()>& Keep()
{
    static std::function<void()> keep;
    return keep;
}

// Handlers registered with on_exit run in reverse order of registration,
// interleaved with the destructors of statics: registered after the
// application object was made, this one runs before that object's end.
void OnExit(int status, void*)
{
    if (status == 0 || !SApplication::DisplayLost()) return;
    DebugOutput("holvena-pd7: the X display went away; the program ends.\n");
    if (Keep()) Keep()();
    _exit(0);
}

} // namespace

void EndOrdinarilyWhenTheDisplayGoes(std::function<void()> keep)
{
    const bool first = !Keep();
    Keep() = std::move(keep);
    if (first) on_exit(&OnExit, nullptr);
}

} // namespace pd7
