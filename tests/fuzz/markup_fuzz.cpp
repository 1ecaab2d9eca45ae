// Any text as window markup, through the toolkit's factory, as the panel
// hands it the markup of its items: elements of every kind the program
// registers, attributes, style classes, text; then a layout pass.
#include "app/CAppContext.h"
#include "tests/fuzz/FuzzCheck.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/SWindow.h"

#include <cstdlib>
#include <string_view>

using namespace pd7;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // No display: Qt draws offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    if (!App().InitUi(qtArgc, qtArgv)) {
        std::fprintf(stderr, "the toolkit did not start\n");
        std::abort();
    }
    // The windowing library goes before static destruction, as in the program.
    std::atexit([] { App().Shutdown(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view markup(reinterpret_cast<const char*>(data), size);
    auto window = SApplication::Get()->CreateWindowFromMarkup(markup);
    if (!window) return 0;
    window->Move(Rect{0, 0, 357, 500});
    window->UpdateChildrenLayout();
    (void)window->GetDesiredSize();
    return 0;
}
