#pragma once
// The hotkey dialog: one hotkey control, OK and Cancel. It returns 1 when
// the user confirms (then HotKey() is what the control holds) and 2 when
// the user cancels or closes it (HotKey() stays the initial value).
#include "toolkit/host/SHostDialog.h"

#include <cstdint>

namespace pd7 {

class SInputHotKeyDlg : public SHostDialog {
public:
    explicit SInputHotKeyDlg(std::int32_t initial);
    std::int32_t HotKey() const { return m_hotKey; }

protected:
    void OnInitDialog() override;
    bool OnFireEvent(EventArgs& args) override;

private:
    std::int32_t m_hotKey;
};

} // namespace pd7
