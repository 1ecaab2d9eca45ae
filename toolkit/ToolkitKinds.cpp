/*
 * Ties the XML names used in markup and skin tables to the C++ classes that implement them. It has
 * to run before markup or skin tables are loaded, because unregistered tags become plain windows
 * and unregistered skin kinds are skipped.
 */
#include "toolkit/ToolkitKinds.h"

#include "toolkit/SApplication.h"
#include "toolkit/controls/SButton.h"
#include "toolkit/controls/SCheckBox.h"
#include "toolkit/controls/SEdit.h"
#include "toolkit/controls/SHotKeyCtrl.h"
#include "toolkit/controls/SProgress.h"
#include "toolkit/controls/SScrollView.h"
#include "toolkit/controls/SSliderBar.h"
#include "toolkit/controls/STabCtrl.h"
#include "toolkit/skins/SSkinObj.h"

namespace pd7 {
namespace {
// One function per class, with the return type the creator maps expect.
template <class T> std::unique_ptr<SWindow> MakeWindow() { return std::make_unique<T>(); }
template <class T> std::unique_ptr<SSkinObj> MakeSkin() { return std::make_unique<T>(); }
} // namespace

void RegisterToolkitKinds(SApplication& app)
{
    // The first four tags all create an SWindow. What differs is the class chain and the defaults
    // found under the tag.
    app.RegisterWindowClass("window", "", MakeWindow<SWindow>);
    app.RegisterWindowClass("root", "window", MakeWindow<SWindow>);
    app.RegisterWindowClass("text", "window", MakeWindow<SWindow>);
    app.RegisterWindowClass("caption", "window", MakeWindow<SWindow>);
    app.RegisterWindowClass("button", "window", MakeWindow<SButton>);
    app.RegisterWindowClass("imgbtn", "button", MakeWindow<SImageButton>);
    app.RegisterWindowClass("check", "button", MakeWindow<SCheckBox>);
    app.RegisterWindowClass("tabctrl", "window", MakeWindow<STabCtrl>);
    app.RegisterWindowClass("page", "window", MakeWindow<STabPage>);
    app.RegisterWindowClass("scrollview", "window", MakeWindow<SScrollView>);
    app.RegisterWindowClass("progress", "window", MakeWindow<SProgress>);
    // The base sets the class chain, here sliderbar, progress, window.
    app.RegisterWindowClass("sliderbar", "progress", MakeWindow<SSliderBar>);
    app.RegisterWindowClass("hotkey", "window", MakeWindow<SHotKeyCtrl>);
    app.RegisterWindowClass("edit", "window", MakeWindow<SEdit>);

    // For skins an empty base marks the root kind, as it does for "window".
    app.RegisterSkinClass("imglist", "", MakeSkin<SSkinImgList>);
    app.RegisterSkinClass("imgframe", "imglist", MakeSkin<SSkinImgFrame>);
    app.RegisterSkinClass("scrollbar", "imglist", MakeSkin<SSkinScrollbar>);
}

} // namespace pd7
