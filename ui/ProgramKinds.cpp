#include "ui/ProgramKinds.h"

#include "toolkit/SApplication.h"
#include "ui/ScrollbarSkins.h"

namespace pd7 {

void RegisterProgramKinds(SApplication& app)
{
    app.RegisterSkinClass("vscrollbar", "scrollbar", [] { return std::make_unique<SSkinVScrollbar>(); });
    app.RegisterSkinClass("newScrollbar", "scrollbar", [] { return std::make_unique<SSkinNewScrollbar>(); });
}

} // namespace pd7
