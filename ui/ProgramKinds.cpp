/*
 * Makes the program's window and skin classes known to the toolkit by name. Each call passes the
 * kind's own name, the name of the kind it builds on, and a factory that returns a new object
 * owned by the caller.
 */
#include "ui/ProgramKinds.h"

#include "toolkit/SApplication.h"
#include "ui/CPd7Button.h"
#include "ui/KvCheckButton.h"
#include "ui/KvProgress.h"
#include "ui/KvSlider.h"
#include "ui/KvVuGroup.h"
#include "ui/KvVumeter.h"
#include "ui/ScrollbarSkins.h"

namespace pd7 {
namespace {
// Gives every window class a factory of the same signature, returning it as an SWindow.
template <class T> std::unique_ptr<SWindow> MakeWindow() { return std::make_unique<T>(); }
} // namespace

void RegisterProgramKinds(SApplication& app)
{
    app.RegisterWindowClass("kvprogress", "progress", MakeWindow<KvProgress>);
    // Builds on kvprogress, which the line above has just registered.
    app.RegisterWindowClass("kvvumeter", "kvprogress", MakeWindow<KvVumeter>);
    app.RegisterWindowClass("kvvugroup", "window", MakeWindow<KvVuGroup>);
    app.RegisterWindowClass("kvslider", "sliderbar", MakeWindow<KvSlider>);
    app.RegisterWindowClass("kvcheckbtn", "check", MakeWindow<KvCheckButton>);
    app.RegisterWindowClass("pd7button", "imgbtn", MakeWindow<CPd7Button>);
    app.RegisterSkinClass("vscrollbar", "scrollbar", [] { return std::make_unique<SSkinVScrollbar>(); });
    app.RegisterSkinClass("newScrollbar", "scrollbar", [] { return std::make_unique<SSkinNewScrollbar>(); });
}

} // namespace pd7
