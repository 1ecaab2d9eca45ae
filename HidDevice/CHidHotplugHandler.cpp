#include "HidDevice/CHidHotplugHandler.h"

#include "HidDevice/CHidDeviceBuilder.h"
#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "HidDevice/HidId.h"

#include <chrono>
#include <strings.h>
#include <thread>

namespace pd7 {

void CHidHotplugHandler::OnDeviceChange(const HidDeviceChange& change)
{
    switch (change.action) {
    case HidDeviceChange::Action::Removal: OnRemoval(change); break;
    case HidDeviceChange::Action::Arrival: OnArrival(change); break;
    case HidDeviceChange::Action::Other: break;
    }
}

void CHidHotplugHandler::OnRemoval(const HidDeviceChange& change)
{
    m_builder.ForgetNode(change.path);
    CDeviceManager* manager = m_builder.Manager();
    if (!manager || !manager->IsOpen()) return;
    if (strcasecmp(change.path.c_str(), m_builder.CurrentPath().c_str()) != 0) return;
    m_builder.Close();
    // Another matching interface (a card with several, or a second card)
    // takes over; give the system a moment to settle after the removal.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRemovalPauseMs));
    if (m_builder.Enumerate(m_vendorId, m_productId) > 0) m_builder.OpenFirst();
}

void CHidHotplugHandler::OnArrival(const HidDeviceChange& change)
{
    // Every arrival is a new plug-in, even of a node name seen before.
    m_builder.ForgetNode(change.path);
    CDeviceManager* manager = m_builder.Manager();
    if (manager && manager->IsOpen()) return;
    int vendor = 0;
    int product = 0;
    if (!ParseHexId(change.vendorId, vendor) || !ParseHexId(change.productId, product)) return;
    if (vendor == m_vendorId && product == m_productId) m_builder.OpenPath(change.path);
}

} // namespace pd7
