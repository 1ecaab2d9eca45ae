#include "ui/HotKeyNotice.h"

#include "platform/DebugOutput.h"
#include "toolkit/host/HotKeys.h"
#include "toolkit/host/SHostWnd.h"
#include "ui/CTipWnd.h"

namespace pd7 {
namespace {

constexpr unsigned kTipDurationMs = 15000;
// Where the bubble's tail points: inside the window, above the mood pages,
// as for the card's notice.
constexpr Point kTipAnchor{24, 260};

bool g_told = false;

} // namespace

std::string HotKeyFocusNoticeText()
{
    return "这个桌面没有为本程序接受全局热键：热键只在本程序窗口获得焦点时有效。"
           "要随时使用热键，请在桌面的快捷键设置中绑定命令 holvena-pd7 --play 编号，"
           "详见 README 的“Hotkeys on Wayland desktops”一节。";
}

void TellIfHotKeysNeedTheFocus(SHostWnd& window)
{
    if (g_told || !SomeHotKeyOnlyWhileFocused()) return;
    if (!window.IsVisible() || window.IsIconic()) return;
    const Point at = window.ClientToScreen(kTipAnchor);
    if (CTipWnd::ShowTip(at.x, at.y, HotKeyFocusNoticeText(), kTipDurationMs) == 0) return;
    g_told = true;
    DebugOutput("holvena-pd7: hotkeys act only while the window has the focus (README: Hotkeys on Wayland desktops)\n");
}

} // namespace pd7
