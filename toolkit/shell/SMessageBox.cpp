#include "toolkit/shell/SMessageBox.h"

#include "platform/DebugOutput.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/STabCtrl.h"
#include "toolkit/host/SHostDialog.h"

#include <pugixml.hpp>
#include <vector>

namespace pd7 {
namespace {

struct ButtonSpec {
    int id;
    const char* key;
};

std::vector<ButtonSpec> ButtonsFor(unsigned type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "ok"}, {IDCANCEL, "cancel"}};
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
    MessageBoxDialog(std::string_view text, std::string_view caption, unsigned type)
        : SHostDialog(""), m_text(text), m_caption(caption), m_buttons(ButtonsFor(type))
    {
    }

protected:
    void OnInitDialog() override
    {
        SApplication* app = SApplication::Get();
        if (SWindow* title = FindChildByName("msgtitle")) title->SetWindowText(m_caption);
        if (SWindow* text = FindChildByName("msgtext")) text->SetWindowText(m_text);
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

private:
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
    MessageBoxDialog box(text, caption, type);
    if (!box.CreateHostFromXml(app->MessageBoxTemplate()->child("SOUI"), owner)) return -1;
    return box.DoModal(owner);
}

} // namespace pd7
