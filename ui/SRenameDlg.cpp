/*
 * Asks for a new name and accepts it only once CheckedSoundName has returned something. The button
 * and the Enter key both end in Confirm, which alone stores a name and closes with IDOK.
 * Cancelling leaves the initial name in place, so the caller has to look at the end code before
 * using Name().
 */
#include "ui/SRenameDlg.h"

#include "toolkit/controls/SEdit.h"
#include "toolkit/core/Messages.h"
#include "toolkit/shell/SMessageBox.h"
#include "usersounds/UserSoundStore.h"

namespace pd7 {

SRenameDlg::SRenameDlg(std::string name) : SHostDialog("LAYOUT:XML_INPUTDLG"), m_name(std::move(name)) {}

void SRenameDlg::OnInitDialog()
{
    if (auto* input = FindChildByName2<SEdit>("txt_input")) {
        input->SetWindowText(m_name);
        SetFocus(input);
    }
}

void SRenameDlg::Confirm()
{
    auto* input = FindChildByName2<SEdit>("txt_input");
    std::string name = CheckedSoundName(input ? input->GetWindowText() : std::string());
    // An empty result means the name was refused. Returning without EndDialog keeps the dialog
    // open, and m_name is still the old one.
    if (name.empty()) {
        SMessageBox(Handle(), UserSoundErrorText(UserSoundError::BadName, {}), kCaption, MB_OK);
        return;
    }
    m_name = std::move(name);
    EndDialog(IDOK);
}

bool SRenameDlg::OnFireEvent(EventArgs& args)
{
    if (args.code != EVT_CMD) return false;
    if (args.nameFrom == "btnOK") {
        Confirm();
        return true;
    }
    if (args.nameFrom == "btnCancel" || args.nameFrom == "btn_close") {
        EndDialog(IDCANCEL);
        return true;
    }
    return SHostDialog::OnFireEvent(args);
}

bool SRenameDlg::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Both keys are handled before the base class sees them, and Enter goes through the same name
    // check as btnOK.
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        Confirm();
        return true;
    }
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        EndDialog(IDCANCEL);
        return true;
    }
    return SHostDialog::ProcessWindowMessage(msg, wParam, lParam, result);
}

} // namespace pd7
