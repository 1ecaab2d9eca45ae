#pragma once
// The modal progress dialog of an upload into one of the card's hardware
// keys. It starts the upload worker when it is initialised, follows the
// messages the worker posts, and ends itself (code 2) when the worker is
// done, whatever the result, telling the user when the upload failed. The
// user cannot dismiss it: close requests and the OK/Cancel/"btn_close"
// commands are swallowed, because an upload cut short would leave the key
// half written.
#include "toolkit/host/SHostDialog.h"

#include <cstdint>
#include <memory>

namespace pd7 {

class SProgress;
class CSendDataTask;
class ICommDeviceMgmt;

// Posted by the upload worker to the dialog (never sent).
constexpr UINT UM_SENDDATA_START = 0x22B9;    // wParam 0, lParam bytes to send
constexpr UINT UM_SENDDATA_PROGRESS = 0x227C; // wParam bytes acknowledged so far
constexpr UINT UM_SENDDATA_DONE = 0x228A;     // wParam 0 success, 1 failure

class SendWindow : public SHostDialog {
public:
    // Shown (caption "错误") after an upload the card did not complete.
    static constexpr const char* kUploadFailedText = "声音未能载入按键，请检查声卡是否连接正常后重试！";

    // data stays owned by the caller (the program's resources) and must
    // stay valid until the dialog object is gone.
    SendWindow(const std::uint8_t* data, std::uint32_t length, std::uint16_t keyNumber);
    // Waits for the worker to end if it still runs: the task it works on
    // belongs to this object.
    ~SendWindow() override;

    // Which device manager the worker sends through; without a call, the
    // application's. Set it before DoModal.
    void SetDeviceManager(ICommDeviceMgmt* manager) { m_manager = manager; }

    // The worker's result once it has reported done: 0 success, 1 failure,
    // -1 while unknown. The dialog's own end code is 2 either way; after a
    // failure the user is told in a message box.
    int Result() const { return m_result; }

protected:
    void OnInitDialog() override;
    void OnClose() override {}
    bool OnFireEvent(EventArgs& args) override;
    bool ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    SProgress* m_progress = nullptr; // a child of the layout, owned by the tree
    std::unique_ptr<CSendDataTask> m_task;
    std::uint32_t m_dataLength;
    const std::uint8_t* m_data;
    std::uint16_t m_keyNumber;
    ICommDeviceMgmt* m_manager = nullptr; // not owned
    int m_result = -1;
};

} // namespace pd7
