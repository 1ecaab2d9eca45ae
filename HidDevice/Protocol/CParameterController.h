#pragma once
#include "HidDevice/Protocol/CProtocol.h"

#include <atomic>

namespace pd7 {

// The program's one protocol object. It lives for the whole run inside the
// application context and is handed to every Open of the device manager.
class CParameterController : public CProtocol {
public:
    // The card sends nothing unasked that the program cares about.
    void OnReport(const std::uint8_t* frame) override;
    void AttachManager(ICommDeviceMgmt* manager) override;
    void DetachManager() override;

    bool IsAttached() const { return m_attached.load(); }

private:
    // Written by the main thread at open/close; read by nobody else but
    // kept atomic so that a reader on another thread stays well defined.
    std::atomic<ICommDeviceMgmt*> m_manager{nullptr};
    std::atomic<bool> m_attached{false};
};

} // namespace pd7
