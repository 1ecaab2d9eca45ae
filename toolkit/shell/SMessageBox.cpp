#include "toolkit/shell/SMessageBox.h"

#include "platform/DebugOutput.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/SScrollView.h"
#include "toolkit/controls/STabCtrl.h"
#include "toolkit/host/SHostDialog.h"
#include "toolkit/host/WorkArea.h"
#include "toolkit/render/SRenderTarget.h"

#include <pugixml.hpp>
#include <algorithm>
#include <string>
#include <vector>

namespace pd7 {
namespace {

struct ButtonSpec {
    int id;
    const char* key;
};

// Left to right. A question has "取消" left of "确定", as the program's
// dialogs (rename, hotkey) have; Enter and Space still mean "确定".
std::vector<ButtonSpec> ButtonsFor(unsigned type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDCANCEL, "cancel"}, {IDOK, "ok"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "abort"}, {IDRETRY, "retry"}, {IDIGNORE, "ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "yes"}, {IDNO, "no"}, {IDCANCEL, "cancel"}};
    case MB_YESNO: return {{IDYES, "yes"}, {IDNO, "no"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "retry"}, {IDCANCEL, "cancel"}};
    default: return {{IDOK, "ok"}};
    }
}

// Texts of the buttons when the translation has none.
const char* DefaultText(const char* key)
{
    std::string_view k = key;
    if (k == "ok") return "确定";
    if (k == "cancel") return "取消";
    if (k == "abort") return "中止";
    if (k == "retry") return "重试";
    if (k == "yes") return "是";
    if (k == "no") return "否";
    return "忽略";
}

class MessageBoxDialog : public SHostDialog {
public:
    MessageBoxDialog(HWND owner, std::string_view text, std::string_view caption, unsigned type)
        : SHostDialog(""), m_owner(owner), m_text(text), m_caption(caption), m_buttons(ButtonsFor(type))
    {
        // The default button: the one that says yes, else the only one.
        m_default = m_buttons.front().id;
        for (const ButtonSpec& button : m_buttons)
            if (button.id == IDOK || button.id == IDYES) m_default = button.id;
    }

protected:
    void OnInitDialog() override
    {
        SApplication* app = SApplication::Get();
        SetTitle(m_caption);
        if (SWindow* title = FindChildByName("msgtitle")) title->SetWindowText(m_caption);
        if (SWindow* text = FindChildByName("msgtext")) text->SetWindowText(m_text);
        FitText();
        if (auto* pages = FindChildByName2<STabCtrl>("btnSwitch")) {
            pages->SetCurSel(static_cast<int>(m_buttons.size()) - 1);
            SWindow* page = pages->Children()[static_cast<std::size_t>(pages->GetCurSel())].get();
            const char* names[] = {"button1st", "button2nd", "button3rd"};
            for (std::size_t i = 0; i < m_buttons.size(); ++i) {
                SWindow* button = page->FindChildByName(names[i]);
                if (!button) continue;
                std::string label = app->Translate("messagebox", m_buttons[i].key);
                button->SetWindowText(label == m_buttons[i].key ? DefaultText(m_buttons[i].key) : label);
                int result = m_buttons[i].id;
                button->Subscribe(EVT_CMD, [this, result](EventArgs&) {
                    EndDialog(result);
                    return true;
                });
            }
        }
    }

    bool IsAlert() const override { return true; }

    bool ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        // As on every desktop: Enter and Space press the default button,
        // Escape is the close button.
        if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE)) {
            EndDialog(m_default);
            return true;
        }
        if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
            OnClose();
            return true;
        }
        return SHostDialog::ProcessWindowMessage(msg, wParam, lParam, result);
    }

private:
    // The box grows with its text up to two thirds of the work area's
    // height; a longer text scrolls, so no line is ever cut off unseen.
    void FitText()
    {
        auto* scroll = FindChildByName2<SScrollView>("msgscroll");
        SWindow* text = FindChildByName("msgtext");
        if (!scroll || !text || !Root()) return;
        const Rect area = scroll->GetWindowRect();
        const Rect textRect = text->GetWindowRect();
        // Room for the scroll bar beside the text.
        const int width = std::max(1, textRect.Width() - kScrollBarRoom);
        const int textHeight = SRenderTarget::MeasureText(m_text, text->GetFont(), width).cy + kTextPadding;
        const Rect box = Root()->GetWindowRect();
        // The screen it will show on: its owner's (it opens centred over
        // it), else the one with the pointer.
        SHostWnd* owner = m_owner ? SApplication::Get()->MessageLoop().FromHandle(m_owner) : nullptr;
        const Rect over = owner && owner->IsVisible() ? owner->ScreenRect() : Rect{};
        const Point centre = owner && owner->IsVisible() ? Point{over.left + over.Width() / 2, over.top + over.Height() / 2}
                                                         : CursorPos();
        const Rect work = WorkArea(centre);
        const int chrome = box.Height() - area.Height();
        const int tallest = std::max(box.Height(), work.Height() * 2 / 3);
        const int height = std::clamp(chrome + textHeight, box.Height(), tallest);
        if (height != box.Height()) SetWindowPos(0, 0, box.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // A short text stands in the middle of the area, a long one starts
        // at its top.
        const int shown = height - chrome;
        text->SetAttribute("pos", "16,0,-" + std::to_string(16 + kScrollBarRoom) + ",@" +
                                      std::to_string(std::max(textHeight, shown)));
        scroll->UpdateChildrenLayout();
        scroll->Invalidate();
    }

    static constexpr int kScrollBarRoom = 8;
    static constexpr int kTextPadding = 6;

    HWND m_owner = 0;
    int m_default = IDOK;
    std::string m_text;
    std::string m_caption;
    std::vector<ButtonSpec> m_buttons;
};

} // namespace

int SMessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned type)
{
    SApplication* app = SApplication::Get();
    if (!app || !app->MessageBoxTemplate()) {
        DebugOutput("message box: %.*s\n", static_cast<int>(text.size()), text.data());
        return -1;
    }
    MessageBoxDialog box(owner, text, caption, type);
    if (!box.CreateHostFromXml(app->MessageBoxTemplate()->child("SOUI"), owner)) return -1;
    return box.DoModal(owner);
}

} // namespace pd7
