/*
 * Lets the user edit a hotkey that is packed into one 32-bit number, the key in the low 16 bits
 * and the modifiers above them. The number is unpacked into the control at the start and packed
 * again only on OK.
 */
#include "ui/SInputHotKeyDlg.h"

#include "toolkit/controls/SHotKeyCtrl.h"

namespace pd7 {

SInputHotKeyDlg::SInputHotKeyDlg(std::int32_t initial) : SHostDialog("LAYOUT:XML_HOTKEYDLG"), m_hotKey(initial) {}

void SInputHotKeyDlg::OnInitDialog()
{
    if (auto* input = FindChildByName2<SHotKeyCtrl>("txt_hotkey_input")) {
        // Unsigned, so that the shift below fills with zeros even when the top bit is set. For
        // example, 0x00020041 splits into key 0x41 and modifiers 2.
        auto bits = static_cast<std::uint32_t>(m_hotKey);
        input->SetHotKey(static_cast<int>(bits & 0xFFFF), bits >> 16);
        SetFocus(input);
    }
}

bool SInputHotKeyDlg::OnFireEvent(EventArgs& args)
{
    if (args.code != EVT_CMD) return false;
    if (args.nameFrom == "btnOK") {
        if (auto* input = FindChildByName2<SHotKeyCtrl>("txt_hotkey_input"))
            m_hotKey = static_cast<std::int32_t>((input->GetModifiers() << 16) | static_cast<unsigned>(input->GetKey()));
        EndDialog(IDOK);
        return true;
    }
    if (args.nameFrom == "btnCancel" || args.nameFrom == "btn_close") {
        EndDialog(IDCANCEL);
        return true;
    }
    return SHostDialog::OnFireEvent(args);
}

} // namespace pd7
