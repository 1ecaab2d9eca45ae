#include "ui/ProgramKinds.h"

#include "toolkit/SApplication.h"
#include "ui/CPd7Button.h"
#include "ui/KvSlider.h"
#include "ui/ScrollbarSkins.h"

namespace pd7 {
namespace {
template <class T> std::unique_ptr<SWindow> MakeWindow() { return std::make_unique<T>(); }
} // namespace

void RegisterProgramKinds(SApplication& app)
{
    app.RegisterWindowClass("kvslider", "sliderbar", MakeWindow<KvSlider>);
    app.RegisterWindowClass("pd7button", "imgbtn", MakeWindow<CPd7Button>);
    app.RegisterSkinClass("vscrollbar", "scrollbar", [] { return std::make_unique<SSkinVScrollbar>(); });
    app.RegisterSkinClass("newScrollbar", "scrollbar", [] { return std::make_unique<SSkinNewScrollbar>(); });
}

} // namespace pd7
