#pragma once
// The rename dialog: one text field holding the name, OK and Cancel. OK
// with a name that breaks the name rules says so and stays open; Enter is
// OK and Escape is Cancel.
#include "toolkit/host/SHostDialog.h"

#include <string>

namespace pd7 {

class SRenameDlg : public SHostDialog {
public:
    static constexpr const char* kCaption = "重命名";

    explicit SRenameDlg(std::string name);
    // The checked name after OK.
    const std::string& Name() const { return m_name; }

protected:
    void OnInitDialog() override;
    bool OnFireEvent(EventArgs& args) override;
    bool ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Confirm();
    std::string m_name;
};

} // namespace pd7
