/*
 * Tracks the attached manager from open to close and drops the reports that no request waits for.
 */
#include "HidDevice/Protocol/CParameterController.h"

namespace pd7 {

void CParameterController::OnReport(const std::uint8_t*) {}

void CParameterController::AttachManager(ICommDeviceMgmt* manager)
{
    m_manager = manager;
    m_attached = true;
}

void CParameterController::DetachManager()
{
    m_manager = nullptr;
    m_attached = false;
}

} // namespace pd7
