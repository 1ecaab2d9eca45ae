#include "ui/CTipWnd.h"

#include "app/CAppContext.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/SMessageLoop.h"

#include <memory>

namespace pd7 {
namespace {

std::unique_ptr<CTipWnd>& Shown()
{
    static std::unique_ptr<CTipWnd> tip;
    return tip;
}

// A bubble whose time ran out: hidden at once, destroyed from the queue
// once its own timer tick has returned.
std::unique_ptr<CTipWnd>& Retired()
{
    static std::unique_ptr<CTipWnd> tip;
    return tip;
}

void DestroyRetired()
{
    if (auto& tip = Retired()) {
        tip->DestroyWindow();
        tip.reset();
    }
}

} // namespace

CTipWnd::CTipWnd(std::string layoutName) : SHostWnd(std::move(layoutName)) { MakeTipWindow(); }

CTipWnd::~CTipWnd() = default;

CTipWnd* CTipWnd::Current() { return Shown().get(); }

int CTipWnd::ShowTip(int x, int y, std::string_view text, unsigned durationMs)
{
    auto& tip = Shown();
    if (tip) {
        tip->KillTimer(kTimerClose);
        tip->ShowWindow(SW_HIDE);
    } else {
        auto made = std::make_unique<CTipWnd>(g_tooltipLayoutName);
        if (!made->CreateHost(0)) return 0;
        tip = std::move(made);
    }
    tip->m_anchorX = x;
    tip->m_anchorY = y;
    tip->m_anchorMode = 1;
    // Flagged before it is shown, so that showing maps it once, above the
    // other windows and without taking the focus.
    tip->SetTopMost(true);
    tip->ShowWindow(SW_SHOWNOACTIVATE);
    if (SWindow* label = tip->FindChildByName("txt_tip")) label->SetWindowText(text);
    // The bubble takes the size of its text; placing it for that size keeps
    // the tail on the anchor.
    tip->FitToContent();
    tip->SetTimer(kTimerClose, durationMs);
    return 1;
}

void CTipWnd::CloseTip()
{
    if (auto& tip = Shown()) {
        tip->KillTimer(kTimerClose);
        tip->DestroyWindow();
        tip.reset();
    }
    DestroyRetired();
}

bool CTipWnd::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (msg == WM_WINDOWPOSCHANGING) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (m_anchorMode == 1 && pos && !(pos->flags & SWP_NOSIZE)) {
            pos->x = m_anchorX;
            pos->y = m_anchorY - pos->cy;
            pos->flags &= ~SWP_NOMOVE;
        }
        result = 0;
        return true;
    }
    if (msg == WM_TIMER && wParam == kTimerClose) {
        KillTimer(kTimerClose);
        ShowWindow(SW_HIDE);
        if (Shown().get() == this) {
            DestroyRetired();
            Retired() = std::move(Shown());
            if (SApplication* app = SApplication::Get()) app->MessageLoop().PostTask(DestroyRetired);
        }
        result = 0;
        return true;
    }
    return SHostWnd::ProcessWindowMessage(msg, wParam, lParam, result);
}

} // namespace pd7
