#pragma once
// A host run as a modal dialog: a nested loop until EndDialog. Buttons with
// the ids 1 (OK) and 2 (Cancel) end it by default, as does a close request.
#include "toolkit/host/SHostWnd.h"

class QEventLoop;

namespace pd7 {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class SHostDialog : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    ~SHostDialog() override;

    // Creates the host if needed, shows it centred over its owner and runs
    // until EndDialog; returns the end code.
    int DoModal(HWND owner = 0);
    void EndDialog(int code);
    bool IsRunning() const { return m_running; }

    // The dialog that runs the innermost modal loop (tests, automation).
    static SHostDialog* Current();
    // The dialog whose modal loop this one's runs inside, if any.
    SHostDialog* Outer() const { return m_running ? m_outer : nullptr; }

protected:
    bool OnFireEvent(EventArgs& args) override;
    void OnClose() override { EndDialog(IDCANCEL); }
    // Enter presses the OK button, Escape closes, when the focused control
    // does not take them.
    void OnKeyNotTaken(int vk) override;

private:
    bool m_running = false;
    bool m_ended = false;
    int m_code = IDCANCEL;
    SHostDialog* m_outer = nullptr;
    QEventLoop* m_loop = nullptr;
};

} // namespace pd7
