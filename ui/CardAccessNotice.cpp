#include "ui/CardAccessNotice.h"

#include "toolkit/host/SHostWnd.h"
#include "toolkit/shell/SMessageBox.h"
#include "ui/CTipWnd.h"

#include <cstdio>

namespace pd7 {

namespace {
constexpr unsigned kTipDurationMs = 12000;
// Where the bubble's tail points: inside the window, above the mood pages,
// so that the bubble grows over the window rather than off the screen.
constexpr Point kTipAnchor{24, 260};
} // namespace

std::string CardAccessDeniedText(int vendorId, int productId)
{
    char ids[64];
    std::snprintf(ids, sizeof ids, "%04x:%04x", static_cast<unsigned>(vendorId) & 0xFFFFu,
                  static_cast<unsigned>(productId) & 0xFFFFu);
    char rule[160];
    std::snprintf(rule, sizeof rule, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\"",
                  static_cast<unsigned>(vendorId) & 0xFFFFu, static_cast<unsigned>(productId) & 0xFFFFu);
    return std::string("找到了声卡（") + ids + "），但没有权限打开它。请安装程序附带的 udev 规则 "
           "70-holvena-pd7.rules（" + rule + "），执行 sudo udevadm control --reload，"
           "然后重新插入声卡。详见 README 的“Access to the card (udev)”一节。";
}

void TellCardAccessDenied(SHostWnd& window, int vendorId, int productId)
{
    const std::string text = CardAccessDeniedText(vendorId, productId);
    if (window.IsVisible() && !window.IsIconic()) {
        const Point at = window.ClientToScreen(kTipAnchor);
        if (CTipWnd::ShowTip(at.x, at.y, text, kTipDurationMs) != 0) return;
    }
    SMessageBox(0, text, "提示", MB_OK);
}

} // namespace pd7
